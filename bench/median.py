#!/usr/bin/env python3
"""median.py PREFIX COMMAND: the median wall time, to four places, of every
run of COMMAND (its hyperfine name) in the hyperfine JSON files PREFIX1.json,
PREFIX2.json ..., one a round, as bench/pictures.sh and bench/jpeg.sh keep
them."""

import glob
import json
import statistics
import sys

prefix, command = sys.argv[1], sys.argv[2]
times = [t for name in glob.glob(prefix + "[0-9]*.json") for r in json.load(open(name))["results"]
         if r["command"] == command for t in r["times"]]
print("%.4f" % statistics.median(times))
