"""The module's own promises: round trip, errors, threads, stubs."""

import ast
import inspect
import concurrent.futures
import gc
import os
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

import pytest

import tovconv
from conftest import INPUTS, SOURCE_DIR


def test_sqn_of_a_conversion_converts_back_to_the_same_records():
    tried = 0
    for name, text in INPUTS:
        first = tovconv.convert(text)
        if first.exit_status != 0 or not 0 <= tovconv.read(first.records).gears <= 6:
            continue
        again = tovconv.convert(tovconv.sqn(first.records))
        assert (again.exit_status, again.records) == (0, first.records), name
        tried += 1
    assert tried >= 10


def test_text_may_be_str_bytearray_or_memoryview(sample):
    expected = tovconv.convert(sample).records
    for text in (sample.decode("ascii"), bytearray(sample), memoryview(sample)):
        assert tovconv.convert(text).records == expected
    assert tovconv.read(bytearray(expected)).records[0].data == expected[:300]
    # Non-ASCII text in a str goes in as UTF-8.
    title = sample.replace(b"SAMPLE-TRAIN", "Zahnr\u00e4der".encode())
    assert tovconv.convert(title.decode()).records == tovconv.convert(title).records


@pytest.mark.parametrize("call, code, message", [
    (lambda: tovconv.read(b""), "not-a-record-file",
     "TOV.INT: record 2 (the gear count) is missing: the file holds 0 records"),
    (lambda: tovconv.read(b"\0" * 299), "not-a-record-file",
     "TOV.INT: size of 299 bytes is not a whole number of 300-byte records (record 1 is cut short)"),
    (lambda: tovconv.sqn(b"\0" * 10), "not-a-record-file",
     "TOV.INT: size of 10 bytes is not a whole number of 300-byte records (record 1 is cut short)"),
    (lambda: tovconv.template(0), "gear-count", "a template has 1 to 6 gears, not 0"),
    (lambda: tovconv.template(7), "gear-count", "a template has 1 to 6 gears, not 7"),
    (lambda: tovconv.read_file("/nonexistent/TOV.INT"), "cannot-read",
     "/nonexistent/TOV.INT: cannot open: No such file or directory"),
    (lambda: tovconv.read_file("/"), "cannot-read", "/: not a regular file"),
])
def test_refusals_are_errors_with_code_and_message(call, code, message):
    with pytest.raises(tovconv.Error) as raised:
        call()
    assert (raised.value.code, raised.value.message, str(raised.value)) == (code, message, message)


def test_wrong_types_are_type_errors():
    for call in (lambda: tovconv.convert(42), lambda: tovconv.read("text"),
                 lambda: tovconv.check(None), lambda: tovconv.template("3")):
        with pytest.raises(TypeError):
            call()
    with pytest.raises(UnicodeEncodeError):
        tovconv.convert("\udc80")  # a lone surrogate has no UTF-8


def test_a_conversion_takes_its_text_by_position_or_name_and_is_read_only(sample):
    by_name = tovconv.convert(text=sample)
    assert (by_name.exit_status, by_name.records) == (0, tovconv.convert(sample).records)
    size = len(by_name.records)
    assert repr(by_name) == f"<tovconv.Conversion exit_status=0, records={size} bytes>"
    for call in (lambda: tovconv.convert(), lambda: tovconv.convert(sample, sample),
                 lambda: tovconv.convert(data=sample), lambda: tovconv.convert(sample, text=sample),
                 lambda: tovconv.Conversion()):
        with pytest.raises(TypeError):
            call()
    for member in ("exit_status", "report", "records"):
        with pytest.raises(AttributeError):
            setattr(by_name, member, None)


def test_read_file_reads_a_file_and_names_it(sample):
    records = tovconv.convert(sample).records
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder, "Zahnr\u00e4der.int")
        path.write_bytes(records)
        model = tovconv.read_file(path)
        assert [r.fields for r in model.records] == [r.fields for r in tovconv.read(records).records]
        assert tovconv.read_file(os.fsencode(path)).gears == 3
        # A FIFO without a writer is refused at once, never waited on.
        fifo = Path(folder, "fifo")
        os.mkfifo(fifo)
        with pytest.raises(tovconv.Error, match="not a regular file"):
            tovconv.read_file(fifo)
        path.write_bytes(records[:-1])
        with pytest.raises(tovconv.Error) as cut:
            tovconv.read_file(str(path))
        assert cut.value.code == "not-a-record-file"
        assert cut.value.message.startswith(str(path) + ": size of 4799 bytes")


def test_pair_fields_are_listed_per_pair(sample):
    model = tovconv.read(tovconv.convert(sample).records)
    # The sample's S5C: 2.5 for pair 1-2 (written), 1 for pair 2-3 (left out).
    assert [r.written for r in model.records if r.pair] == [True, False]
    assert model["SPAIR(I,I+1,I)"] == [0, None]
    assert model["TEETH"] == [20, 40, 30] and model["MODULE"] == 2
    assert "TIPDIA" in model and "NOSUCH" not in model


