# Type stubs of the package tovconv; the docstrings are in __init__.py and
# the extension module.
import os
from typing import Any, TypeAlias, Union

FieldValue: TypeAlias = Union[int, float, str, list[Any]]
RECORD_SIZE: int

class Error(Exception):
    code: str
    message: str
    def __init__(self, code: str, message: str) -> None: ...

class Conversion:
    @property
    def exit_status(self) -> int: ...
    @property
    def report(self) -> str: ...
    @property
    def records(self) -> bytes: ...

class Record:
    number: int
    title: str
    pair: int | None
    written: bool
    data_bytes: int
    nonzero_fill: int
    fields: dict[str, FieldValue]
    data: bytes

class Model:
    gears: int
    gears_recorded: bool
    records: list[Record]
    fields: dict[str, FieldValue]
    gears_possible: list[int]
    gears_note: str
    def __getitem__(self, name: str) -> FieldValue: ...
    def __contains__(self, name: object) -> bool: ...

def convert(text: bytes | bytearray | memoryview | str) -> Conversion: ...
def check(text: bytes | bytearray | memoryview | str) -> dict[str, Any]: ...
def read(data: bytes | bytearray | memoryview) -> Model: ...
def read_file(path: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> Model: ...
def sqn(data: bytes | bytearray | memoryview) -> bytes: ...
def template(gears: int) -> str: ...
