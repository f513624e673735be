#!/usr/bin/env python3
"""Converts the sample, draws it with tovdump --svg and checks that the
picture is well-formed SVG with the pairs in mesh, and a profile and guide lines for every gear,
also when the record file's name holds control characters, bytes that are
not UTF-8, or XML's own special characters."""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

tovconv, tovdump, sample = sys.argv[1:4]
SVG = "{http://www.w3.org/2000/svg}"
NAMES = [
    b"TOV.INT",
    b"a\x01b\x1b[31m\x7f.int",
    b"\xff\xfe latin-1 \xe4.int",
    b"cut \xe2\x82.int",
    b"<&>\"'.int",
    "Zahnr\u00e4der \u2699.int".encode(),
]


def check(root, name):
    assert root.tag == SVG + "svg", root.tag
    title = root.find(SVG + "title").text
    assert title.startswith("Gears and basic racks of "), title
    for byte in (0x01, 0x1B, 0x7F):
        if bytes([byte]) in name:
            assert "\\x%02X" % byte in title, title
    ids = {e.get("id") for e in root.iter() if e.get("id")}
    for gear in (1, 2, 3):
        for part in ("profile", "tip", "reference", "root"):
            assert f"gear-{gear}-{part}" in ids, f"gear-{gear}-{part} missing"
    paths = [e for e in root.iter(SVG + "path") if (e.get("id") or "").endswith("-profile")]
    assert len(paths) == 3, len(paths)
    for path in paths:
        d = path.get("d")
        assert d.startswith("M ") and d.count(" A ") == 4, d
    # The gears in mesh: every gear's tooth once, used by the pair views.
    for gear in (1, 2, 3):
        assert f"tooth-{gear}" in ids, f"tooth-{gear} missing"
    for pair in (1, 2):
        assert f"pair-{pair}" in ids, f"pair-{pair} missing"
    uses = [e.get("href") for e in root.iter(SVG + "use")]
    assert uses and all(u.startswith("#") and u[1:] in ids for u in uses), uses


with tempfile.TemporaryDirectory() as work:
    shutil.copyfile(sample, os.path.join(work, "TOV.SQN"))
    subprocess.run([tovconv], cwd=work, check=True)
    for name in NAMES:
        path = os.path.join(os.fsencode(work), name)
        if name != b"TOV.INT":
            shutil.copyfile(os.path.join(work, "TOV.INT"), path)
        subprocess.run([tovdump, "--svg", "teeth.svg", path], cwd=work, check=True)
        try:
            root = ET.parse(os.path.join(work, "teeth.svg")).getroot()
        except ET.ParseError as error:
            sys.exit(f"{name!r}: not well-formed XML: {error}")
        check(root, name)
print("svg ok for", len(NAMES), "file names")
