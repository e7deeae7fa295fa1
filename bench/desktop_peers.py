#!/usr/bin/env python3
"""The desktop program against the readers people would pick instead, started as a user starts
them, on the same pages: Kiwix desktop (the pages made into a ZIM by `zimwriterfs`) and Qt
Assistant (the pages made into a help collection by `qhelpgenerator`). Each runs under a
virtual X server with openbox, with a fresh home each start, five starts each in turns.

    bench/desktop_peers.py SOURCE_DIR LIBRARY_DIR WORK_DIR [PROGRAM]

For each: the time from exec until the start page's text is painted (the screen is taken
every ~0.1 s with xwd; painted is the first screen that differs from the one at 10 s in under
1 % of its 160x1-pixel tiles, so that a blinking cursor does not count), the peak memory of
the process tree in the first 10 s (the sum of the resident sizes, sampled every 0.1 s) and
its proportional size at 10 s, and the number of processes; the screen at 10 s of each is
kept in WORK_DIR (lexarium.png, kiwix.png, qt.png) to be looked at. PROGRAM is Lexarium's desktop
program (default build/bin/lexarium). The peers come from scripts/install-deps --bench."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SECONDS = 10.0
ASSISTANT = "/usr/lib/qt6/bin/assistant"
QHELPGENERATOR = "/usr/lib/qt6/libexec/qhelpgenerator"


def make_zim(source, work):
    zim = os.path.join(work, "handbook.zim")
    if not os.path.exists(zim):
        pages = os.path.join(work, "zim-source")
        shutil.rmtree(pages, ignore_errors=True)
        shutil.copytree(source, pages)
        subprocess.run(["convert", "-size", "48x48", "xc:white", os.path.join(pages, "illustration.png")],
                       check=True)
        subprocess.run(["zimwriterfs", "-w", "index.html", "-I", "illustration.png", "-l", "rus", "-t",
                        "Настольная книга администратора Debian", "-d", "handbook", "-c", "Debian",
                        "-p", "Lexarium bench", pages, zim + ".part"], check=True, stdout=subprocess.DEVNULL)
        os.rename(zim + ".part", zim)
    return zim


def make_help(source, work):
    folder = os.path.join(work, "help")
    collection = os.path.join(folder, "handbook.qhc")
    if os.path.exists(collection):
        return collection
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(source, os.path.join(folder, "doc"))
    files, sections = [], []
    for root, _, names in os.walk(os.path.join(folder, "doc")):
        for name in sorted(names):
            relative = os.path.relpath(os.path.join(root, name), folder)
            files.append(f"<file>{relative}</file>")
            if name.endswith(".html"):
                sections.append(f'<section title="{name}" ref="{relative}"/>')
    with open(os.path.join(folder, "handbook.qhp"), "w") as project:
        project.write('<?xml version="1.0" encoding="UTF-8"?>\n<QtHelpProject version="1.0">'
                      "<namespace>org.debian.handbook</namespace><virtualFolder>doc</virtualFolder>"
                      '<filterSection><toc><section title="Debian" ref="doc/index.html">'
                      + "".join(sections) + "</section></toc><keywords/><files>" + "".join(files)
                      + "</files></filterSection></QtHelpProject>\n")
    with open(os.path.join(folder, "handbook.qhcp"), "w") as project:
        project.write('<?xml version="1.0" encoding="UTF-8"?>\n<QHelpCollectionProject version="1.0">'
                      "<assistant><title>Debian</title>"
                      "<startPage>qthelp://org.debian.handbook/doc/doc/index.html</startPage>"
                      "<homePage>qthelp://org.debian.handbook/doc/doc/index.html</homePage></assistant>"
                      "<docFiles><generate><file><input>handbook.qhp</input><output>handbook.qch</output>"
                      "</file></generate><register><file>handbook.qch</file></register></docFiles>"
                      "</QHelpCollectionProject>\n")
    subprocess.run([QHELPGENERATOR, "handbook.qhcp", "-o", "handbook.qhc"], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)
    return collection


def tree(pid):
    """The process and every descendant of it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo += children.get(p, [])
    return found


