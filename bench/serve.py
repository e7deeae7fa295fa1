#!/usr/bin/env python3
"""lexarium-serve measured on the loopback, bounded in count and time (about two minutes):

1. a search answered by the server against the same search by `lexarium-cli --json` (whole
   process), on each library named;
2. a library page from the server against the same file from nginx (a plain file server):
   `wrk`, 64 connections for 10 s each;
3. load: `wrk`, 64 connections for 30 s of mixed searches and page fetches on the first
   library: errors, latency percentiles, the server's memory in the first and the last 10 s;
4. bad clients: 200 connections sending a byte a second while a reader searches (the
   reader's time), a request with 100 MB of one header (the server's memory after it).

    bench/serve.py LIBRARY_DIR [LIBRARY_DIR ...]

Needs `wrk` and `nginx` (scripts/install-deps --bench)."""
import functools
import http.client
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.path.join(HERE, "..", "build", "bin")
CLI = os.path.join(BIN, "lexarium-cli")
SERVE = os.path.join(BIN, "lexarium-serve")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rss(pid, kind="VmRSS"):
    """Resident bytes of the process: all (VmRSS), or its own memory alone (RssAnon: not the
    library's index files it maps, which the kernel may drop and read again)."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(kind + ":"):
                return int(line.split()[1]) * 1024
    return 0


def words_of(library, count=2):
    """Words of the index with many documents each (the slow questions), in UTF-8."""
    best = []
    with open(os.path.join(library, "index", "Dict.txt"), "rb") as dict_file:
        for number, line in enumerate(dict_file):
            word, _, items = line.rstrip(b"\r\n").partition(b"=")
            text = word.decode("cp1251", "replace")
            if len(text) >= 4 and text.isalpha() and not text.isascii():
                best.append((items.count(b"|"), text))
            if number > 200000:
                break
    best.sort(reverse=True)
    return [w for _, w in best[:count]]


@functools.lru_cache(maxsize=None)
def questions(library):
    """The bench's questions of a library (its index read once)."""
    first, second = words_of(library)
    return [
        ("exact word", {"q": first.lower()}),
        ("fragment", {"q": first[:3].lower(), "type": "mask"}),
        ("logical", {"q": f"{first} & {second}".lower(), "type": "logical"}),
        ("title", {"q": first[:4].lower(), "scope": "title"}),
        ("snippets, 20 rows", {"q": first.lower(), "snippets": "1", "rows": "20"}),
    ]


def cli_arguments(library, parameters):
    arguments = [CLI, "search", "--library", library, "--json"]
    for name, option in (("scope", "--scope"), ("type", "--type"), ("rows", "--rows")):
        if name in parameters:
            arguments += [option, parameters[name]]
    if parameters.get("snippets") == "1":
        arguments.append("--snippets")
    return arguments + [parameters["q"]]


def timed(work, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


class Serving:
    def __init__(self, libraries):
        self.port = free_port()
        self.process = subprocess.Popen([SERVE, "--port", str(self.port)] + libraries, stdout=subprocess.PIPE,
                                        text=True)
        self.process.stdout.readline()

    def get(self, target):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        connection.request("GET", target)
        answer = connection.getresponse()
        body = answer.read()
        connection.close()
        return answer.status, body

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)


def searches(serving, libraries):
    print("1. a search: the server's answer against lexarium-cli --json, whole process (median of 5)")
    for number, library in enumerate(libraries):
        for name, parameters in questions(library):
            target = f"/api/v1/libraries/{number}/search?" + urllib.parse.urlencode(parameters)
            status, body = serving.get(target)
            cli = subprocess.run(cli_arguments(library, parameters), capture_output=True).stdout
            same = "same answer" if body == cli else "ANSWERS DIFFER"
            served = timed(lambda: serving.get(target), 5)
            alone = timed(lambda: subprocess.run(cli_arguments(library, parameters), capture_output=True), 5)
            print(f"   {os.path.basename(library)}, {name}: server {served * 1000:.1f} ms, "
                  f"lexarium-cli {alone * 1000:.1f} ms: {served / alone:.2f} x ({same}, {status})")


