"""The module against the programs: the same bytes for every input."""

import json
import struct

import pytest

import tovconv
from conftest import INPUTS, GENERATED, TOVCONV, input_ids, native_check, native_convert, native_dump, run_in_folder


def test_the_generated_trains_are_among_the_inputs():
    assert GENERATED, "TOVCONV_WRITE_INPUTS is not set: only the corpus was compared"
    assert len(INPUTS) > 40


@pytest.mark.parametrize("text", [t for _, t in INPUTS], ids=input_ids(INPUTS))
def test_convert_gives_what_tovconv_leaves(text):
    native = native_convert(text)
    result = tovconv.convert(text)
    assert result.exit_status == native.status
    assert result.report.encode("latin-1") == native.err
    assert result.records == native.files["TOV.INT"]
    assert native.out == b""


def _same_document(ours, theirs):
    """JSON documents alike in their keys' order and their values' types too
    (which == does not see), a real printed without a fraction read as a
    float."""
    if isinstance(theirs, dict):
        return type(ours) is dict and list(ours) == list(theirs) and all(
            _same_document(ours[key], value) for key, value in theirs.items())
    if isinstance(theirs, list):
        return type(ours) is list and len(ours) == len(theirs) and all(
            _same_document(a, b) for a, b in zip(ours, theirs))
    if type(theirs) is int and type(ours) is float:
        return ours == theirs
    return type(ours) is type(theirs) and ours == theirs


@pytest.mark.parametrize("text", [t for _, t in INPUTS], ids=input_ids(INPUTS))
def test_check_gives_the_object_of_check_json(text):
    native = native_check(text)
    assert native.status in (0, 1), native.err
    ours = tovconv.check(text)
    assert ours == json.loads(native.out)
    assert _same_document(ours, json.loads(native.out))


def _float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def _same_values(ours, theirs):
    """JSON values alike, reals compared as the 32-bit floats they stand for."""
    if isinstance(theirs, list):
        return isinstance(ours, list) and len(ours) == len(theirs) and all(
            _same_values(a, b) for a, b in zip(ours, theirs))
    if isinstance(theirs, float) or isinstance(ours, float):
        return _float32(ours) == _float32(theirs)
    return type(ours) is type(theirs) and ours == theirs


@pytest.mark.parametrize("text", [t for _, t in INPUTS], ids=input_ids(INPUTS))
def test_read_and_sqn_show_what_tovdump_shows(text):
    records = native_convert(text).files["TOV.INT"]
    dumped = native_dump(records, "--json")
    if dumped.status != 0:
        with pytest.raises(tovconv.Error) as refused:
            tovconv.read(records)
        assert refused.value.code == "not-a-record-file"
        assert ("tovdump: " + refused.value.message + "\n").encode() == dumped.err
        return
    document = json.loads(dumped.out)
    model = tovconv.read(records)
    assert model.gears == document["gears"]
    assert model.gears_recorded == document["gears_recorded"]
    assert len(model.records) == len(document["records"]) == len(records) // 300
    assert model.geometry == document.get("geometry")
    for record, shown in zip(model.records, document["records"]):
        assert record.number == shown["record"]
        assert record.title == shown["title"]
        assert record.written == shown["written"]
        assert record.pair == shown.get("pair")
        assert record.data == records[(record.number - 1) * 300:record.number * 300]
        assert list(record.fields) == list(shown.get("fields", {}))
        for name, value in record.fields.items():
            assert _same_values(value, shown["fields"][name]), (record.number, name)
        # Every field by name on the model, a pair section's per pair.
        for name, value in record.fields.items():
            if record.pair is None:
                if name != "S3E" or record.number == 5:
                    assert model[name] is value
            else:
                assert model[name][record.pair - 1] is value

    sqn = native_dump(records, "--sqn")
    if sqn.status == 0:
        assert tovconv.sqn(records) == sqn.out
    else:
        with pytest.raises(tovconv.Error) as refused:
            tovconv.sqn(records)
        assert ("tovdump: " + refused.value.message + "\n").encode() == sqn.err


@pytest.mark.parametrize("gears", range(1, 7))
def test_template_is_that_of_tovconv(gears):
    native = run_in_folder(TOVCONV, ["--template", str(gears)], {})
    assert tovconv.template(gears).encode() == native.out
