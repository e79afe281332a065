"""The figures of docs/resolution.md ("Schedule resolution"), as tools/point_spacing.py measures them.

Usage: point_spacing_test.py POINT_SPACING_SCRIPT MORVANE SOURCE_DIR
"""
import os
import subprocess
import sys

# spacing_K,T1_C,T50_C,T99_C of the table in docs/resolution.md, both shipped steels.
EXPECTED = {
    "c045-medium": "spacing_K,T1_C,T50_C,T99_C\n1,726,728,767\n5,730,730,775\n10,730,740,780\n"
                   "25,750,750,800\n50,750,750,850\n",
    "c020-lowalloy": "spacing_K,T1_C,T50_C,T99_C\n1,726,777,818\n5,730,785,825\n10,730,790,830\n"
                     "25,750,825,850\n50,750,850,900\n",
}


def main(script, morvane, source):
    failed = False
    for steel, expected in EXPECTED.items():
        inputfile3 = os.path.join(source, "examples", steel, "heat-1Ks", "inputfile3")
        run = subprocess.run([sys.executable, script, morvane, inputfile3], capture_output=True, text=True)
        if run.returncode != 0 or run.stdout != expected:
            print(f"FAIL {steel}: status {run.returncode}\n{run.stdout}{run.stderr}\nexpected\n{expected}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
