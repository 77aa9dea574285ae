#!/usr/bin/env python3
"""Login and registration figures of the portal emulator under load.

Starts the emulator (a Release build: build-rel/bin/portal-emulator unless
given) on a free loopback port with a temporary data folder and the seed
data, once per scenario, and prints what each scenario measured:

  registrations-at-once  250 registrations sent at once (from one address,
                         then from 250 addresses), then the demo member's
                         right login from a new address: how long it takes,
                         and how many registrations were stored or refused.
  registration-stream    registrations sent back to back for a while (one
                         address, then many), then a write of the demo
                         member who logged in before: does its session
                         still write?
  registration-flood     256 connections registering without pause while a
                         normal reader reads: the share of its reads
                         answered, and connections turned away.
  office                 50 members behind one address logging in again and
                         again: right-password logins accepted, refused as
                         wrong, refused as busy; and 50 at the same moment:
                         how long until all are in.

Loopback traffic only; every scenario is bounded in count and time.
Usage: login-figures.py [EMULATOR] [SCENARIO...]
"""
import os, socket, subprocess, sys, tempfile, threading, time, urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulatorprobe import enc, start_emulator

ARGS = [a for a in sys.argv[1:]]
EXE = ARGS.pop(0) if ARGS and os.path.sep in ARGS[0] else "build-rel/bin/portal-emulator"
CHOSEN = set(ARGS)


def query(params):
    return "&".join(f"{k}={enc(v)}" for k, v in params)


class Reply:
    def __init__(self, raw):
        self.raw = raw
        head, _, body = raw.partition(b"\r\n\r\n")
        self.head = head
        self.body = body
        self.status = int(head[9:12]) if len(head) >= 12 else 0

    def cell(self, n=0):
        b = self.body
        i = b.find(b"start_pos")
        if i < 0: return None
        cells = []
        for part in b[i:].split(b"<td")[1:]:
            cells.append(part[part.find(b">") + 1:part.find(b"</td")].decode("gbk", "replace"))
        return cells[n] if n < len(cells) else None

    def busy(self):
        return b"\r\nX-Portal-Login: busy" in self.head

    def expired(self):
        return b"\r\nX-Portal-Login: expired" in self.head

    def cookie(self):
        for line in self.head.split(b"\r\n"):
            if line.lower().startswith(b"set-cookie: portalsession="):
                return line[12:].split(b";")[0].decode()
        return None


def exchange(port, path, source="127.0.0.1", cookie=None, timeout=120):
    """One GET on a connection of its own; a Reply, or None when the
    connection was turned away or timed out."""
    s = socket.socket()
    s.settimeout(timeout)
    try:
        s.bind((source, 0))
        s.connect(("127.0.0.1", port))
        req = f"GET /{path} HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
        if cookie: req += f"Cookie: {cookie}\r\n"
        s.sendall((req + "\r\n").encode())
        data = b""
        while True:
            b = s.recv(65536)
            if not b: break
            data += b
        return Reply(data) if data else None
    except OSError:
        return None
    finally:
        s.close()


def login_path(number, password):
    return "_vti_login/_vti_login2.asp?" + query(
        [("USER_NO", number), ("USER_PASS", password), ("SOFT_VER", "3.0")])


def registration_path(n):
    return "_vti_login/_vti_add_login.asp?" + query(
        [("stable", "qyxx"), ("stid", "id=0"), ("USER_NAME", f"139{n:08d}"),
         ("USER_PASS", f"pw{n}"), ("QIYE", f"负载公司{n}")])


def goods_save_path():
    return "_vti_product/_vti_add.asp?" + query(
        [("stable", "ximu"), ("stother", "id=0 and qiye_id=1"), ("XIMU", "probe")])


READ_PATH = "_vti_login/_vti_detail_field_s.asp?" + query(
    [("STABLE", "SHEN"), ("STRDATA", "id,shen,")])


def address(i, base=1):
    return f"127.{base}.{(i >> 8) & 255}.{(i & 255) or 1}" if i else f"127.{base}.0.1"


