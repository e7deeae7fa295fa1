#!/usr/bin/env python3
"""A shelf of FB2 books: the build of 1,000 zipped books (each a few hundred KB of Russian
text in chapters) against `unzip -p` of the same archives, whole process against whole
process, and the build's peak memory.

    bench/books.py [WORK_DIR [BOOKS]]

The shelf is written once to WORK_DIR (default build/bench-books) and kept; the ratio is
the build's wall time over unzip's: what reading the same bytes out of their archives
costs at the least."""
import os
import random
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CLI = os.path.join(HERE, "..", "build", "bin", "lexarium-cli")
LETTERS = "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"


def run(command, shell=False):
    """Wall seconds and peak resident bytes of one whole process."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, shell=shell)
    _, _, usage = os.wait4(process.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss * 1024


def book(rng, number, words):
    chapters = []
    for c in range(1, 9):
        paragraphs = []
        for _ in range(40):
            paragraphs.append("<p>" + " ".join(rng.choice(words) for _ in range(60)) + ".</p>")
        chapters.append(f"<section><title><p>Глава {c}</p></title>{''.join(paragraphs)}</section>")
    return (f'<?xml version="1.0" encoding="utf-8"?><FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0">'
            f'<description><title-info><genre>prose</genre><author><first-name>Автор</first-name>'
            f'<last-name>Номер{number % 50}</last-name></author><book-title>Книга {number}</book-title>'
            f'</title-info></description><body>{"".join(chapters)}</body></FictionBook>').encode("utf-8")


def shelf(work, count):
    folder = os.path.join(work, f"shelf-{count}")
    mark = folder + ".complete"
    if os.path.exists(mark):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    rng = random.Random(7)
    words = ["".join(rng.choice(LETTERS) for _ in range(rng.randint(2, 11))) for _ in range(30000)]
    for n in range(count):
        path = os.path.join(folder, f"{n // 100:02d}", f"book-{n:04d}.fb2.zip")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(f"book-{n:04d}.fb2", book(rng, n, words))
    open(mark, "w").close()
    return folder


def main():
    work = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "bench-books")
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    source = shelf(work, count)
    library = os.path.join(work, "library")
    archives = sorted(os.path.join(d, f) for d, _, fs in os.walk(source) for f in fs)
    size = sum(os.path.getsize(a) for a in archives)
    builds, floors = [], []
    for _ in range(3):
        shutil.rmtree(library, ignore_errors=True)
        builds.append(run([CLI, "build", source, library]))
        # unzip takes a folder's archives by a pattern of its own, so its start counts once a folder.
        folders = sorted({os.path.dirname(a) for a in archives})
        floors.append(run("for d in " + " ".join(f"'{d}'" for d in folders) + "; do unzip -qq -p \"$d/*.zip\"; done >/dev/null",
                          shell=True))
    wall = sorted(b[0] for b in builds)[1]
    peak = max(b[1] for b in builds)
    floor = sorted(f[0] for f in floors)[1]
    print(f"{count} zipped FB2 books ({size / 2**20:.0f} MiB zipped): build {wall:.2f} s, "
          f"unzip -p of the same {floor:.2f} s: {wall / floor:.2f} x; peak memory {peak / 2**20:.0f} MiB")


if __name__ == "__main__":
    main()
