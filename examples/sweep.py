"""Sweep the profile shift of gear 1 of the sample and plot what it changes.

    PYTHONPATH=build/python/python /usr/bin/python3 examples/sweep.py [OUT.png]

Gear 1 of examples/TOV.SQN (20 teeth, module 2) takes shifts from -0.5 to
+0.8 in 50 steps; its tip and root diameters follow the shift (d_a = d +
2m(1 + x), d_f = d - 2m(1.25 - x)). Each variant is converted in process and
the contact ratio of pair 1-2, the tip thickness of gear 1 and its undercut
limit are plotted against the shift (sweep.png by default).
"""

import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")  # a file, no window
import matplotlib.pyplot as plt
import numpy as np

import tovconv

sample = (Path(__file__).parent / "TOV.SQN").read_text()
shifts = np.linspace(-0.5, 0.8, 50)
figures = []
for x in shifts:
    text = (sample.replace("46.0 84.0", f"{40 + 4 * (1 + x):.4f} 84.0")
                  .replace("37.0 75.0", f"{40 - 4 * (1.25 - x):.4f} 75.0")
                  .replace("\n0.5 0.0 0.0\n", f"\n{x:.4f} 0.0 0.0\n"))
    geometry = tovconv.read(tovconv.convert(text).records).geometry
    gear, pair = geometry["gears"][0], geometry["pairs"][0]
    figures.append((pair["contact_ratio"], gear["tip_thickness"], gear["undercut_shift_limit"]))
contact, tip, limit = np.array(figures, dtype=float).T

fig, (top, middle, bottom) = plt.subplots(3, 1, sharex=True, figsize=(7, 7.5))
top.plot(shifts, contact)
top.set_ylabel("contact ratio\npair 1-2")
middle.plot(shifts, tip, color="tab:red")
middle.set_ylabel("tip thickness\nof gear 1 (mm)")
bottom.plot(shifts, limit, color="tab:green", label="undercut limit $x_{min}$")
bottom.plot(shifts, shifts, color="grey", ls="--", lw=0.8, label="the shift $x$ itself")
bottom.fill_between(shifts, shifts, limit, where=shifts < limit, color="tab:green", alpha=0.15,
                    label="undercut: $x < x_{min}$")
bottom.set_ylabel("undercut limit\nof gear 1")
bottom.set_xlabel("profile shift $x$ of gear 1")
bottom.legend(loc="upper left", fontsize="small")
for axis in (top, middle, bottom):
    axis.grid(alpha=0.3)
fig.suptitle("Sample train: gear 1 (20 teeth, module 2), tip and root following the shift")
fig.tight_layout()
out = sys.argv[1] if len(sys.argv) > 1 else "sweep.png"
fig.savefig(out, dpi=110)
print(f"{len(shifts)} variants converted; plot in {out}")
