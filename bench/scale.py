#!/usr/bin/env python3
"""A million pages on one machine: the build's time and peak memory at 100,000 and 1,000,000
pages of the bench's page mix, and the queries on the million-page library against `wc -l`
over its index files, whole process against whole process.

    bench/scale.py [WORK_DIR [PAGES ...]]

The page sets and libraries are made once in WORK_DIR (default build/bench-scale: about
5 GB of pages and 2 GB of library for a million pages) and kept. Each figure is printed as
a ratio with its target; the exit status is 1 when one misses it."""
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.path.join(HERE, "..", "build", "bin")
CLI = os.path.join(BIN, "lexarium-cli")
BUDGET = 1 << 30  # the build's default --memory


def run(command, cpu=False, env=None, before=None):
    """Wall seconds and peak resident bytes of one whole process (and its processor seconds)."""
    if before:
        before()
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"bench/scale.py: {' '.join(command)} failed")
    if cpu:
        return wall, usage.ru_maxrss * 1024, usage.ru_utime + usage.ru_stime
    return wall, usage.ru_maxrss * 1024


def median_run(command, runs=5, env=None, before=None):
    results = sorted(run(command, env=env, before=before) for _ in range(runs))
    return results[len(results) // 2]


def page_set(work, pages):
    folder = os.path.join(work, f"html-{pages}")
    mark = os.path.join(work, f"html-{pages}.complete")
    if not os.path.exists(mark):
        shutil.rmtree(folder, ignore_errors=True)
        print(f"bench: writing {pages:,} pages to {folder} (once)", flush=True)
        subprocess.run([os.path.join(BIN, "lexarium-bench-library"), "--html", folder, str(pages)], check=True,
                       stdout=subprocess.DEVNULL)
        open(mark, "w").close()
    return folder


def build(work, source, pages, runs=1):
    """`runs` builds of the pages: their wall times, peak memories and processor times."""
    library = os.path.join(work, f"library-{pages}")
    # The pages' bytes read once before, so that both sizes are timed from the page cache
    # alike (as far as it holds them).
    subprocess.run(["find", source, "-name", "*.html", "-exec", "cat", "{}", "+"], stdout=subprocess.DEVNULL,
                   check=True)
    results = []
    for _ in range(runs):
        shutil.rmtree(library, ignore_errors=True)
        results.append(run([CLI, "build", source, library], cpu=True))
    return library, results


def copy_floor(work, source):
    """The floor: a plain copy of the same pages, which the build also makes."""
    copy = os.path.join(work, "copy")
    shutil.rmtree(copy, ignore_errors=True)
    floor, _ = run(["cp", "-r", source, copy])
    shutil.rmtree(copy, ignore_errors=True)
    return floor


def middle(values):
    values = sorted(values)
    half = len(values) // 2
    return values[half] if len(values) % 2 else (values[half - 1] + values[half]) / 2


def queries(library, words=None, env=None, before=None):
    """Whole-process medians of each query type and of `wc -l` over the index files."""
    index = os.path.join(library, "index")
    files = [os.path.join(index, name) for name in ("Dict.txt", "Rub.txt")]
    floor, _ = median_run(["wc", "-l", *files])
    size = sum(os.path.getsize(f) for f in files)
    sys.path.insert(0, HERE)
    import peers
    word, fragment, common, common2, other, title = words or peers.choose_words(library)
    ours = [CLI, "search", "--library", library, "--json"]
    cases = [
        ("lookup", [CLI, "lookup", "--library", library, "--json", word[:3]], 0.3),
        ("title", ours + ["--scope", "title", "--", title], 1),
        ("section", ours + ["--scope", "section", "--", "part4242"], 1),
        ("exact", ours + ["--", common], 1),
        ("logical", ours + ["--type", "logical", "--", f"{common} & {common2} \\ {other}"], 1),
        ("fragment", ours + ["--type", "mask", "--", fragment], 3),
    ]
    rows = []
    for name, command, target in cases:
        wall, peak = median_run(command, env=env, before=before)
        rows.append((name, wall, floor, target, peak / size))
    return rows, size


def desktop(library, runs=5):
    """The desktop program's start on the library until its windows are on the screen with
    their pages drawn and its event loop is idle, and the floor: a plain Qt WebEngine program
    showing an empty page (its first frame drawn once the page has loaded), on Qt's defaults
    and drawn in software as ours is where no GPU draws. Medians of separate runs in turns, each with a
    fresh home, under a virtual X server."""
    program = os.path.join(BIN, "lexarium-desktop-bench")
    wrapper = os.path.join(HERE, "..", "scripts", "with-display")
    if not os.path.exists(program) or not shutil.which("xvfb-run"):
        return None
    import json
    import tempfile
    software = {"QT_QUICK_BACKEND": "software", "QT_XCB_GL_INTEGRATION": "none"}
    times = {"startup": [], "webengine": [], "software": []}
    for _ in range(runs):
        for name, args, extra in (("startup", ["startup", library], {}), ("webengine", ["webengine"], {}),
                                  ("software", ["webengine"], software)):
            with tempfile.TemporaryDirectory() as home:
                env = dict(os.environ, HOME=home, **extra)
                if os.geteuid() == 0:
                    env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
                out = subprocess.run([wrapper, program, *args], capture_output=True, text=True, env=env,
                                     check=True).stdout
                figures = json.loads(next(line for line in out.splitlines() if line.startswith("{")))
                times[name].append(next(iter(figures.values())))
    return {name: sorted(values)[len(values) // 2] for name, values in times.items()}


def elsewhere(work, library):
    """A library as other tools make it: the catalog and the word index alone, without the
    files `build` writes beside them. Its queries the first time it is opened (the cache
    emptied before each run) and at later opens (the cache kept)."""
    sys.path.insert(0, HERE)
    import peers
    words = peers.choose_words(library)
    bare = os.path.join(work, "elsewhere")
    shutil.rmtree(bare, ignore_errors=True)
    os.makedirs(os.path.join(bare, "index"))
    for name in ("Dict.txt", "Rub.txt"):
        shutil.copy2(os.path.join(library, "index", name), os.path.join(bare, "index", name))
    cache = os.path.abspath(os.path.join(work, "elsewhere-cache"))
    env = dict(os.environ, XDG_CACHE_HOME=cache)
    empty = lambda: shutil.rmtree(os.path.join(cache, "lexarium", "indexes"), ignore_errors=True)
    first, size = queries(bare, words, env, empty)
    run([CLI, "lookup", "--library", bare, "--json", "А"], env=env)
    later, _ = queries(bare, words, env)
    return first, later, size


def main():
    work = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "bench-scale")
    sizes = [int(p) for p in sys.argv[2:]] or [100_000, 1_000_000]
    os.makedirs(work, exist_ok=True)
    ok = True
    # The machine's speed drifts over minutes, and a build of a tenth of the pages is over in
    # seconds: the smaller sizes are built twice before the largest and twice after it, and
    # their median taken, so that both sides of the ratio see the same machine.
    largest = max(sizes)
    runs = {pages: [] for pages in sizes}
    libraries = {}
    for after in (False, True):
        for pages in sizes:
            if after and pages == largest:
                continue
            libraries[pages], results = build(work, page_set(work, pages), pages, 1 if pages == largest else 2)
            runs[pages] += results
    # The libraries stay as the last build of each size wrote them.
    built = {}
    for pages in sizes:
        wall = middle(r[0] for r in runs[pages])
        cpu = middle(r[2] for r in runs[pages])
        peak = max(r[1] for r in runs[pages])
        floor = copy_floor(work, page_set(work, pages))
        built[pages] = (libraries[pages], wall, peak, cpu, floor)
        within = peak <= BUDGET
        ok &= within
        print(f"build of {pages:>9,} pages: {wall:7.1f} s ({wall / floor:.2f} x `cp -r` of the pages, "
              f"{cpu:.1f} s of processor; {len(runs[pages])} builds, "
              f"{min(r[0] for r in runs[pages]):.1f}-{max(r[0] for r in runs[pages]):.1f} s), peak "
              f"{peak / 2**20:7.0f} MiB ({peak / BUDGET:.2f} of the 1 GiB budget, target <= 1) "
              f"{'ok' if within else 'MISSED'}", flush=True)
    if len(sizes) >= 2:
        small, large = sizes[0], sizes[-1]
        ratio = built[large][1] / built[small][1]
        target = 1.1 * large / small
        ok &= ratio <= target
        print(f"build time {large:,} / {small:,} pages: {ratio:.2f} (target <= {target:.0f}) "
              f"{'ok' if ratio <= target else 'MISSED'}; processor time {built[large][3] / built[small][3]:.2f}, "
              f"`cp -r` {built[large][4] / built[small][4]:.2f}", flush=True)
    def report(title, rows, size, targets=None):
        nonlocal ok
        print(f"{title} (index files {size / 2**20:.0f} MiB), whole process / `wc -l` over them:")
        for name, wall, floor, target, memory in rows:
            target = (targets or {}).get(name, target)
            good = wall / floor <= target and memory <= 1.2
            ok &= good
            print(f"  {name:<9} {wall * 1000:8.1f} ms  {wall / floor:5.2f} x wc -l (target <= {target:g})  "
                  f"peak {memory:.2f} x the files (target <= 1.2) {'ok' if good else 'MISSED'}")

    largest = sizes[-1]
    rows, size = queries(built[largest][0])
    report(f"queries on {largest:,} pages", rows, size)
    d = desktop(built[largest][0])
    if d:
        lookup = next(wall for name, wall, *_ in rows if name == "lookup")
        ratio = d["startup"] / (d["webengine"] + lookup)
        ok &= ratio <= 1.2
        print(f"desktop start on {largest:,} pages until on the screen and idle: {d['startup'] * 1000:.0f} ms, {ratio:.2f} x "
              f"(Qt WebEngine showing an empty page {d['webengine'] * 1000:.0f} ms + lookup {lookup * 1000:.1f} ms) "
              f"(target <= 1.2) {'ok' if ratio <= 1.2 else 'MISSED'}; "
              f"{d['startup'] / (d['software'] + lookup):.2f} x the same page drawn in software "
              f"({d['software'] * 1000:.0f} ms)")
    first, later, size = elsewhere(work, built[sizes[0]][0])
    report(f"a library of {sizes[0]:,} pages from elsewhere, first open", first, size,
           {"lookup": 2, "title": 3, "section": 3, "exact": 3, "logical": 3, "fragment": 6})
    report(f"the same, later opens", later, size)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
