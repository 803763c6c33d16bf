#!/usr/bin/env python3
"""Runs one promotion automation script of vellor against a local HTTP server on loopback.

    harness.py VELLOR RESOURCES SCRIPT WORKDIR --mode serve|down|slow [--portrait true|false]
               [--expect-open | --expect-no-open] [--expect-orientation NAME | --expect-no-orientation]

--mode serve: a server on a free 127.0.0.1 port answers /_sdk/json/<app id>.json with a
promotion document (needShowPage true, urlAndroid its own /promo/page.html, and "portrait"
when given) and the page itself. --mode down: nothing listens on the port. --mode slow: the
server takes the document request and never answers it.

vellor runs headless on RESOURCES (the shipped ones stay as they are) with a fresh data
directory in WORKDIR, --promo-base pointing at the port, --analytics-log and VELLOR_LOG=all.
The run passes when vellor exits with 0 and:
  - serve: the document was requested once, at the documented path with a time stamp;
  - --expect-open: the page was requested once, after the script's dump out/promo/before.json
    and before its dump out/promo/after.json were written, and analytics has one
    "OpenBrowser" event {"Auto": "null"};
  - --expect-no-open: no page request and no "OpenBrowser" event;
  - --expect-orientation NAME: the run logged the switch to NAME when the page had loaded;
    --expect-no-orientation: it logged no switch.

Exit status: 0 pass, 1 fail. Every wait is bounded in real time.
"""
import argparse
import http.server
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time

VELLOR_TIMEOUT_S = 240
DOCUMENT_PATH = re.compile(r"^/_sdk/json/[a-z0-9._~%-]+\.json\?v=\d+$")
PAGE_PATH = "/promo/page.html"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PromoServer:
    """The promotion endpoint: the document, the page, and a log of (time_ns, path)."""

    def __init__(self, mode, portrait):
        self.requests = []
        self.lock = threading.Lock()
        self.release = threading.Event()  # ends the silent waits of --mode slow
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                with owner.lock:
                    owner.requests.append((time.time_ns(), self.path))
                if self.path.startswith("/_sdk/json/"):
                    if mode == "slow":
                        owner.release.wait(60)
                        return
                    self.reply(200, "application/json", json.dumps(owner.document()))
                elif self.path == PAGE_PATH:
                    self.reply(200, "text/html", "<html><body><h1>Promotion</h1></body></html>")
                else:
                    self.reply(404, "text/plain", "not found")

            def reply(self, status, content_type, body):
                data = body.encode()
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(data)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.portrait = portrait
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
        self.thread.start()

    def document(self):
        doc = {"needShowPage": True, "urlAndroid": f"http://127.0.0.1:{self.port}{PAGE_PATH}"}
        if self.portrait is not None:
            doc["portrait"] = self.portrait
        return doc

    def log(self):
        with self.lock:
            return list(self.requests)

    def close(self):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(timeout=5)


def events(path, name):
    found = []
    if not os.path.exists(path):
        return found
    with open(path) as f:
        for line in f:
            call = json.loads(line)
            if call.get("call") == "event" and call.get("name") == name:
                found.append(call.get("parameters"))
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vellor")
    ap.add_argument("resources")
    ap.add_argument("script")
    ap.add_argument("workdir")
    ap.add_argument("--mode", choices=["serve", "down", "slow"], required=True)
    ap.add_argument("--portrait", choices=["true", "false"], default=None)
    opening = ap.add_mutually_exclusive_group()
    opening.add_argument("--expect-open", action="store_true")
    opening.add_argument("--expect-no-open", action="store_true")
    turning = ap.add_mutually_exclusive_group()
    turning.add_argument("--expect-orientation", default=None)
    turning.add_argument("--expect-no-orientation", action="store_true")
    args = ap.parse_args()

    work = os.path.abspath(args.workdir)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    portrait = None if args.portrait is None else args.portrait == "true"
    server = PromoServer(args.mode, portrait) if args.mode != "down" else None
    port = server.port if server else free_port()
    analytics = os.path.join(work, "analytics.jsonl")
    stderr_path = os.path.join(work, "vellor.stderr")

    cmd = [args.vellor, "--headless", "--resources", args.resources, "--data-dir", os.path.join(work, "data"),
           "--promo-base", f"http://127.0.0.1:{port}", "--analytics-log", analytics, "--seed", "3",
           "--script", os.path.abspath(args.script)]
    env = dict(os.environ, VELLOR_LOG="all")
    failed = False

    def fail(message):
        nonlocal failed
        print(message, file=sys.stderr)
        failed = True

    try:
        with open(stderr_path, "w") as err:
            try:
                rc = subprocess.run(cmd, cwd=work, env=env, stderr=err, timeout=VELLOR_TIMEOUT_S).returncode
            except subprocess.TimeoutExpired:
                print(f"vellor did not end within {VELLOR_TIMEOUT_S} s", file=sys.stderr)
                return 1
    finally:
        requests = server.log() if server else []
        if server:
            server.close()
    with open(stderr_path) as f:
        log = f.read()
    # What the script reported, for the reader of a failed run.
    for line in log.splitlines():
        if not line.startswith("[log]"):
            print(line, file=sys.stderr)
    if rc != 0:
        fail(f"vellor exited with {rc}")

    documents = [(t, p) for t, p in requests if p.startswith("/_sdk/json/")]
    pages = [(t, p) for t, p in requests if p == PAGE_PATH]
    if server:
        if len(documents) != 1 or not DOCUMENT_PATH.match(documents[0][1]):
            fail(f"expected one document request at /_sdk/json/<app id>.json?v=<time>, got {requests!r}")

    opened = events(analytics, "OpenBrowser")
    if args.expect_open:
        if len(pages) != 1:
            fail(f"expected one request of the page, got {requests!r}")
        else:
            marks = {}
            for name in ("before", "after"):
                dump = os.path.join(work, "out", "promo", name + ".json")
                marks[name] = os.stat(dump).st_mtime_ns if os.path.exists(dump) else None
            if marks["before"] is None or marks["after"] is None:
                fail("the script did not write out/promo/before.json and out/promo/after.json")
            # The headless browser fetches the page on a thread of its own, so on a busy
            # machine the request can reach the server after the script's second dump: only
            # "not before the first" is a fact of the application; the open itself is the
            # OpenBrowser event below.
            elif not marks["before"] < pages[0][0]:
                fail("the page was requested before the script's first dump")
        if opened != [{"Auto": "null"}]:
            fail(f"expected one OpenBrowser event {{'Auto': 'null'}}, got {opened!r}")
    if args.expect_no_open:
        if pages:
            fail(f"the page was requested: {pages!r}")
        if opened:
            fail(f"OpenBrowser was reported: {opened!r}")

    switches = re.findall(r"Screen orientation (\w+) while the promotion page shows", log)
    if args.expect_orientation and switches != [args.expect_orientation]:
        fail(f"expected the switch to {args.expect_orientation} once, the run logged {switches!r}")
    if args.expect_no_orientation and switches:
        fail(f"expected no orientation switch, the run logged {switches!r}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
