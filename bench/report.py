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
        if b.get("error_occurred"):
            continue  # skipped: its library is not there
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


def answer_of_1000(cli, library):
    """Whole processes on a library with pages: an answer of a thousand rows or so (its commonest
    words short of every page, OR-ed) with the details of its first 50 rows (`--rows 50
    --snippets`), and the same query without them. (seconds, seconds, rows) or None."""
    if not library or not os.path.isdir(library):
        return None
    import peers
    words = []
    with open(os.path.join(library, "index", "Dict.txt"), "rb") as f:
        for line in f:
            name, _, value = line.rstrip(b"\r\n").partition(b"=")
            words.append((value.count(b"|") + 1, name.decode("cp1251")))
    pages = max(count for count, _ in words)
    query, listed = [], 0
    for count, word in sorted((w for w in words if w[0] < pages // 2), reverse=True):
        if listed >= 1000:
            break
        query.append(word)
        listed += count
    base = [cli, "search", "--library", library, "--json", "--type", "logical"]
    text = " | ".join(query)
    details, plain = peers.timed([base + ["--rows", "50", "--snippets", "--", text], base + ["--", text]], 15)
    rows = len(json.loads(subprocess.run(base + ["--", text], capture_output=True, text=True).stdout)["rows"])
    return details, plain, rows


def desktop(program, library, results_library=None, runs=3):
    """Figures of the desktop program: medians of separate runs under a virtual X server."""
    if not os.path.exists(program):
        return None
    env = dict(os.environ)
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    wrapper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "with-display")

    def run(*args):
        out = subprocess.run([wrapper, program, *args], capture_output=True, text=True, env=env, check=True).stdout
        return json.loads(next(line for line in out.splitlines() if line.startswith("{")))

    def median(values):
        return sorted(values)[len(values) // 2]

    figures = run("interaction", library)
    if results_library and os.path.isdir(results_library):
        import peers
        common = peers.choose_words(results_library)[4]
        figures.update(run("results", results_library, common))
    figures["startup"] = median([run("startup", library)["startup"] for _ in range(runs)])
    figures["webengine"] = median([run("webengine")["webengine"] for _ in range(runs)])
    return figures


def timed(command, **kwargs):
    import time
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - start


def library_build(cli, html_set, runs=5):
    """Building a library of the HTML set, and one plain pass of xmllint over the same files:
    the best of several runs of each, taken in turns, as the file system's own work after
    each build disturbs single runs."""
    import shutil
    import tempfile
    if not html_set or not os.path.isdir(html_set) or not shutil.which("xmllint"):
        return None
    builds, passes = [], []
    for _ in range(runs):
        out = tempfile.mkdtemp(prefix="lexarium-build-")
        shutil.rmtree(out)
        builds.append(timed([cli, "build", html_set, out]))
        shutil.rmtree(out)
        passes.append(timed("find . -name '*.html' -print0 | xargs -0 xmllint --html --noout", shell=True,
                            cwd=html_set))
    return min(builds), min(passes)


def unusual(cli, folder, runs=3):
    """Whole-process times of lexarium-cli on the unusual libraries: the median of a few runs."""
    if not folder or not os.path.isdir(folder):
        return None

    def median(command):
        return sorted(timed(command) for _ in range(runs))[runs // 2]

    def search(name, scope, query):
        return median([cli, "search", "--library", os.path.join(folder, name), "--scope", scope, query])

    def check(name):
        return median([cli, "check", "--library", os.path.join(folder, name)])

    return {
        "unordered": (search("unordered-100k", "title", "ЯЯЯ"), search("unordered-200k", "title", "ЯЯЯ"),
                      search("ordered-200k", "title", "ЯЯЯ")),
        "nested": (search("nested-50k", "section", "Раздел"), search("nested-100k", "section", "Раздел"),
                   search("flat-100k", "section", "Раздел")),
        "case": (check("case-4k"), check("case-8k"), check("exact-8k")),
    }


def whole_process(cli, library, queries_path, runs=5):
    """lexarium-cli as a user runs it, each command a whole process, against wc -l over the two
    index files: the medians of several runs."""
    if not queries_path or not os.path.exists(queries_path):
        return None
    with open(queries_path) as f:
        queries = json.load(f)
    files = [os.path.join(library, "index", name) for name in ("Dict.txt", "Rub.txt")]

    def median(command):
        return sorted(timed(command) for _ in range(runs))[runs // 2]

    floor = median(["wc", "-l", *files])
    figures = {"lookup": median([cli, "lookup", "--library", library, "--json", "ЯЯЯЯЯ"])}
    for name, q in queries.items():
        figures[name] = median([cli, "search", "--library", library, "--json", "--scope", q["scope"], "--type",
                                q["type"], "--", q["query"]])
    sections = median([cli, "search", "--library", library, "--json", "--scope", "section", "Раздел 4242"])
    figures["Section"] = sections
    size = sum(os.path.getsize(f) for f in files)
    memory = max(peak_memory(cli, library, "А"), peak_search_memory(cli, library, queries.get("ExactCommon")))
    return floor, figures, memory / size


def peak_search_memory(cli, library, q):
    if not q:
        return 0
    code = ("import resource,subprocess,sys;"
            "subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", code, cli, "search", "--library", library, "--json", "--type",
                          q["type"], "--", q["query"]], capture_output=True, text=True, check=True).stdout
    return int(out) * 1024


def peer_sets(html_set, html_library, demo_source, demo_library):
    """The page sets compared with the peers: (name, source, library, work folder)."""
    sets = []
    if html_set and html_library and os.path.isdir(html_library):
        sets.append(("20,000 pages", html_set, html_library, "build/bench-peers/html"))
    if demo_source and demo_library and os.path.isdir(demo_source) and os.path.isdir(demo_library):
        sets.append(("demo library", demo_source, demo_library, "build/bench-peers/demo"))
    return sets


def main():
    bench_json, library, cli, desktop_program = sys.argv[1:5]
    html_set = sys.argv[5] if len(sys.argv) > 5 else None
    unusual_set = sys.argv[6] if len(sys.argv) > 6 else None
    html_library = sys.argv[7] if len(sys.argv) > 7 else None
    demo_source = sys.argv[8] if len(sys.argv) > 8 else None
    demo_library = sys.argv[9] if len(sys.argv) > 9 else None
    t = load(bench_json)
    rows = []

    def figure(work, value, floor, target, fmt="{:.3g}", below=False):
        ratio = value / floor
        ok = ratio < target if below else ratio <= target
        rows.append((work, fmt.format(ratio), ("< " if below else "≤ ") + fmt.format(target), "ok" if ok else "OVER"))
        return ok

    ok = True
    ok &= figure("start-up load of both tables / a mapped memchr pass over them", t["BM_Startup"], t["BM_Floor_PlainPassBothFiles"], 2.5)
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
    answer = answer_of_1000(cli, html_library)
    if answer:
        ok &= figure(f"whole process: `--rows 50 --snippets` of a {answer[2]}-row answer / the answer alone",
                     answer[0], answer[1], 3)
    if "BM_AnswerOf1000/snippets50" in t and "BM_AnswerOf1000/plain" in t:
        ok &= figure("an answer of ~1,000 rows with the details of its first 50 / without", t["BM_AnswerOf1000/snippets50"],
                     t["BM_AnswerOf1000/plain"], 3)
    whole = whole_process(cli, library, os.path.join(os.path.dirname(bench_json), "bench-queries.json"))
    if whole:
        floor, w, memory = whole
        ok &= figure("whole process: `lexarium-cli lookup` / `wc -l` over the two files", w["lookup"], floor, 2)
        for key, work, target in (("ExactRare", "exact query, rare word", 3), ("ExactCommon", "exact query, commonest word", 3),
                                  ("MaskOneLetter", "mask query, one letter", 6),
                                  ("LogicalThreeCommon", "logical query, three common words", 3),
                                  ("TitleFew", "title search, few hits", 3), ("Section", "section search", 3)):
            ok &= figure(f"whole process: {work} / `wc -l` over the two files", w[key], floor, target)
        ok &= figure("whole process: peak memory of a query / size of the two files", memory, 1, 1.2)
    d = desktop(desktop_program, library, html_library)
    if d:
        if whole:
            ok &= figure("desktop start-up until on the screen and idle / (WebEngine empty page shown + whole-process lookup)",
                         d["startup"], d["webengine"] + whole[1]["lookup"], 1.2)
        ok &= figure("desktop keystroke: lookup + word list update / core prefix lookup", d["keystroke"],
                     d["core_prefix"], 5)
        ok &= figure("desktop one-letter title search / the same search in lexarium-cli",
                     d["title_search_desktop"], d["title_search_cli"], 2)
        if "results_first_screen" in d:
            n = d["results_rows"]
            ok &= figure(f"desktop first screen of {n} results with snippets / without", d["results_first_screen_snippets"],
                         d["results_first_screen"], 1.5)
            ok &= figure(f"desktop longest wait while {n} results with snippets scroll to the end / 50 ms",
                         d["results_longest_stall"], 0.05, 1)
    import peers
    if peers.available():
        for name, source, lib, work in peer_sets(html_set, html_library, demo_source, demo_library):
            for query, mine, quest, recoll in peers.compare(source, lib, work):
                ok &= figure(f"{name}: {query} / quest", mine, quest, 1, below=True)
                ok &= figure(f"{name}: {query} / recollq", mine, recoll, 1, below=True)
    odd = unusual(cli, unusual_set)
    if odd:
        for key, work, well in (("unordered", "open a catalog out of tree order (200k lines)", "one in tree order"),
                                ("nested", "section search over nested sections (100k hits)", "over flat ones"),
                                ("case", "check of documents named in another letter case (8,000)", "in their own case")):
            small, large, shaped = odd[key]
            ok &= figure(f"{work}: time at 2n / time at n", large, small, 2.5)
            ok &= figure(f"{work} / the same {well}", large, shaped, 3)
    ok &= figure("library path of 400,000 \".\\\" parts: time / time for 200,000", t["BM_ResolveDots/400000"],
                 t["BM_ResolveDots/200000"], 2.5)
    built = library_build(cli, html_set)
    if built:
        ok &= figure("lexarium-cli build of 20,000 HTML pages / one xmllint --html pass", built[0], built[1], 1.5)
    width = max(len(r[0]) for r in rows)
    print(f"{'work'.ljust(width)}  ratio     target    ")
    for work, ratio, target, verdict in rows:
        print(f"{work.ljust(width)}  {ratio:<8}  {target:<8}  {verdict}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
