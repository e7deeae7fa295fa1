#!/usr/bin/env python3
"""Prints the benchmark figures of bench/run as ratios against their floors."""
import json
import os
import resource
import subprocess
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(path):
    with open(path) as f:
        data = json.load(f)
    times = {}
    for b in data["benchmarks"]:
        name = b["name"].split("/iterations:")[0]
        times[name] = b["real_time"] * UNITS[b["time_unit"]]
    return times


def peak_memory(cli, library, text):
    """Peak resident memory of one lexarium-cli run, in bytes."""
    code = ("import resource,subprocess,sys;"
            "subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,check=True);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", code, cli, "lookup", "--library", library, "--json", text],
                         capture_output=True, text=True, check=True).stdout
    return int(out) * 1024


def main():
    bench_json, library, cli = sys.argv[1:4]
    t = load(bench_json)
    rows = []

    def figure(work, value, floor, target, fmt="{:.3g}"):
        ratio = value / floor
        ok = ratio <= target
        rows.append((work, fmt.format(ratio), "≤ " + fmt.format(target), "ok" if ok else "OVER"))
        return ok

    ok = True
    ok &= figure("start-up load of both tables / plain pass", t["BM_Startup"], t["BM_Floor_PlainPassBothFiles"], 2.5)
    size = sum(os.path.getsize(os.path.join(library, "index", f)) for f in ("Dict.txt", "Rub.txt"))
    ok &= figure("peak memory of `lexarium-cli lookup А` / file sizes", peak_memory(cli, library, "А"), size, 1.5)
    for n in (1, 2, 3):
        ok &= figure(f"prefix lookup of {n} letter(s) / linear scan", t[f"BM_PrefixLookup/{n}"],
                     t[f"BM_Floor_LinearScan/{n}"], 0.001)
    ok &= figure("title search, few hits / plain pass of Rub.txt", t["BM_Search/TitleFew"],
                 t["BM_Floor_Search/TitleFew"], 3)
    ok &= figure("exact query, rare word / plain pass of Dict.txt", t["BM_Search/ExactRare"],
                 t["BM_Floor_Search/ExactRare"], 0.01)
    for case, work in (("ExactCommon", "exact query, commonest word"),
                       ("MaskOneLetter", "mask query, one letter"),
                       ("LogicalThreeCommon", "logical query, three common words"),
                       ("TitleMost", "title search listing most documents")):
        ok &= figure(f"{work} / (plain pass + ICU sort of its rows)", t[f"BM_Search/{case}"],
                     t[f"BM_Floor_Search/{case}"], 3)
    for name in sorted(k for k in t if k.startswith("BM_Desktop")):
        pass
    width = max(len(r[0]) for r in rows)
    print(f"{'work'.ljust(width)}  ratio     target    ")
    for work, ratio, target, verdict in rows:
        print(f"{work.ljust(width)}  {ratio:<8}  {target:<8}  {verdict}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
