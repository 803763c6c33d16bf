#!/usr/bin/env python3
"""Runs one chat automation script of vellor against a real ngircd on loopback.

    harness.py VELLOR RESOURCES SCRIPT WORKDIR --peer-nick NICK [--greet TEXT] [--expect TEXT]
               [--restart-on TEXT | --stop-on TEXT [--down-for SECONDS]] [--ads KIND] [--seed N]
               [--modes MODES] [--kick-on TEXT [--kick-reason TEXT]] [--expect-joins N]
               [--mention-on TEXT] [--then SCRIPT] [--window] [--tls NAME]

It starts ngircd on a free 127.0.0.1 port with a configuration written to WORKDIR, joins
the channel of the shipped settings with a raw-socket client (NICK), copies RESOURCES to
WORKDIR with chatHostPort pointing at that port (the shipped files stay as they are), and
runs `vellor --headless` with SCRIPT on a fresh data directory. Whenever another user
joins the channel the client says "--greet #N" there (N counts the greetings), and so it
does on getting back into the channel after a restart when others are there. When someone
else says --restart-on in the channel, the server is stopped and started again on the same
port and the client gets back into the channel; --stop-on does the same but keeps the
server down for --down-for seconds (5 unless given) before starting it again. Either
happens once a run. When someone says --mention-on, the client answers REPLY_DELAY_S seconds
later with a line naming them ("NICK: you called?"). With --then, vellor runs a second time
on the same data directory with that script once the first run has passed (a restart of the
program; the client stays in the channel and greets it again). --ads is handed to vellor
(for example --ads none, to work on a script without the simulated ads), and so is --seed, which decides which simulated ads load:
without it the harness draws one and prints it, so that a failing run can be repeated.
The client is the channel's operator (it joins first): --modes sets those channel modes once
it is in (for example +i, so that nobody else gets in); --kick-on kicks whoever says that
text in the channel, each time, with --kick-reason. With --window, vellor runs in a window under Xvfb instead, its script's `where` cues
acted on with real mouse and keys by the window tests' harness (tests/e2e-window/harness.py
tells the cues; --then, --ads and --seed are not taken with it). The run passes when vellor
exits with 0, with --expect (which may be given more than once) the client received those
channel messages from someone else, and with --expect-joins it saw exactly that many joins
of others.

With --tls, the server also takes TLS on a second port, with a certificate for the host name
NAME signed by a certificate authority the harness makes (certtool); vellor's chat is set to
TLS on that port at "localhost" and trusts that authority (--chat-tls-ca), while the client
stays on the plain port. NAME other than localhost makes a certificate vellor must refuse.

Exit status: 0 pass, 1 fail, 77 skip (no ngircd; with --window no Xvfb or xdotool). Every
wait is bounded in real time.
"""
import argparse
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import threading
import time

NGIRCD = shutil.which("ngircd") or "/usr/sbin/ngircd"
CERTTOOL = shutil.which("certtool") or "/usr/bin/certtool"
SKIP = 77
VELLOR_TIMEOUT_S = 240
MAX_DOWN_S = 60
REPLY_DELAY_S = 2.0


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, timeout_s=10.0):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def make_certificates(work, dns_name):
    """A test authority (ca.pem) and a server certificate for dns_name (server.pem, server.key)."""
    def run(*args):
        subprocess.run([CERTTOOL, *args], cwd=work, check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(work, "ca.tmpl"), "w") as f:
        f.write('cn = "Vellor e2e CA"\nca\ncert_signing_key\nexpiration_days = 2\n')
    with open(os.path.join(work, "server.tmpl"), "w") as f:
        f.write(f'cn = "{dns_name}"\ndns_name = "{dns_name}"\ntls_www_server\nencryption_key\nsigning_key\n'
                'expiration_days = 2\n')
    run("--generate-privkey", "--key-type=ecdsa", "--outfile", "ca.key")
    run("--generate-self-signed", "--load-privkey", "ca.key", "--template", "ca.tmpl", "--outfile", "ca.pem")
    run("--generate-privkey", "--key-type=ecdsa", "--outfile", "server.key")
    run("--generate-certificate", "--load-privkey", "server.key", "--load-ca-certificate", "ca.pem",
        "--load-ca-privkey", "ca.key", "--template", "server.tmpl", "--outfile", "server.pem")
    return os.path.join(work, "ca.pem")


