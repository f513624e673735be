#!/usr/bin/env python3
"""Converts the sample, draws it with tovdump --svg and checks that the
picture is well-formed SVG with a profile and guide lines for every gear."""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

tovconv, tovdump, sample = sys.argv[1:4]
SVG = "{http://www.w3.org/2000/svg}"

with tempfile.TemporaryDirectory() as work:
    with open(sample, "rb") as src, open(os.path.join(work, "TOV.SQN"), "wb") as dst:
        dst.write(src.read())
    subprocess.run([tovconv], cwd=work, check=True)
    subprocess.run([tovdump, "--svg", "teeth.svg"], cwd=work, check=True)
    root = ET.parse(os.path.join(work, "teeth.svg")).getroot()

assert root.tag == SVG + "svg", root.tag
ids = {e.get("id") for e in root.iter() if e.get("id")}
for gear in (1, 2, 3):
    for part in ("profile", "tip", "reference", "root"):
        assert f"gear-{gear}-{part}" in ids, f"gear-{gear}-{part} missing"
paths = [e for e in root.iter(SVG + "path")]
assert len(paths) == 3, len(paths)
for path in paths:
    d = path.get("d")
    assert d.startswith("M ") and d.count(" A ") == 4, d
print("svg ok:", len(paths), "profiles")
