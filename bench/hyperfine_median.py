#!/usr/bin/env python3
"""hyperfine_median.py KIND COMMAND: the median, in seconds, of every run of
the command named COMMAND over hyperfine's JSON files KIND1.json, KIND2.json
... (one a round), as bench/pictures.sh, bench/resize.sh and bench/jpeg.sh
write them."""

import glob
import json
import statistics
import sys

kind, command = sys.argv[1], sys.argv[2]
times = [t for name in glob.glob(kind + "[0-9]*.json") for r in json.load(open(name))["results"]
         if r["command"] == command for t in r["times"]]
print("%.6f" % statistics.median(times))
