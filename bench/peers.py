#!/usr/bin/env python3
"""Lexarium against the search engines people would use instead, whole process against whole
process on the same pages: Xapian's `quest` over an `omindex` database and Recoll's `recollq`.

    bench/peers.py SOURCE_DIR LIBRARY_DIR WORK_DIR WORD FRAGMENT WORD2 WORD3 TITLE_WORD

Builds the peers' databases of SOURCE_DIR in WORK_DIR once (scripts/install-deps --bench
installs the peers), then prints each query's median time and the ratio ours / theirs:
below 1 is faster than the peer."""
import os
import statistics
import subprocess
import sys
import time


def timed(command, runs=9):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def databases(source, work):
    xapian = os.path.join(work, "xapian")
    recoll = os.path.join(work, "recoll")
    if not os.path.isdir(xapian):
        subprocess.run(["omindex", "--db", xapian, "--url", "/", source], stdout=subprocess.DEVNULL, check=True)
    if not os.path.isdir(os.path.join(recoll, "xapiandb")):
        os.makedirs(recoll, exist_ok=True)
        with open(os.path.join(recoll, "recoll.conf"), "w") as conf:
            conf.write(f"topdirs = {source}\nindexedmimetypes = text/html\n")
        subprocess.run(["recollindex", "-c", recoll], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return xapian, recoll


def main():
    source, library, work, word, fragment, word2, word3, title = sys.argv[1:9]
    cli = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "bin", "lexarium-cli")
    xapian, recoll = databases(source, work)
    ours = lambda *args: [cli, "search", "--library", library, "--json", *args]
    cases = [
        ("exact word", ours("--", word), ["quest", "-d", xapian, word], ["recollq", "-c", recoll, word]),
        ("fragment", ours("--type", "mask", "--", fragment), ["quest", "-d", xapian, "-f", "wildcard", fragment + "*"],
         ["recollq", "-c", recoll, fragment + "*"]),
        ("logical", ours("--type", "logical", "--", f"{word} & {word2} \\ {word3}"),
         ["quest", "-d", xapian, f"{word} AND {word2} NOT {word3}"], ["recollq", "-c", recoll, f"{word} {word2} -{word3}"]),
        ("title", ours("--scope", "title", "--", title), ["quest", "-d", xapian, "-p", "title:S", f"title:{title}"],
         ["recollq", "-c", recoll, f"title:{title}"]),
    ]
    print(f"{'query':<12} {'lexarium':>9} {'quest':>9} {'recollq':>9} {'/quest':>7} {'/recollq':>9}")
    worst = 0.0
    for name, mine, quest, recollq in cases:
        t_mine, t_quest, t_recoll = timed(mine), timed(quest), timed(recollq)
        worst = max(worst, t_mine / t_quest, t_mine / t_recoll)
        print(f"{name:<12} {t_mine * 1000:>7.1f}ms {t_quest * 1000:>7.1f}ms {t_recoll * 1000:>7.1f}ms "
              f"{t_mine / t_quest:>7.2f} {t_mine / t_recoll:>9.2f}")
    return 0 if worst < 1 else 1


if __name__ == "__main__":
    sys.exit(main())