def write_ngircd_config(path, port, tls_port=None):
    with open(path, "w") as f:
        f.write(f"""[Global]
Name = irc.e2e.local
Info = Vellor chat e2e server
AdminInfo1 = e2e
AdminEMail = e2e@localhost
Listen = 127.0.0.1
Ports = {port}
MotdPhrase = e2e server
ServerUID = {os.getuid()}
ServerGID = {os.getgid()}
[Limits]
PingTimeout = 30
[Options]
PAM = no
DNS = no
Ident = no
""")
        if tls_port:
            folder = os.path.dirname(path)
            f.write(f"[SSL]\nCertFile = {folder}/server.pem\nKeyFile = {folder}/server.key\nPorts = {tls_port}\n")


def copy_resources(source, target, port, tls=False):
    shutil.copytree(source, target)
    settings = os.path.join(target, "AppSettings.yaml")
    with open(settings) as f:
        text = f.read()
    text, count = re.subn(r"(?m)^chatHostPort:\s*\d+", f"chatHostPort: {port}", text)
    if count != 1:
        raise RuntimeError(f"{settings}: expected one chatHostPort line, found {count}")
    if tls:
        # The certificate names a host, not an address.
        text, count = re.subn(r"(?m)^chatHostName:.*$", "chatHostName: localhost", text)
        if count != 1:
            raise RuntimeError(f"{settings}: expected one chatHostName line, found {count}")
        text = re.sub(r"(?m)^chatIsEnableTls:.*\n", "", text) + "\nchatIsEnableTls: true\n"
    with open(settings, "w") as f:
        f.write(text)
    channel = re.search(r"(?m)^chatChannelName:\s*(\S+)", text)
    if not channel:
        raise RuntimeError(f"{settings}: no chatChannelName")
    return channel.group(1).strip("\"'")


class Peer:
    """A second user in the channel: answers PING, greets newcomers, keeps what it heard."""

    def __init__(self, port, nick, channel, greet, restart_on=None, restart=None, modes=None, kick_on=None,
                 kick_reason="", mention_on=None):
        self.port, self.nick, self.channel, self.greet = port, nick, "#" + channel, greet
        self.restart_on, self.restart = restart_on, restart
        self.modes, self.kick_on, self.kick_reason = modes, kick_on, kick_reason
        self.mention_on = mention_on
        self.reply = None    # (when, nick): a line naming nick is due then
        self.restarts = 0
        self.greetings = 0
        self.heard = []      # (nick, text) of channel messages from others
        self.joined = []     # nicks that joined after us
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.thread = None
        self.connect()

    def connect(self):
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        self.sock.settimeout(0.2)
        self.buffer = b""

    def send(self, line):
        self.sock.sendall((line + "\r\n").encode())

    def lines(self):
        try:
            data = self.sock.recv(4096)
        except socket.timeout:
            return []
        if not data:
            raise ConnectionError("server closed the peer's connection")
        self.buffer += data
        *done, self.buffer = self.buffer.split(b"\r\n")
        return [l.decode(errors="replace") for l in done]

    def register(self, timeout_s=10.0):
        self.send(f"NICK {self.nick}")
        self.send(f"USER {self.nick} 0 * :e2e peer")
        deadline = time.monotonic() + timeout_s
        joined = False
        while time.monotonic() < deadline:
            for line in self.lines():
                self.handle(line)
                parts = line.split(" ")
                if len(parts) > 1 and parts[1] == "001":
                    self.send(f"JOIN {self.channel}")
                if len(parts) > 1 and parts[1] == "366":
                    joined = True
            if joined:
                if self.modes:
                    self.send(f"MODE {self.channel} {self.modes}")
                return
        raise TimeoutError("the peer did not get into the channel")

    def handle(self, line):
        if line.startswith("PING"):
            self.send("PONG" + line[4:])
            return
        # Back on a restarted server: greet whoever got into the channel before us.
        names = re.match(r"^:\S+\s+353\s+\S+\s+\S+\s+(\S+)\s+:(.*)$", line)
        if names and self.restarts and names.group(1).lower() == self.channel.lower():
            others = [n.lstrip("@+") for n in names.group(2).split() if n.lstrip("@+") != self.nick]
            if others:
                self.say_greeting()
            return
        m = re.match(r"^:([^!\s]+)\S*\s+(JOIN|PRIVMSG)\s+:?(\S+)(?:\s+:(.*))?$", line)
        if not m or m.group(1) == self.nick or m.group(3).lower() != self.channel.lower():
            return
        with self.lock:
            if m.group(2) == "JOIN":
                self.joined.append(m.group(1))
                self.say_greeting()
            else:
                self.heard.append((m.group(1), m.group(4) or ""))
                if self.kick_on is not None and (m.group(4) or "") == self.kick_on:
                    self.send(f"KICK {self.channel} {m.group(1)} :{self.kick_reason}")
                if self.mention_on and (m.group(4) or "") == self.mention_on:
                    self.reply = (time.monotonic() + REPLY_DELAY_S, m.group(1))

    def say_greeting(self):
        if self.greet:
            self.greetings += 1
            self.send(f"PRIVMSG {self.channel} :{self.greet} #{self.greetings}")

    def run(self):
        try:
            while not self.stop.is_set():
                for line in self.lines():
                    self.handle(line)
                with self.lock:
                    due = self.reply if self.reply and time.monotonic() >= self.reply[0] else None
                    if due:
                        self.reply = None
                if due:
                    self.send(f"PRIVMSG {self.channel} :{due[1]}: you called?")
                if self.restart_on and self.restarts == 0 and self.restart_on in [t for _, t in self.heard]:
                    self.restarts += 1
                    self.sock.close()
                    self.restart()
                    self.connect()
                    self.register()
        except (OSError, TimeoutError) as e:
            print(f"peer: {e}", file=sys.stderr)

    def start(self):
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def close(self):
        self.stop.set()
        if self.thread:
            self.thread.join(timeout=5)
        try:
            self.send("QUIT :done")
        except OSError:
            pass
        self.sock.close()


