#!/usr/bin/env python3
"""The desktop program against the readers people would pick instead, started as a user starts
them, on the same pages: Kiwix desktop (the pages made into a ZIM by `zimwriterfs`) and Qt
Assistant (the pages made into a help collection by `qhelpgenerator`). Each runs under a
virtual X server with openbox, with a fresh home each start, five starts each in turns.

    bench/desktop_peers.py SOURCE_DIR LIBRARY_DIR WORK_DIR [PROGRAM]

For each start:
- painted: the time from exec until the start page's text is painted. The screen is taken
  every 50 ms (through the X server's own image request); painted is the first screen that
  differs from the one at 10 s in under 1 % of its 160x1-pixel tiles, so that a blinking
  cursor does not count. Every different screen up to painted, of the first start of each,
  is kept in WORK_DIR/start-NAME/ (named by its milliseconds) with a sheet of them all,
  WORK_DIR/NAME-start.png, to be looked at: a person sees each of them.
- memory: the peak of the process tree in the first 10 s (the sum of the resident sizes,
  sampled with the screens), its proportional size at 10 s, and the number of processes.
- search: after the 10 s, the reader's search box is reached as a user reaches it (Lexarium:
  its box has the focus; Kiwix: Ctrl+L; Assistant: Alt+S), a word is typed, and 1.5 s later
  Return is pressed. Screens taken every 20 ms for 3 s tell between which two the results
  settled; results shown is the last change of the screen the X server reports between them
  (its DAMAGE extension, in its own milliseconds, against a stamp sent just before Return;
  changes smaller than a blinking cursor left out). Three words in turn, the first search of
  a start reported apart. The last screen is kept as WORK_DIR/NAME-search.png.
PROGRAM is Lexarium's desktop program (default build/bin/lexarium). The peers, xdotool and
python3-xlib come from scripts/install-deps --bench."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

try:
    from Xlib import X, XK
    from Xlib import display as xdisplay
    from Xlib import error as xerror
    from Xlib.ext import damage, xtest
except ImportError:
    xdisplay = None

HERE = os.path.dirname(os.path.abspath(__file__))
SECONDS = 10.0
STEP = 0.05  # between screens at start-up
KEPT_SECONDS = 4.0  # screens kept to be looked at
TILE = 640  # bytes: 160 pixels of a row
QUERIES = ("пакет", "система", "сеть")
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


class Screen:
    """The X server's screen, taken through its own image request (some 7 ms for 1280x800)."""

    def __init__(self, name):
        self.display = xdisplay.Display(name)
        self.root = self.display.screen().root
        geometry = self.root.get_geometry()
        self.width, self.height = geometry.width, geometry.height

    def take(self):
        return self.root.get_image(0, 0, self.width, self.height, X.ZPixmap, 0xFFFFFFFF).data

    def press(self, key):
        code = self.display.keysym_to_keycode(XK.string_to_keysym(key))
        xtest.fake_input(self.display, X.KeyPress, code)
        xtest.fake_input(self.display, X.KeyRelease, code)
        self.display.sync()

    def save(self, pixels, picture):
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", "bgra:-", "-alpha", "off",
                        picture], input=pixels, check=True)


def tiles(pixels):
    """The screen as the hashes of its 160x1-pixel tiles."""
    return [hash(pixels[i:i + TILE]) for i in range(0, len(pixels), TILE)]


def differing(frame, final):
    if len(frame) != len(final):
        return 1.0
    return sum(1 for a, b in zip(frame, final) if a != b) / len(final)


def settled(frames):
    """The time of the first of (time, tiles) that the last one differs from in under 1 %."""
    final = frames[-1][1]
    return next(at for at, frame in frames if differing(frame, final) < 0.01)


def environment(display, home):
    env = dict(os.environ, HOME=home, DISPLAY=display, XDG_CONFIG_HOME=f"{home}/.config",
               XDG_CACHE_HOME=f"{home}/.cache", XDG_DATA_HOME=f"{home}/.local/share", LANG="ru_RU.UTF-8")
    if os.getuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    return env