def test_geometry_of_the_sample(sample):
    geometry = tovconv.read(tovconv.convert(sample).records).geometry
    assert [g["gear"] for g in geometry["gears"]] == [1, 2, 3]
    assert [p["gears"] for p in geometry["pairs"]] == [[1, 2], [2, 3]]
    # Module 2, 20 and 40 teeth: a = m (z1 + z2) / 2.
    assert geometry["pairs"][0]["reference_centre_distance"] == pytest.approx(60)
    assert geometry["gears"][0]["tip_diameter"] == 46
    # The typed dicts name exactly the figures tovdump writes.
    assert set(geometry) == set(tovconv.Geometry.__annotations__)
    assert set(geometry["gears"][0]) == set(tovconv.GearGeometry.__annotations__)
    assert set(geometry["pairs"][0]) == set(tovconv.PairGeometry.__annotations__)
    one = tovconv.read(tovconv.convert(tovconv.template(1)).records).geometry
    assert len(one["gears"]) == 1 and one["pairs"] == []


def sqn_or_refusal(records):
    try:
        return tovconv.sqn(records)
    except tovconv.Error as error:
        return error.message


def test_threads_give_the_results_of_one_thread():
    texts = [t for _, t in INPUTS] * 3
    alone = [(r.exit_status, r.report, r.records) for r in map(tovconv.convert, texts)]
    checks = [tovconv.check(t) for t in texts[:40]]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        together = [(r.exit_status, r.report, r.records) for r in pool.map(tovconv.convert, texts)]
        checked = list(pool.map(tovconv.check, texts[:40]))
        sqns = list(pool.map(sqn_or_refusal, [records for _, _, records in alone]))
    assert together == alone
    assert checked == checks
    assert sqns == [sqn_or_refusal(records) for _, _, records in alone]


def gil_released_by(call):
    """Whether another thread ran while `call` was called, with a switch
    interval so long that it can run only when this one releases the GIL."""
    ran, go = [], threading.Event()

    def other():
        go.wait()
        ran.append(True)
    thread = threading.Thread(target=other)
    thread.start()
    time.sleep(0.05)  # until it waits for `go`, in case it waits for the GIL with the old interval
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        go.set()
        for _ in range(10000):  # the other thread may not be waiting for the GIL yet
            call()
            if ran:
                break
        released = bool(ran)
    finally:
        sys.setswitchinterval(interval)
        thread.join()
    return released


def test_the_gil_is_released_while_the_library_works(sample):
    records = tovconv.convert(sample).records
    assert not gil_released_by(lambda: len(sample))
    for name, call in (("convert", lambda: tovconv.convert(sample)),
                       ("convert, failing", lambda: tovconv.convert(b"")),
                       ("check", lambda: tovconv.check(sample)),
                       ("read", lambda: tovconv.read(records)),
                       ("sqn", lambda: tovconv.sqn(records)),
                       ("template", lambda: tovconv.template(1))):
        assert gil_released_by(call), name


def test_a_check_inside_the_making_of_a_dict(sample):
    # The collector may run a finaliser while a result is being made, and the
    # finaliser may check another model: both get their own results.
    small = tovconv.template(1)
    expected, expected_small = tovconv.check(sample), tovconv.check(small)
    inner = []

    class Cycle:
        def __init__(self):
            self.self = self

        def __del__(self):
            inner.append(tovconv.check(small))

    thresholds = gc.get_threshold()
    gc.collect()
    gc.set_threshold(1)
    try:
        results = []
        for _ in range(20):
            Cycle()
            results.append(tovconv.check(sample))
    finally:
        gc.set_threshold(*thresholds)
    assert inner and all(result == expected_small for result in inner)
    assert all(result == expected for result in results)


def test_every_public_name_is_typed():
    # The extension by its stub, the rest inline in __init__.py.
    stubs = ast.parse((SOURCE_DIR / "python/tovconv/_tovconv.pyi").read_text())
    extension = tovconv._tovconv
    stubbed = {node.name: node for node in stubs.body
               if isinstance(node, (ast.ClassDef, ast.FunctionDef))}
    constants = {node.target.id: node for node in stubs.body if isinstance(node, ast.AnnAssign)}
    public = [name for name in dir(extension) if not name.startswith("_")]
    assert sorted([*stubbed, *constants]) == sorted(public)
    for name, node in constants.items():
        assert type(getattr(extension, name)).__name__ == node.annotation.id, name
    for name, node in stubbed.items():
        assert getattr(extension, name).__doc__, name
        if isinstance(node, ast.ClassDef):
            members = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
            instance = tovconv.convert(b"")
            assert all(hasattr(instance, m) for m in members), name
    for name in tovconv.__all__:
        value = getattr(tovconv, name)
        if getattr(value, "__module__", None) == "tovconv" and callable(value):
            assert value.__doc__, name
            if inspect.isfunction(value):
                assert "return" in value.__annotations__, name
        else:
            assert name in stubbed or name == "FieldValue", name


def test_the_sweep_example_draws_its_plot(tmp_path):
    out = tmp_path / "sweep.png"
    done = subprocess.run([sys.executable, str(SOURCE_DIR / "examples/sweep.py"), str(out)],
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"50 variants converted; plot in {out}\n"
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
