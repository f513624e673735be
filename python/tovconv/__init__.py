"""Convert, check and read gear-train models in process.

The same library as the tovconv and tovdump programs: convert() gives what
tovconv writes for a TOV.SQN text, check() what tovconv --check --json
prints, read() the values of a TOV.INT as tovdump --json shows them, sqn()
the TOV.SQN of tovdump --sqn and template() that of tovconv --template N.
No file is touched except the one read_file() reads. The library works
without the GIL, so threads convert in parallel.

    import tovconv
    result = tovconv.convert(open("TOV.SQN", "rb").read())
    if result.exit_status == 0:
        model = tovconv.read(result.records)
        print(model["TIPDIA"])
"""

from __future__ import annotations

import os
import stat
from dataclasses import dataclass, field
from typing import Any, TypedDict, Union


class Error(Exception):
    """A refusal of the library.

    code is "not-a-record-file" (bytes that tovdump refuses, message as
    tovdump words it), "cannot-read" (read_file could not read the file) or
    "gear-count" (a template of a gear count outside 1 to 6).
    """

    def __init__(self, code: str, message: str) -> None:
        super().__init__(code, message)
        self.code = code
        self.message = message

    def __str__(self) -> str:
        return self.message


from ._tovconv import RECORD_SIZE, Conversion, check, convert, sqn, template  # noqa: E402
from ._tovconv import dump_values as _dump_values  # noqa: E402

#: A field's value: int, float or str, or a list of one entry per gear or per
#: pair. Text is str with one character (U+0000 to U+00FF) per byte.
FieldValue = Union[int, float, str, list]


class GearGeometry(TypedDict):
    """The figures of one gear (mm, radians; None where a figure does not exist)."""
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
    """The figures of the meshing pair of gears I and I+1."""
    gears: list[int]
    working_pressure_angle: float | None
    reference_centre_distance: float | None
    centre_distance: float | None
    contact_ratio: float | None
    tip_clearance: list[float | None]
    active_profile_start: list[float | None]


class Geometry(TypedDict):
    """The gear geometry of a model: its gears and its meshing pairs."""
    gears: list[GearGeometry]
    pairs: list[PairGeometry]


@dataclass(frozen=True)
class Record:
    """One 300-byte record of a TOV.INT, as tovdump --json shows it."""

    number: int
    """The record number, from 1."""
    title: str
    """What the record holds ("gear dimensions")."""
    pair: int | None
    """The pair (1 for gears 1 and 2) of a pair section's record, else None."""
    written: bool
    """False for a pair section the run left out (its S5C is not above 2)."""
    data_bytes: int
    """Bytes the fields take (0 when not written)."""
    nonzero_fill: int
    """Bytes after the fields that are not zero."""
    fields: dict[str, FieldValue]
    """Each field by name, in the record's order ("NAME(unused)" for code bytes
    after gear N that are not zero)."""
    data: bytes = field(repr=False)
    """The record's 300 bytes."""


@dataclass(frozen=True)
class Model:
    """A TOV.INT decoded: every field by name, the records, the gear count
    and the gear geometry.

    model["TIPDIA"] is the field of that name: a scalar, or a list with one
    entry per gear or per pair. A pair section's field (records 12 on) is a
    list over the pairs, None for a pair whose section was not written. S3E,
    which records 3 and 5 both hold, is record 5's, as the run left it.
    """

    gears: int
    """N, the gear count the records are laid out for."""
    gears_recorded: bool
    """False where the run wrote over record 2 (N of -9 or -10)."""
    records: list[Record]
    fields: dict[str, FieldValue]
    gears_possible: list[int] = field(default_factory=list)
    """Where the count is not recorded: every count the records fit."""
    gears_note: str = ""
    """Where the count is not recorded: what record 2 holds and why."""
    geometry: Geometry | None = None
    """The gear geometry, as the member "geometry" of tovdump --json: a
    GearGeometry per gear and a PairGeometry per meshing pair. None where
    tovdump shows none."""

    def __getitem__(self, name: str) -> FieldValue:
        return self.fields[name]

    def __contains__(self, name: object) -> bool:
        return name in self.fields


def _model(document: dict[str, Any], data: bytes) -> Model:
    gears = document["gears"]
    pairs = max(gears - 1, 0)
    records = []
    fields: dict[str, FieldValue] = {}
    for entry in document["records"]:
        number = entry["record"]
        record = Record(
            number=number,
            title=entry["title"],
            pair=entry.get("pair"),
            written=entry["written"],
            data_bytes=entry.get("data_bytes", 0),
            nonzero_fill=entry.get("nonzero_fill", 0),
            fields=entry.get("fields", {}),
            data=bytes(data[(number - 1) * RECORD_SIZE:number * RECORD_SIZE]),
        )
        records.append(record)
        for name, value in record.fields.items():
            if record.pair is None:
                fields[name] = value
            else:
                fields.setdefault(name, [None] * pairs)[record.pair - 1] = value
    return Model(gears=gears, gears_recorded=document["gears_recorded"], records=records,
                 fields=fields, gears_possible=document.get("gears_possible", []),
                 gears_note=document.get("gears_note", ""), geometry=document.get("geometry"))


def read(data: bytes | bytearray | memoryview) -> Model:
    """Decodes the bytes of a TOV.INT.

    Raises Error("not-a-record-file", ...) where tovdump refuses them: a size
    that is not whole records, a gear count no complete run leaves, records
    missing or too many, NaN or infinite values.
    """
    data = bytes(data)
    return _model(_dump_values("TOV.INT", data), data)


def read_file(path: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> Model:
    """Reads the TOV.INT at path and decodes it as read() does; messages name
    the path. Raises Error("cannot-read", ...) for a file that cannot be read
    or is not a regular file (a FIFO fails at once, it is never waited on)."""
    name = os.fsdecode(path)
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
    except OSError as error:
        raise Error("cannot-read", f"{name}: cannot open: {error.strerror}") from None
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise Error("cannot-read", f"{name}: not a regular file")
        with os.fdopen(fd, "rb", closefd=False) as file:
            data = file.read()
    except OSError as error:
        raise Error("cannot-read", f"{name}: cannot read: {error.strerror}") from None
    finally:
        os.close(fd)
    return _model(_dump_values(os.fsencode(path), data), data)


__all__ = ["Conversion", "Error", "FieldValue", "GearGeometry", "Geometry", "Model", "PairGeometry",
           "Record", "check", "convert", "read", "read_file", "sqn", "template"]