def keep_start(screen, kept, painted, work, name):
    """The different screens up to painted, each a picture, and a sheet of them all."""
    folder = os.path.join(work, f"start-{name}")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    pictures = []
    for at, pixels in kept:
        if at <= painted:
            pictures.append(os.path.join(folder, f"{round(at * 1000):05d}-ms.png"))
            screen.save(pixels, pictures[-1])
    subprocess.run(["montage", *pictures, "-tile", "4x", "-geometry", "320x200+4+4", "-title", name,
                    os.path.join(work, f"{name}-start.png")], check=False)


class Damage:
    """When the screen changed, as the X server tells it (its DAMAGE extension on the root
    window, in the server's milliseconds), read on a connection of its own."""

    SMALLEST = 300  # square pixels: a blinking text cursor is less

    def __init__(self, name):
        self.display = xdisplay.Display(name)
        root = self.display.screen().root
        self.display.damage_query_version()
        root.damage_create(damage.DamageReportRawRectangles)
        # A property changed on this window stamps the server's time at that moment.
        self.clock = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
        self.atom = self.display.intern_atom("LEXARIUM_BENCH_CLOCK")
        self.display.sync()
        self.stamps, self.changes = [], []
        self.notify = self.display.extension_event.DamageNotify
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                event = self.display.next_event()
            except xerror.ConnectionClosedError:
                return  # the server has gone at the end of the run
            if event.type == X.PropertyNotify:
                self.stamps.append(event.time)
            elif event.type == self.notify and event.area.width * event.area.height >= self.SMALLEST:
                self.changes.append(event.timestamp)

    def stamp_then(self, screen, key):
        """Stamps the time and presses `key` right after, on the same connection; the
        moment on this side."""
        window = screen.display.create_resource_object("window", self.clock.id)
        window.change_property(self.atom, self.atom, 8, b"1")
        screen.press(key)
        return time.perf_counter()

    def last_change(self, since, until):
        """Seconds from the last stamp to the last change of the screen in (since, until],
        seconds after it (this side's time, counted from the stamp)."""
        begun = self.stamps[-1]
        changes = [at for at in self.changes if since < (at - begun) / 1000 <= until]
        return (changes[-1] - begun) / 1000 if changes else None


def search(screen, clock, env, reader, word, picture):
    """Seconds from Return until the results are shown. The screens taken every 20 ms tell
    between which two the results settled; the last change the server reports between them
    is when. (A program that draws its windows through OpenGL repaints them whole for each
    blink of its text cursor, so the last change of all is no answer.)"""
    for key in reader["to search"]:
        subprocess.run(["xdotool", "key", key], env=env, check=True)
    subprocess.run(["xdotool", "key", "--repeat", "16", "BackSpace"], env=env, check=True)
    subprocess.run(["xdotool", "type", "--delay", "30", word], env=dict(env, LC_ALL="C.UTF-8"), check=True)
    time.sleep(1.5)
    frames = [(0.0, tiles(screen.take()))]
    begun = clock.stamp_then(screen, "Return")
    pixels = None
    while time.perf_counter() - begun < 3.0:
        at = time.perf_counter() - begun
        pixels = screen.take()
        frames.append((at, tiles(pixels)))
        time.sleep(0.013)
    time.sleep(0.2)  # the server's last reports
    if differing(frames[0][1], frames[-1][1]) < 0.01:
        raise SystemExit(f"bench/desktop_peers.py: the screen did not change after a search for «{word}»")
    screen.save(pixels, picture)
    settled_at = settled(frames)
    before = max(at for at, _ in frames if at < settled_at)
    later = [at for at, _ in frames if at > settled_at]
    after = later[0] if later else settled_at + 0.02
    shown = clock.last_change(before, after)
    return shown if shown is not None else settled_at


