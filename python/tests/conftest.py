"""What the module's tests compare with: the built programs, run in a
temporary folder, on the conversion corpus, the sample and the test suite's
generated trains. CTest sets the environment (python/CMakeLists.txt)."""

import os
import subprocess
import tempfile
from pathlib import Path

import pytest


def _required(name: str) -> str:
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set (the python preset's CTest sets it)")
    return value


SOURCE_DIR = Path(_required("TOVCONV_SOURCE_DIR"))
TOVCONV = _required("TOVCONV_BINARY")
TOVDUMP = _required("TOVDUMP_BINARY")


class Run:
    def __init__(self, done: subprocess.CompletedProcess, files: dict[str, bytes]):
        self.status = done.returncode
        self.out = done.stdout
        self.err = done.stderr
        self.files = files


def run_in_folder(program: str, args: list[str], files: dict[str, bytes]) -> Run:
    """Runs program in a folder holding only `files`; returns what it printed
    and every file the folder holds afterwards."""
    with tempfile.TemporaryDirectory(prefix="tovconv-python-") as folder:
        for name, data in files.items():
            Path(folder, name).write_bytes(data)
        done = subprocess.run([program, *args], cwd=folder, capture_output=True, check=False)
        left = {p.name: p.read_bytes() for p in Path(folder).iterdir() if p.is_file()}
        return Run(done, left)


def _inputs() -> list[tuple[str, bytes]]:
    sample = (SOURCE_DIR / "examples/TOV.SQN").read_bytes()
    inputs = [("examples/TOV.SQN", sample)]
    corpus = SOURCE_DIR / "fuzz/corpus/conversion_fuzzer"
    inputs += [(f"corpus/{p.name}", p.read_bytes()) for p in sorted(corpus.iterdir())]
    writer = os.environ.get("TOVCONV_WRITE_INPUTS")
    if writer:
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([writer, folder], check=True, capture_output=True)
            inputs += [(f"generated/{p.name}", p.read_bytes())
                       for p in sorted(Path(folder).iterdir())]
    # Titles that are not UTF-8, a byte order mark and a NUL, binary bytes.
    inputs.append(("a Latin-1 title", sample.replace(b"SAMPLE-TRAIN", b"CAF\xe9-TRAIN")))
    # Value texts of 1 to 17 bytes, and values left over.
    lengths = sample.replace(b"2.0\n20.0 40.0 30.0\n0.0\n0.0 0.0\n0.0 0.0 0.0",
                             b"2.0\n20.0 40.0 30.0\n0.000000000000000\n0.0000000000000 0.00000000000000"
                             b"\n0 0.00 0.000000 0.0000000 9")
    assert lengths != sample
    inputs.append(("value texts of 1 to 17 bytes", lengths))
    inputs.append(("a byte order mark and a NUL", b"\xef\xbb\xbf\0\n" + sample))
    inputs.append(("binary bytes", bytes((i * 7919 + 13) % 256 for i in range(8192))))
    return inputs


INPUTS = _inputs()
GENERATED = any(name.startswith("generated/") for name, _ in INPUTS)


def input_ids(inputs):
    return [name for name, _ in inputs]


@pytest.fixture(scope="session")
def sample() -> bytes:
    return (SOURCE_DIR / "examples/TOV.SQN").read_bytes()


_native_cache: dict[tuple, Run] = {}


def native(program: str, args: tuple[str, ...], name: str, data: bytes) -> Run:
    """program args in a folder holding `data` as `name`, once per question."""
    key = (program, args, name, data)
    if key not in _native_cache:
        _native_cache[key] = run_in_folder(program, list(args), {name: data})
    return _native_cache[key]


def native_convert(text: bytes) -> Run:
    return native(TOVCONV, (), "TOV.SQN", text)


def native_check(text: bytes) -> Run:
    return native(TOVCONV, ("--check", "--json"), "TOV.SQN", text)


def native_dump(records: bytes, *args: str) -> Run:
    return native(TOVDUMP, args, "TOV.INT", records)
