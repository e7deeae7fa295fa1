#!/usr/bin/env python3
"""A ZIM archive made into a library: `lexarium-cli build X.zim` against `zimdump dump` of the
same archive (what taking its entries out costs at the least), whole process against whole
process, and the build's peak memory.

    bench/zim.py [WORK_DIR [PAGES ...]]

The archive is made once by `zimwriterfs` (zim-tools, scripts/install-deps) from the page
set of bench/scale.py in WORK_DIR (default build/bench-scale) and kept beside it; making the
archive of 100,000 pages takes about four minutes, of a million about forty."""
import os
import shutil
import subprocess
import sys

import scale

HERE = os.path.dirname(os.path.abspath(__file__))
CLI = os.path.join(HERE, "..", "build", "bin", "lexarium-cli")


def archive(work, pages):
    """The ZIM of the page set, made once."""
    zim = os.path.join(work, "zim", f"html-{pages}.zim")
    if os.path.exists(zim):
        return zim
    source = scale.page_set(work, pages)
    os.makedirs(os.path.dirname(zim), exist_ok=True)
    picture = os.path.join(source, "illustration.png")
    if not os.path.exists(picture):
        subprocess.run(["convert", "-size", "48x48", "xc:white", picture], check=True)
    subprocess.run(["zimwriterfs", "-w", "part0/page0.html", "-I", "illustration.png", "-l", "rus",
                    "-t", f"{pages} страниц", "-d", "bench", "-c", "Lexarium", "-p", "Lexarium", "-j",
                    source, zim + ".part"], check=True, stdout=subprocess.DEVNULL)
    os.rename(zim + ".part", zim)
    return zim


def main():
    work = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "bench-scale")
    counts = [int(a) for a in sys.argv[2:]] or [100000]
    for pages in counts:
        zim = archive(work, pages)
        library = os.path.join(work, "zim", f"library-{pages}")
        dump = os.path.join(work, "zim", f"dump-{pages}")
        builds, floors = [], []
        for _ in range(3):
            shutil.rmtree(library, ignore_errors=True)
            builds.append(scale.run([CLI, "build", zim, library]))
            shutil.rmtree(dump, ignore_errors=True)
            floors.append(scale.run(["zimdump", "dump", f"--dir={dump}", zim]))
        shutil.rmtree(dump, ignore_errors=True)
        wall = sorted(b[0] for b in builds)[1]
        peak = max(b[1] for b in builds)
        floor = sorted(f[0] for f in floors)[1]
        print(f"ZIM of {pages} pages ({os.path.getsize(zim) / 2**20:.0f} MiB): build {wall:.1f} s, zimdump dump "
              f"{floor:.1f} s: {wall / floor:.2f} x; peak memory {peak / 2**20:.0f} MiB "
              f"(budget {scale.BUDGET / 2**20:.0f} MiB)")


if __name__ == "__main__":
    main()