def start(screen, clock, display, reader, work, name, keep):
    home = tempfile.mkdtemp(prefix="lexarium-peer-")
    env = environment(display, home)
    begun = time.perf_counter()
    process = subprocess.Popen(reader["command"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    frames, kept, peak, count = [], [], 0, 1
    tick = begun
    while time.perf_counter() - begun < SECONDS:
        at = time.perf_counter() - begun
        pixels = screen.take()
        frame = tiles(pixels)
        if keep and at < KEPT_SECONDS and (not frames or frame != frames[-1][1]):
            kept.append((at, pixels))
        frames.append((at, frame))
        pids = tree(process.pid)
        count = max(count, len(pids))
        peak = max(peak, memory(pids, "VmRSS"))
        tick += STEP
        time.sleep(max(0.0, tick - time.perf_counter()))
    pids = tree(process.pid)
    pss = memory(pids, "Pss")
    painted = settled(frames)
    if keep:
        keep_start(screen, kept, painted, work, name)
    found = [search(screen, clock, env, reader, word, os.path.join(work, f"{name}-search.png")) for word in QUERIES]
    os.killpg(process.pid, 9)
    process.wait()
    shutil.rmtree(home, ignore_errors=True)
    return painted, peak, pss, count, found


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    source, library, work = (os.path.abspath(a) for a in sys.argv[1:4])
    program = sys.argv[4] if len(sys.argv) > 4 else os.path.join(HERE, "..", "build", "bin", "lexarium")
    for tool in ("kiwix-desktop", "zimwriterfs", "xdotool", "montage", "Xvfb", "openbox"):
        if not shutil.which(tool):
            raise SystemExit(f"bench/desktop_peers.py: {tool} is missing (scripts/install-deps --bench)")
    if xdisplay is None:
        raise SystemExit("bench/desktop_peers.py: python3-xlib is missing (scripts/install-deps --bench)")
    os.makedirs(work, exist_ok=True)
    readers = {"Lexarium": {"command": [program, library], "to search": []},
               "Kiwix desktop": {"command": ["kiwix-desktop", make_zim(source, work)], "to search": ["ctrl+l"]},
               "Qt Assistant": {"command": [ASSISTANT, "-collectionFile", make_help(source, work)],
                                "to search": ["alt+s"]}}
    # READERS=lexarium,kiwix,qt: only those (a quick look at one reader's start).
    only = os.environ.get("READERS")
    if only:
        readers = {name: r for name, r in readers.items() if name.split()[0].lower() in only.split(",")}
    display = ":71"
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                              stderr=subprocess.DEVNULL)
    time.sleep(1)
    manager = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=display), stderr=subprocess.DEVNULL)
    time.sleep(1)
    screen = Screen(display)
    clock = Damage(display)
    starts = int(os.environ.get("STARTS", "5"))
    results = {name: [] for name in readers}
    try:
        for round_ in range(starts):
            for name, reader in readers.items():
                short = name.split()[0].lower()
                results[name].append(start(screen, clock, display, reader, work, short, keep=round_ == 0))
    finally:
        manager.terminate()
        server.terminate()
    print(f"median of {starts} starts | painted | peak memory of the tree (RSS sum) | PSS at 10 s | processes | "
          f"search ({', '.join(QUERIES)} in turn): Return → results shown, all | the first")
    medians = {}
    for name, runs in results.items():
        medians[name] = [statistics.median(r[i] for r in runs) for i in range(4)]
        medians[name].append(statistics.median(found for r in runs for found in r[4]))
        medians[name].append(statistics.median(r[4][0] for r in runs))
        painted, peak, pss, count, found, first = medians[name]
        print(f"{name}: {painted:.2f} s | {peak / 2**20:.0f} MB | {pss / 2**20:.0f} MB | {count:.0f} | "
              f"{found * 1000:.0f} ms | {first * 1000:.0f} ms")
    if "Lexarium" not in medians:
        return
    ours = medians["Lexarium"]
    for peer in (p for p in ("Kiwix desktop", "Qt Assistant") if p in medians):
        theirs = medians[peer]
        print(f"Lexarium / {peer}: painted {ours[0] / theirs[0]:.2f}, peak memory {ours[1] / theirs[1]:.2f}, "
              f"PSS {ours[2] / theirs[2]:.2f}, search {ours[4] / theirs[4]:.2f} (the first {ours[5] / theirs[5]:.2f})")


if __name__ == "__main__":
    main()
