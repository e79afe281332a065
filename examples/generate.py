#!/usr/bin/env python3
"""Writes the shipped example cases: for each steel its "inputfile3" (made by
kestrovan from the answers below), and for each schedule a case folder with
"temperature", the default network pair and the results of morvane
("outputfile2" and the console text "console.txt"); and the diagrams of both
steels: continuous heating in STEEL/cht (morvane-cht: "cht.csv", "cht.png",
"cht-time.png") and isothermal in STEEL/tta (morvane-tta: "tta.csv", "tta.png"),
and on cooling, continuous in STEEL/cct (morvane-cct: "cct.csv", "cct.png") and
isothermal in STEEL/ttt (morvane-ttt: "ttt.csv", "ttt.png").

    examples/generate.py BUILD_DIR               everything
    examples/generate.py BUILD_DIR --diagrams    the diagrams only

BUILD_DIR holds the built programs (apps/morvane, apps/kestrovan, apps/morvane-cht, apps/morvane-tta,
apps/morvane-cct, apps/morvane-ttt)."""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
NETWORK = os.path.join(HERE, "..", "tools", "default_network")

# Composition (wt.%: C, Si, Mn, Cr, Ni, Mo, V), ferrite half-thickness, pearlite
# interlamellar spacing and colony diameter (m), Ac1 (degC), as kestrovan asks.
STEELS = {
    # A 0.2 C low-alloy structural steel: coarse ferrite (grains about 20 um).
    "c020-lowalloy": ["0.20", "0.25", "0.80", "0.15", "0.10", "0.03", "0",
                      "1.0e-5", "2.5e-7", "1.0e-5", "725", "y"],
    # A 0.45 C medium-carbon steel (C45 type): finer ferrite, more pearlite.
    "c045-medium": ["0.45", "0.25", "0.70", "0.20", "0.10", "0.02", "0",
                    "4.0e-6", "1.8e-7", "1.5e-5", "724", "y"],
}


def ramp(points, t_end, temp_end, step):
    """Appends points every `step` seconds along a straight line to (t_end, temp_end)."""
    t0, temp0 = points[-1]
    count = round((t_end - t0) / step)
    for k in range(1, count + 1):
        t = t0 + k * step
        points.append((round(t, 3), round(temp0 + (temp_end - temp0) * k / count, 3)))


def schedules():
    heat_1 = [(0, 20), (580, 600)]
    ramp(heat_1, 930, 950, 1.0)       # 1 K/s to full austenite
    ramp(heat_1, 990, 950, 1.0)       # hold 60 s
    heat_10 = [(0, 20), (58, 600)]
    ramp(heat_10, 93, 950, 0.1)       # 10 K/s
    ramp(heat_10, 123, 950, 0.5)      # hold 30 s
    inter = [(0, 20), (58, 600)]
    ramp(inter, 74, 760, 0.1)         # 10 K/s to the intercritical range
    ramp(inter, 674, 760, 5.0)        # hold 600 s
    dip = [(0, 20), (680, 700)]
    ramp(dip, 725, 745, 1.0)          # 1 K/s just past Ac1
    ramp(dip, 765, 705, 1.0)          # back below Ac1 at 1 K/s
    ramp(dip, 960, 900, 1.0)          # and up again to full austenite
    ramp(dip, 990, 900, 1.0)          # hold 30 s
    return {"heat-1Ks": heat_1, "heat-10Ks": heat_10, "intercritical-760C": inter, "dip-below-ac1": dip}


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--diagrams"):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    if len(sys.argv) == 3:
        diagrams(build)
        return
    kestrovan = os.path.join(build, "apps", "kestrovan")
    morvane = os.path.join(build, "apps", "morvane")
    for steel, answers in STEELS.items():
        for name, points in schedules().items():
            case = os.path.join(HERE, steel, name)
            os.makedirs(case, exist_ok=True)
            subprocess.run([kestrovan], cwd=case, input="\n".join(answers) + "\n", text=True, check=True,
                           stdout=subprocess.DEVNULL)
            with open(os.path.join(case, "temperature"), "w") as f:
                for t, temp in points:
                    f.write("%g %g\n" % (t, temp))
                f.write("-1 0\n")
            for name_ in ("weightfile", "minmaxfile"):
                shutil.copyfile(os.path.join(NETWORK, name_), os.path.join(case, name_))
            with open(os.path.join(case, "console.txt"), "w") as console:
                subprocess.run([morvane], cwd=case, stdout=console, check=True)
            print(case)
    diagrams(build)


def diagrams(build):
    """The diagrams of both steels, from their inputfile3: continuous heating
    (cht/: "cht.csv", "cht.png" and its time form "cht-time.png"),
    isothermal (tta/: "tta.csv", "tta.png"), and on cooling (cct/: "cct.csv",
    "cct.png"; ttt/: "ttt.csv", "ttt.png")."""
    for steel in STEELS:
        source = os.path.join(HERE, steel, "heat-1Ks", "inputfile3")
        # The heating diagrams under the built-in fits, as the heating examples
        # run (the steels' files carry no Ac3 of their own).
        for kind, args in (("cht", ["--network", "default", "--equilibrium", "builtin", "--csv", "cht.csv", "--png",
                                    "cht.png", "--png-time", "cht-time.png"]),
                           ("tta", ["--network", "default", "--equilibrium", "builtin", "--holds", "730:870:5", "-o",
                                    "tta.csv", "--png", "tta.png", "--hardness"]),
                           ("cct", ["--network", "default", "-o", "cct.csv", "--png", "cct.png"]),
                           ("ttt", ["-o", "ttt.csv", "--png", "ttt.png"])):
            folder = os.path.join(HERE, steel, kind)
            os.makedirs(folder, exist_ok=True)
            shutil.copyfile(source, os.path.join(folder, "inputfile3"))
            subprocess.run([os.path.join(build, "apps", "morvane-" + kind)] + args + ["inputfile3"], cwd=folder,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            print(folder)

if __name__ == "__main__":
    main()
