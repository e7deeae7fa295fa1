#!/usr/bin/env python3
"""Lexarium against the search engines people would use instead, whole process against whole
process on the same pages: Xapian's `quest` over an `omindex` database and Recoll's `recollq`.

    bench/peers.py SOURCE_DIR LIBRARY_DIR WORK_DIR [WORD FRAGMENT WORD2 WORD3 TITLE_WORD]

Builds the peers' databases of SOURCE_DIR in WORK_DIR once (scripts/install-deps --bench
installs the peers), then prints each query's median time (the three programs run in turns, in every order) and the ratio ours / theirs:
below 1 is faster than the peer. Without words, they are chosen from the library's index:
its rarest word, a prefix of it, three of its commonest words and a word of a title.
bench/run runs it on the 20,000-page set and on the demo library."""
import itertools
import os
import shutil
import statistics
import subprocess
import sys
import time

CLI = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "bin", "lexarium-cli")


def available():
    return all(shutil.which(p) for p in ("omindex", "quest", "recollindex", "recollq"))


def timed(commands, runs=15):
    """The median time of each command, the commands run in rounds, a round in each of their
    orders in turn (runs rounded up to a whole number of them), so that the machine's drift
    from second to second falls on all of them alike and each follows each of the others as
    often: a light program started right after a heavy one finds the processor's caches (and
    the system's memory) full of the other's work. (Turning the one order round, as this did,
    set the light programs after the heaviest twice as often as each other.)"""
    orders = list(itertools.permutations(range(len(commands))))
    rounds = -(-runs // len(orders)) * len(orders)
    times = [[] for _ in commands]
    for run in range(rounds):
        for i in orders[run % len(orders)]:
            command = commands[i]
            start = time.perf_counter()
            subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            times[i].append(time.perf_counter() - start)
    return [statistics.median(t) for t in times]


def databases(source, work):
    xapian = os.path.join(work, "xapian")
    recoll = os.path.join(work, "recoll")
    if not os.path.isdir(xapian):
        os.makedirs(work, exist_ok=True)  # omindex makes the database's folder, not its parents
        subprocess.run(["omindex", "--db", xapian, "--url", "/", source], stdout=subprocess.DEVNULL, check=True)
    if not os.path.isdir(os.path.join(recoll, "xapiandb")):
        os.makedirs(recoll, exist_ok=True)
        with open(os.path.join(recoll, "recoll.conf"), "w") as conf:
            conf.write(f"topdirs = {os.path.abspath(source)}\nindexedmimetypes = text/html\n")
        subprocess.run(["recollindex", "-c", recoll], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return xapian, recoll


def choose_words(library):
    """The rarest word of five letters or more, its first four letters, three of the commonest
    words of five letters or more, and the last word of the first document title that has one."""
    words = []
    with open(os.path.join(library, "index", "Dict.txt"), "rb") as f:
        for line in f:
            name, _, value = line.rstrip(b"\r\n").partition(b"=")
            text = name.decode("cp1251")
            if len(text) >= 5 and text.isalpha():
                words.append((value.count(b"|") + 1, text))
    words.sort()
    rare = words[0][1]
    common = [w for _, w in words[-3:]]
    title = None
    with open(os.path.join(library, "index", "Rub.txt"), "rb") as f:
        for line in f:
            fields = line.rstrip(b"\r\n").decode("cp1251").split("|")
            if len(fields) >= 5 and fields[2] == "htm":
                last = fields[3].split()[-1] if fields[3].split() else ""
                if len(last) >= 3 and last.isalpha():
                    title = last
                    break
    return rare, rare[:4], common[0], common[1], common[2], title


def compare(source, library, work, words=None, runs=21):
    """[(query, ours, quest, recollq)] in seconds."""
    word, fragment, word2, word3, other, title = words or choose_words(library)
    xapian, recoll = databases(source, work)
    ours = lambda *args: [CLI, "search", "--library", library, "--json", *args]
    cases = [
        ("exact word «%s»" % word.lower(), ours("--", word), ["quest", "-d", xapian, word],
         ["recollq", "-c", recoll, word]),
        ("fragment «%s»" % fragment.lower(), ours("--type", "mask", "--", fragment),
         ["quest", "-d", xapian, "-f", "wildcard", fragment.lower() + "*"], ["recollq", "-c", recoll, fragment + "*"]),
        ("logical «%s & %s \\ %s»" % (word2.lower(), word3.lower(), other.lower()),
         ours("--type", "logical", "--", f"{word2} & {word3} \\ {other}"),
         ["quest", "-d", xapian, f"{word2} AND {word3} NOT {other}"],
         ["recollq", "-c", recoll, f"{word2} {word3} -{other}"]),
        ("title «%s»" % title, ours("--scope", "title", "--", title),
         ["quest", "-d", xapian, "-p", "title:S", f"title:{title}"], ["recollq", "-c", recoll, f"title:{title}"]),
        # Best first: quest ranks by BM25 by default, recollq by its own weights.
        ("exact «%s» by relevance" % word2.lower(), ours("--order", "relevance", "--", word2),
         ["quest", "-d", xapian, word2], ["recollq", "-c", recoll, word2]),
        ("fragment «%s» by relevance" % fragment.lower(), ours("--type", "mask", "--order", "relevance", "--", fragment),
         ["quest", "-d", xapian, "-f", "wildcard", fragment.lower() + "*"], ["recollq", "-c", recoll, fragment + "*"]),
        ("logical by relevance", ours("--type", "logical", "--order", "relevance", "--", f"{word2} & {word3}"),
         ["quest", "-d", xapian, f"{word2} AND {word3}"], ["recollq", "-c", recoll, f"{word2} {word3}"]),
        # Two common words as a phrase: omindex keeps positions, recoll too.
        ("phrase «%s %s»" % (word2.lower(), word3.lower()),
         ours("--type", "logical", "--", f'"{word2} {word3}"'),
         ["quest", "-d", xapian, f'"{word2} {word3}"'], ["recollq", "-c", recoll, f'"{word2} {word3}"']),
    ]
    return [(name, *timed([mine, quest, recollq], runs)) for name, mine, quest, recollq in cases]


def main():
    source, library, work = sys.argv[1:4]
    words = tuple(sys.argv[4:9]) if len(sys.argv) >= 9 else None
    if words:  # the logical query is WORD & WORD2 \ WORD3
        words = (words[0], words[1], words[0], words[2], words[3], words[4])
    rows = compare(source, library, work, words)
    print(f"{'query':<40} {'lexarium':>9} {'quest':>9} {'recollq':>9} {'/quest':>7} {'/recollq':>9}")
    worst = 0.0
    for name, mine, quest, recoll in rows:
        worst = max(worst, mine / quest, mine / recoll)
        print(f"{name:<40} {mine * 1000:>7.1f}ms {quest * 1000:>7.1f}ms {recoll * 1000:>7.1f}ms "
              f"{mine / quest:>7.2f} {mine / recoll:>9.2f}")
    return 0 if worst < 1 else 1


if __name__ == "__main__":
    sys.exit(main())