class Emulator:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="login-figures-")
        self.log = os.path.join(self.dir, "requests.log")
        self.proc, self.port = start_emulator(EXE, self.dir, self.log)

    def turned_away(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return sum("too many connections" in line for line in f)

    def stop(self):
        self.proc.terminate(); self.proc.wait(10)


def in_threads(n, work):
    out = [None] * n
    def run(i): out[i] = work(i)
    ts = [threading.Thread(target=run, args=(i,)) for i in range(n)]
    for t in ts: t.start()
    for t in ts: t.join()
    return out


def registrations_at_once():
    for label, source in (("one address", lambda i: "127.0.0.2"),
                          ("250 addresses", lambda i: address(i + 1, 2))):
        emu = Emulator()
        try:
            t0 = time.time()
            exchange(emu.port, login_path("10001", "demo123"), "127.0.0.4")
            alone = time.time() - t0
            results = [None] * 250
            def register(i): results[i] = exchange(emu.port, registration_path(i), source(i))
            ts = [threading.Thread(target=register, args=(i,)) for i in range(250)]
            for t in ts: t.start()
            time.sleep(0.5)
            t0 = time.time()
            r = exchange(emu.port, login_path("10001", "demo123"), "127.0.0.3")
            took = time.time() - t0
            for t in ts: t.join()
            stored = sum(1 for x in results if x and (x.cell() or "0") != "0")
            busy = sum(1 for x in results if x and x.busy())
            print(f"250 registrations at once from {label}: right login from a new address "
                  f"answered in {took*1000:.0f} ms (alone {alone*1000:.0f} ms; member id "
                  f"{r.cell() if r else None}); "
                  f"registrations stored {stored}, refused as busy {busy}")
        finally:
            emu.stop()


def registration_stream(seconds=60):
    for label, many in (("one address", False), ("many addresses", True)):
        emu = Emulator()
        try:
            member = exchange(emu.port, login_path("10001", "demo123")).cookie()
            sent = stored = 0
            t0 = time.time()
            def worker(k):
                nonlocal sent, stored
                i = k
                while time.time() - t0 < seconds:
                    r = exchange(emu.port, registration_path(i),
                                 address(i + 1, 3) if many else "127.0.0.2")
                    sent += 1
                    if r and (r.cell() or "0") != "0": stored += 1
                    i += 8
            in_threads(8, worker)
            w = exchange(emu.port, goods_save_path(), cookie=member)
            writes = w is not None and (w.cell() or "0") != "0"
            print(f"registrations back to back for {seconds} s from {label}: {sent} sent, "
                  f"{stored} stored; the session member 10001 opened before still writes: "
                  f"{writes}" + (" (ended)" if w is not None and w.expired() else ""))
        finally:
            emu.stop()


def registration_flood(seconds=40, connections=256):
    emu = Emulator()
    try:
        t0 = time.time()
        stop = threading.Event()
        def flooder(k):
            i = k
            while not stop.is_set():
                s = socket.socket(); s.settimeout(30)
                try:
                    s.bind(("127.0.0.2", 0)); s.connect(("127.0.0.1", emu.port))
                    buf = b""
                    while not stop.is_set():
                        s.sendall(f"GET /{registration_path(i)} HTTP/1.1\r\nHost: h\r\n\r\n".encode())
                        i += connections
                        while True:
                            h = buf.find(b"\r\n\r\n")
                            if h >= 0:
                                ln = buf.find(b"Content-Length: ")
                                n = int(buf[ln + 16:buf.find(b"\r\n", ln)])
                                if len(buf) >= h + 4 + n:
                                    buf = buf[h + 4 + n:]; break
                            b = s.recv(65536)
                            if not b: raise OSError("closed")
                            buf += b
                except OSError:
                    time.sleep(0.05)
                finally:
                    s.close()
        ts = [threading.Thread(target=flooder, args=(k,)) for k in range(connections)]
        for t in ts: t.start()
        time.sleep(2)
        asked = answered = 0
        while time.time() - t0 < seconds:
            r = exchange(emu.port, READ_PATH, "127.0.0.3", timeout=10)
            asked += 1
            answered += r is not None and r.status == 200 and r.cell() is not None
            time.sleep(0.1)
        stop.set()
        for t in ts: t.join()
        print(f"{connections} connections registering without pause for {seconds} s: a reader "
              f"answered {answered} of {asked} ({100*answered/max(asked,1):.0f} %); "
              f"connections turned away {emu.turned_away()}")
    finally:
        emu.stop()


def office(seconds=30, members=50):
    emu = Emulator()
    try:
        # The members register from addresses of their own (one each).
        numbers = []
        for i in range(members):
            r = exchange(emu.port, registration_path(i), address(i + 1, 4))
            numbers.append(r.cell(1))
        # All at the same moment, from one address.
        t0 = time.time()
        first = in_threads(members, lambda i: exchange(
            emu.port, login_path(numbers[i], f"pw{i}"), "127.0.0.5"))
        burst = time.time() - t0
        burst_in = sum(1 for r in first if r and (r.cell() or "0") != "0")
        # Then again and again.
        counts = {"accepted": 0, "refused as wrong": 0, "refused as busy": 0, "no answer": 0}
        lock = threading.Lock()
        t0 = time.time()
        def member(i):
            while time.time() - t0 < seconds:
                r = exchange(emu.port, login_path(numbers[i], f"pw{i}"), "127.0.0.5")
                key = ("no answer" if r is None else "refused as busy" if r.busy()
                       else "accepted" if (r.cell() or "0") != "0" else "refused as wrong")
                with lock: counts[key] += 1
        in_threads(members, member)
        print(f"{members} members behind one address: all at once, {burst_in} of {members} in "
              f"after {burst:.1f} s; logging in again and again for {seconds} s: "
              + ", ".join(f"{k} {v}" for k, v in counts.items()))
    finally:
        emu.stop()


SCENARIOS = {"registrations-at-once": registrations_at_once,
             "registration-stream": registration_stream,
             "registration-flood": registration_flood,
             "office": office}
for name, run in SCENARIOS.items():
    if not CHOSEN or name in CHOSEN:
        run()