def memory(pids, field):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/{'status' if field == 'VmRSS' else 'smaps_rollup'}") as status:
                for line in status:
                    if line.startswith(field + ":"):
                        total += int(line.split()[1]) * 1024
        except OSError:
            pass
    return total


def screen(display):
    """The screen's pixels, as rows of tiles: a list of bytes objects."""
    raw = subprocess.run(["xwd", "-root", "-silent", "-display", display], capture_output=True).stdout
    header = int.from_bytes(raw[0:4], "big")
    colors = int.from_bytes(raw[76:80], "big")
    line = int.from_bytes(raw[48:52], "big")
    pixels = raw[header + colors * 12:]
    return [pixels[i:i + 640] for i in range(0, len(pixels) - line + 1, 640)]


def differing(frame, final):
    if len(frame) != len(final):
        return 1.0
    return sum(1 for a, b in zip(frame, final) if a != b) / len(final)


def start(command, display, picture):
    home = tempfile.mkdtemp(prefix="lexarium-peer-")
    env = dict(os.environ, HOME=home, DISPLAY=display, XDG_CONFIG_HOME=f"{home}/.config",
               XDG_CACHE_HOME=f"{home}/.cache", XDG_DATA_HOME=f"{home}/.local/share", LANG="ru_RU.UTF-8")
    if os.getuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    begun = time.perf_counter()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    frames, peak, count = [], 0, 1
    while time.perf_counter() - begun < SECONDS:
        at = time.perf_counter() - begun
        frames.append((at, screen(display)))
        pids = tree(process.pid)
        count = max(count, len(pids))
        peak = max(peak, memory(pids, "VmRSS"))
    pids = tree(process.pid)
    pss = memory(pids, "Pss")
    # What the screen showed at the end, to be looked at.
    subprocess.run(f"xwd -root -silent -display {display} | convert xwd:- {picture}", shell=True, check=False)
    final = frames[-1][1]
    painted = next(at for at, frame in frames if differing(frame, final) < 0.01)
    os.killpg(process.pid, 9)
    process.wait()
    shutil.rmtree(home, ignore_errors=True)
    return painted, peak, pss, count


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    source, library, work = (os.path.abspath(a) for a in sys.argv[1:4])
    program = sys.argv[4] if len(sys.argv) > 4 else os.path.join(HERE, "..", "build", "bin", "lexarium")
    for tool in ("kiwix-desktop", "zimwriterfs", "xwd", "Xvfb", "openbox"):
        if not shutil.which(tool):
            raise SystemExit(f"bench/desktop_peers.py: {tool} is missing (scripts/install-deps --bench)")
    os.makedirs(work, exist_ok=True)
    readers = {"Lexarium": [program, library],
               "Kiwix desktop": ["kiwix-desktop", make_zim(source, work)],
               "Qt Assistant": [ASSISTANT, "-collectionFile", make_help(source, work)]}
    display = ":71"
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                              stderr=subprocess.DEVNULL)
    time.sleep(1)
    manager = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=display), stderr=subprocess.DEVNULL)
    time.sleep(1)
    results = {name: [] for name in readers}
    try:
        for _ in range(int(os.environ.get("STARTS", "5"))):
            for name, command in readers.items():
                picture = os.path.join(work, name.split()[0].lower() + ".png")
                results[name].append(start(command, display, picture))
    finally:
        manager.terminate()
        server.terminate()
    print("median of 5 starts | painted | peak memory of the tree (RSS sum) | PSS at 10 s | processes")
    medians = {}
    for name, runs in results.items():
        medians[name] = [statistics.median(r[i] for r in runs) for i in range(4)]
        painted, peak, pss, count = medians[name]
        print(f"{name}: {painted:.2f} s | {peak / 2**20:.0f} MB | {pss / 2**20:.0f} MB | {count:.0f}")
    ours = medians["Lexarium"]
    for peer in ("Kiwix desktop", "Qt Assistant"):
        theirs = medians[peer]
        print(f"Lexarium / {peer}: painted {ours[0] / theirs[0]:.2f}, peak memory {ours[1] / theirs[1]:.2f}, "
              f"PSS {ours[2] / theirs[2]:.2f}")


if __name__ == "__main__":
    main()