def wrk(url, seconds, script=None, connections=64):
    command = ["wrk", "-t2", f"-c{connections}", f"-d{seconds}s", "--latency", "--timeout", "10s"]
    if script:
        command += ["-s", script]
    out = subprocess.run(command + [url], capture_output=True, text=True, check=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    latency = dict(re.findall(r"^\s+(50|75|90|99)%\s+(\S+)", out, re.M))
    errors = re.search(r"Socket errors: (.*)", out)
    bad = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    requests = int(re.search(r"(\d+) requests in", out).group(1))
    return rate, latency, errors.group(1) if errors else "none", int(bad.group(1)) if bad else 0, requests


def static_files(serving, library):
    pages = []
    for root, _, files in os.walk(os.path.join(library, "docs")):
        pages += [os.path.relpath(os.path.join(root, f), library) for f in files if f.endswith((".htm", ".html"))]
        if len(pages) > 100:
            break
    # A page of the usual size: the median of the first found.
    pages.sort(key=lambda p: os.path.getsize(os.path.join(library, p)))
    page = pages[len(pages) // 2]
    size = os.path.getsize(os.path.join(library, page))
    with tempfile.TemporaryDirectory() as work:
        port = free_port()
        config = os.path.join(work, "nginx.conf")
        with open(config, "w") as out:
            out.write(f"""daemon off; worker_processes 2; pid {work}/nginx.pid; error_log {work}/error.log;
events {{ worker_connections 1024; }}
http {{ access_log off; sendfile on; default_type text/html;
  client_body_temp_path {work}; proxy_temp_path {work}; fastcgi_temp_path {work};
  uwsgi_temp_path {work}; scgi_temp_path {work};
  server {{ listen 127.0.0.1:{port}; root {os.path.abspath(library)}; }} }}
""")
        nginx = subprocess.Popen(["nginx", "-c", config, "-p", work], stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        try:
            quoted = urllib.parse.quote(page)
            ours = wrk(f"http://127.0.0.1:{serving.port}/libraries/0/files/{quoted}", 10)
            floor = wrk(f"http://127.0.0.1:{port}/{quoted}", 10)
        finally:
            nginx.terminate()
            nginx.wait(timeout=10)
    print(f"2. a library page ({size} bytes), 64 connections for 10 s: server {ours[0]:.0f} requests/s, "
          f"nginx {floor[0]:.0f}/s: {floor[0] / ours[0]:.2f} x the floor's time a page; "
          f"99% within {ours[1].get('99')} (nginx {floor[1].get('99')})")


def load(serving, library):
    mix = [f"/api/v1/libraries/0/search?" + urllib.parse.urlencode(p) for _, p in questions(library)]
    mix += ["/libraries/0/?" + urllib.parse.urlencode(questions(library)[0][1]),
            "/api/v1/libraries/0/lookup?q=" + urllib.parse.quote(questions(library)[0][1]["q"][:2]),
            "/libraries/0/catalog", "/api/v1/libraries/0/catalog?node=1"]
    status, body = serving.get("/api/v1/libraries/0/catalog?node=0")
    paths = re.findall(rb'"path": "([^"]+)"', body)[:4]
    status, body = serving.get("/api/v1/libraries/0/catalog?node=1")
    paths += re.findall(rb'"path": "([^"]+)"', body)[:8]
    for path in paths:
        mix.append("/libraries/0/files/" + urllib.parse.quote(path.decode().replace("\\\\", "/")))
    with tempfile.NamedTemporaryFile("w", suffix=".lua", delete=False) as script:
        script.write("local paths = {" + ",".join(f'"{p}"' for p in mix) + "}\n"
                     "local n = 0\nrequest = function()\n  n = n + 1\n"
                     "  return wrk.format(\"GET\", paths[(n % #paths) + 1])\nend\n")
    samples = []
    done = threading.Event()

    def watch():
        while not done.wait(1.0):
            samples.append((rss(serving.process.pid, "RssAnon"), rss(serving.process.pid)))

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        rate, latency, errors, bad, requests = wrk(f"http://127.0.0.1:{serving.port}", 30, script.name)
    finally:
        done.set()
        watcher.join()
        os.unlink(script.name)
    first, last = [a for a, _ in samples[:10]], [a for a, _ in samples[-10:]]
    print(f"3. load, 64 connections for 30 s of {len(mix)} searches and pages in turn: {requests} answers, "
          f"{rate:.0f}/s; socket errors {errors}, non-2xx/3xx {bad}; latency 50% {latency.get('50')}, "
          f"90% {latency.get('90')}, 99% {latency.get('99')}; the server's own memory first 10 s "
          f"{statistics.mean(first) / 2**20:.1f} MiB, last 10 s {statistics.mean(last) / 2**20:.1f} MiB "
          f"(all resident, with the index files mapped: peak {max(r for _, r in samples) / 2**20:.0f} MiB)")


def bad_clients(serving, library):
    slow = []
    for _ in range(200):
        s = socket.create_connection(("127.0.0.1", serving.port))
        s.sendall(b"GET /api")
        slow.append(s)
    stop = threading.Event()

    def drip():
        while not stop.wait(1.0):
            for s in slow:
                try:
                    s.sendall(b"/")
                except OSError:
                    pass

    dripping = threading.Thread(target=drip)
    dripping.start()
    target = "/api/v1/libraries/0/search?" + urllib.parse.urlencode(questions(library)[0][1])
    time.sleep(2)
    reader = timed(lambda: serving.get(target), 5)
    stop.set()
    dripping.join()
    for s in slow:
        s.close()
    quiet = timed(lambda: serving.get(target), 5)
    print(f"4. 200 clients sending a byte a second: a reader's search {reader * 1000:.1f} ms "
          f"(alone {quiet * 1000:.1f} ms)")
    before = rss(serving.process.pid)
    s = socket.create_connection(("127.0.0.1", serving.port))
    s.settimeout(10)
    s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: ")
    sent = 0
    try:
        while sent < 100 << 20:
            s.sendall(b"a" * 65536)
            sent += 65536
    except OSError:
        pass
    try:
        status = s.recv(64).split(b"\r\n")[0].decode()
    except OSError:
        status = "no answer"
    s.close()
    after = rss(serving.process.pid)
    print(f"   100 MB of one header: the server took {sent / 2**20:.1f} MiB of it and answered "
          f"{status!r}; its memory {before / 2**20:.0f} MiB before, {after / 2**20:.0f} MiB after")


def main():
    libraries = [os.path.abspath(a) for a in sys.argv[1:]]
    if not libraries:
        raise SystemExit(__doc__)
    for tool in ("wrk", "nginx"):
        if not shutil.which(tool) and not os.path.exists(f"/usr/sbin/{tool}"):
            raise SystemExit(f"bench/serve.py: {tool} is missing (scripts/install-deps --bench)")
    serving = Serving(libraries)
    try:
        searches(serving, libraries)
        static_files(serving, libraries[0])
        load(serving, libraries[0])
        bad_clients(serving, libraries[0])
    finally:
        serving.stop()


if __name__ == "__main__":
    main()
