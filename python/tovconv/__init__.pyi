# Type stubs of the package tovconv; the docstrings are in __init__.py and
# the extension module.
import os
from typing import Any, TypeAlias, TypedDict, Union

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

class GearGeometry(TypedDict):
    gear: int
    internal: bool
    helix_angle: float | None
    transverse_module: float | None
    transverse_pressure_angle: float | None
    base_diameter: float | None
    tip_diameter: float
    root_diameter: float
    tooth_thickness: float | None
    tip_thickness: float | None
    undercut_shift_limit: float | None
    root_form_diameter: float | None
    outline: list[list[float]]

class PairGeometry(TypedDict):
    gears: list[int]
    working_pressure_angle: float | None
    reference_centre_distance: float | None
    centre_distance: float | None
    contact_ratio: float | None
    tip_clearance: list[float | None]
    active_profile_start: list[float | None]

class Geometry(TypedDict):
    gears: list[GearGeometry]
    pairs: list[PairGeometry]

class Model:
    gears: int
    gears_recorded: bool
    records: list[Record]
    fields: dict[str, FieldValue]
    gears_possible: list[int]
    gears_note: str
    geometry: Geometry | None
    def __getitem__(self, name: str) -> FieldValue: ...
    def __contains__(self, name: object) -> bool: ...

def convert(text: bytes | bytearray | memoryview | str) -> Conversion: ...
def check(text: bytes | bytearray | memoryview | str) -> dict[str, Any]: ...
def read(data: bytes | bytearray | memoryview) -> Model: ...
def read_file(path: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> Model: ...
def sqn(data: bytes | bytearray | memoryview) -> bytes: ...
def template(gears: int) -> str: ...