def run_vellor(cmd, work, what):
    """The exit status of a headless run; none (said why) when it did not end in time."""
    try:
        return subprocess.run(cmd, cwd=work, timeout=VELLOR_TIMEOUT_S).returncode
    except subprocess.TimeoutExpired:
        print(f"{what} did not end within {VELLOR_TIMEOUT_S} s", file=sys.stderr)
        return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vellor")
    ap.add_argument("resources")
    ap.add_argument("script")
    ap.add_argument("workdir")
    ap.add_argument("--peer-nick", required=True)
    ap.add_argument("--greet", default="")
    ap.add_argument("--expect", action="append", default=[])
    trigger = ap.add_mutually_exclusive_group()
    trigger.add_argument("--restart-on", default=None)
    trigger.add_argument("--stop-on", default=None)
    ap.add_argument("--down-for", type=float, default=5.0)
    ap.add_argument("--mention-on", default=None)
    ap.add_argument("--then", default=None)
    ap.add_argument("--ads", default=None)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--modes", default=None)
    ap.add_argument("--kick-on", default=None)
    ap.add_argument("--kick-reason", default="")
    ap.add_argument("--expect-joins", type=int, default=None)
    ap.add_argument("--window", action="store_true")
    ap.add_argument("--tls", default=None, metavar="NAME")
    args = ap.parse_args()
    if args.window and (args.then or args.ads or args.seed is not None):
        ap.error("--window runs one script in a window: no --then, --ads or --seed")
    if args.window and args.tls:
        ap.error("--tls runs headless only")
    if not 0 <= args.down_for <= MAX_DOWN_S:
        ap.error(f"--down-for: 0 to {MAX_DOWN_S} seconds")
    if args.seed is not None and not 0 <= args.seed < 2**64:
        ap.error("--seed: a whole number from 0 to 2^64 - 1")
    restart_on = args.restart_on or args.stop_on
    down_for = args.down_for if args.stop_on else 0.0

    if not os.access(NGIRCD, os.X_OK):
        print("ngircd is not installed: skipped", file=sys.stderr)
        return SKIP
    if args.tls and not os.access(CERTTOOL, os.X_OK):
        print("certtool is not installed: skipped", file=sys.stderr)
        return SKIP
    window_harness = None
    if args.window:
        for tool in ("Xvfb", "xdotool"):
            if not shutil.which(tool):
                print(f"{tool} is not installed: skipped", file=sys.stderr)
                return SKIP
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e-window"))
        import harness as window_harness

    work = os.path.abspath(args.workdir)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    port = free_port()
    tls_port = free_port() if args.tls else None
    ca_file = make_certificates(work, args.tls) if args.tls else None
    conf = os.path.join(work, "ngircd.conf")
    write_ngircd_config(conf, port, tls_port)
    channel = copy_resources(args.resources, os.path.join(work, "resources"), tls_port or port, bool(args.tls))

    server_log = open(os.path.join(work, "ngircd.log"), "w")
    servers = []
    # The peer's thread restarts the server; once the run is ending, it starts none.
    servers_lock = threading.Lock()
    finishing = threading.Event()

    def start_server():
        servers.append(subprocess.Popen([NGIRCD, "-n", "-f", conf], stdout=server_log, stderr=subprocess.STDOUT))
        for listening in (port, tls_port) if tls_port else (port,):
            if not wait_for_port(listening):
                raise TimeoutError(f"ngircd did not listen on port {listening} (see {server_log.name})")

    def restart_server():
        with servers_lock:
            stop_server(servers[-1])
        if down_for:
            print(f"harness: the server is down for {down_for:g} s", file=sys.stderr)
        if finishing.wait(down_for):
            return
        with servers_lock:
            if not finishing.is_set():
                start_server()

    peer = None
    try:
        start_server()
        peer = Peer(port, args.peer_nick, channel, args.greet, restart_on, restart_server, args.modes, args.kick_on,
                    args.kick_reason, args.mention_on)
        peer.register()
        peer.start()

        if window_harness:
            # It fails the run by exiting; the servers still go (finally, below).
            window_harness.run_vellor(args.vellor, os.path.join(work, "resources"), os.path.abspath(args.script), work)
            rc = 0
        else:
            cmd = [args.vellor, "--headless", "--resources", os.path.join(work, "resources"),
                   "--data-dir", os.path.join(work, "data"), "--script", os.path.abspath(args.script)]
            if args.ads is not None:
                cmd += ["--ads", args.ads]
            if ca_file:
                cmd += ["--chat-tls-ca", ca_file]
            # A fresh seed every run keeps trying other ad outcomes; printed, a failing run can
            # be replayed with the same ones.
            seed = args.seed if args.seed is not None else random.getrandbits(32)
            print(f"harness: vellor runs with --seed {seed}", file=sys.stderr)
            cmd += ["--seed", str(seed)]
            rc = run_vellor(cmd, work, "vellor")
            if rc is None:
                return 1
        failed = rc != 0
        if failed:
            print(f"vellor exited with {rc}", file=sys.stderr)
        elif args.then:
            # The program again, on what the first run stored.
            cmd[cmd.index("--script") + 1] = os.path.abspath(args.then)
            rc = run_vellor(cmd, work, "vellor's second run")
            if rc is None:
                return 1
            failed = rc != 0
            if failed:
                print(f"vellor's second run exited with {rc}", file=sys.stderr)
        finishing.set()  # a server still down stays down
        peer.close()
        with peer.lock:
            heard, joined, peer_restarts = list(peer.heard), list(peer.joined), peer.restarts
        peer = None
        if args.expect_joins is not None:
            if len(joined) != args.expect_joins:
                print(f"the peer saw {len(joined)} joins ({joined!r}), not {args.expect_joins}", file=sys.stderr)
                failed = True
        elif not joined:
            print("nobody joined the channel", file=sys.stderr)
            failed = True
        if restart_on and peer_restarts == 0:
            print(f"nobody said {restart_on!r}: the server was not restarted", file=sys.stderr)
            failed = True
        for expected in args.expect:
            if expected not in [text for _, text in heard]:
                print(f"the peer did not receive {expected!r}; it heard {heard!r}", file=sys.stderr)
                failed = True
        return 1 if failed else 0
    except TimeoutError as e:
        print(e, file=sys.stderr)
        return 1
    finally:
        finishing.set()
        if peer:
            peer.close()
        with servers_lock:
            for server in servers:
                stop_server(server)
        server_log.close()


def stop_server(server):
    if server.poll() is not None:
        return
    server.terminate()
    try:
        server.wait(timeout=5)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait(timeout=5)


if __name__ == "__main__":
    sys.exit(main())
