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
  member-flood           a member of its own registration logs in with its
                         right password on 200 connections from 2 addresses
                         again and again; member 10001 logs in meanwhile from
                         its own address and from new ones.
  member-sessions        one member logs in more than 10,000 times: does the
                         session member 10001 opened before still write?
  guessing               32 addresses guess 10001's password again and again;
                         right logins from new addresses meanwhile.
  load                   50 members, each from an address of its own, log in
                         again and again; first logins from new addresses
                         meanwhile.
  registration-share     16 addresses of one network register without pause;
                         newcomers from other networks register meanwhile.
  address-flood          256 addresses (each in a network of its own), 4
                         connections each, guess passwords of random member
                         numbers for 60 s; 10001's right logins every 5 s from
                         a known and from a fresh address: how many are in
                         within 5 s, and how many connections (the right
                         logins' and the guesses') were closed without any
                         answer.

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


def network_address(i, base):
    """An address in a /24 network of its own for each i below 256."""
    return f"127.{base}.{i & 255}.1"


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

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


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
            r = exchange(emu.port, registration_path(i), network_address(i, 4))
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


def accepted(r):
    """Whether an answer is a login's or save's member row (not a refusal)."""
    return r is not None and (r.cell() or "0") != "0"


def outcome(r, member_id):
    if r is None: return "no answer"
    if r.busy(): return "busy"
    return "in" if r.cell() == str(member_id) else "refused as wrong"


def tally(results):
    counts = {}
    for k, _ in results: counts[k] = counts.get(k, 0) + 1
    slowest = max((t for _, t in results), default=0)
    return ", ".join(f"{k} {v}" for k, v in sorted(counts.items())) + f"; slowest {slowest:.2f} s"


def timed(port, path, source):
    t0 = time.time()
    r = exchange(port, path, source, timeout=60)
    return r, time.time() - t0


def keep_going(seconds, work, threads):
    """work(k) again and again on `threads` threads for `seconds`; how often."""
    stop = time.time() + seconds
    done = [0] * threads
    def run(k):
        while time.time() < stop:
            work(k); done[k] += 1
    ts = [threading.Thread(target=run, args=(k,)) for k in range(threads)]
    for t in ts: t.start()
    return ts, done


def register_member(port, n, source):
    r = exchange(port, registration_path(n), source)
    return r.cell(1) if r else None


def member_flood(seconds=15):
    with Emulator() as emu:
        number = register_member(emu.port, 1, "127.0.0.9")
        for a in ("127.0.0.2", "127.0.0.3"): exchange(emu.port, login_path(number, "pw1"), a)
        exchange(emu.port, login_path("10001", "demo123"), "127.0.0.5")
        flood = {"in": 0, "busy": 0, "other": 0}
        lock = threading.Lock()
        def flooder(k):
            r = exchange(emu.port, login_path(number, "pw1"), ("127.0.0.2", "127.0.0.3")[k % 2], timeout=60)
            key = "busy" if r and r.busy() else "in" if accepted(r) else "other"
            with lock: flood[key] += 1
        ts, _ = keep_going(seconds, flooder, 200)
        time.sleep(2)
        results = []
        for i in range(22):
            source = "127.0.0.5" if i % 2 == 0 else f"127.0.6.{i + 1}"
            r, took = timed(emu.port, login_path("10001", "demo123"), source)
            results.append((outcome(r, 1), took))
        for t in ts: t.join()
        print(f"a member's right logins on 200 connections from 2 addresses: 10001's 22 logins "
              f"(known and new addresses): {tally(results)}; the flood: "
              + ", ".join(f"{k} {v}" for k, v in flood.items()))


def store_cheap_password(emu, number, password):
    """Stores a member's password hashed at the least cost, so that a probe
    of many logins measures the sessions, not the hashing."""
    import ctypes, sqlite3
    so = ctypes.CDLL("libsodium.so")
    so.sodium_init()
    for f in (so.crypto_pwhash_strbytes, so.crypto_pwhash_opslimit_min,
              so.crypto_pwhash_memlimit_min):
        f.restype = ctypes.c_size_t
    so.crypto_pwhash_str.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_ulonglong,
                                     ctypes.c_ulonglong, ctypes.c_size_t]
    out = ctypes.create_string_buffer(so.crypto_pwhash_strbytes())
    pw = password.encode()
    if so.crypto_pwhash_str(out, pw, len(pw), so.crypto_pwhash_opslimit_min(),
                            so.crypto_pwhash_memlimit_min()) != 0:
        raise RuntimeError("hashing failed")
    db = sqlite3.connect(os.path.join(emu.dir, "portal.sqlite"), timeout=30)
    with db: db.execute("UPDATE qyxx SET user_pass = ? WHERE user_no = ?", (out.value.decode(), number))
    db.close()


def member_sessions(logins=10050, threads=8):
    with Emulator() as emu:
        member = exchange(emu.port, login_path("10001", "demo123")).cookie()
        number = register_member(emu.port, 1, "127.0.0.9")
        store_cheap_password(emu, number, "pw1")
        first = exchange(emu.port, login_path(number, "pw1"), "127.0.0.2").cookie()
        t0 = time.time()
        count = [1]
        lock = threading.Lock()
        def worker(k):
            while True:
                with lock:
                    if count[0] >= logins: return
                    count[0] += 1
                exchange(emu.port, login_path(number, "pw1"), "127.0.0.2")
        in_threads(threads, worker)
        took = time.time() - t0
        w = exchange(emu.port, goods_save_path(), cookie=member)
        f = exchange(emu.port, goods_save_path(), cookie=first)
        print(f"{count[0]} logins of one member in {took:.0f} s: 10001's earlier session still "
              f"writes: {accepted(w)}; the member's own first session still writes: "
              f"{accepted(f)}")


def guessing(seconds=30, guessers=32):
    with Emulator() as emu:
        plain = [0]
        def guesser(k):
            r = exchange(emu.port, login_path("10001", f"guess{k}-{time.time()}"), f"127.0.3.{k + 1}", timeout=60)
            if r is not None and not r.busy(): plain[0] += 1
        ts, done = keep_going(seconds, guesser, guessers)
        time.sleep(3)
        results = []
        for i in range(12):
            r, took = timed(emu.port, login_path("10001", "demo123"), f"127.0.4.{i + 1}")
            results.append((outcome(r, 1), took))
            time.sleep(0.5)
        for t in ts: t.join()
        print(f"{guessers} addresses guessing 10001's password for {seconds} s ({sum(done)} "
              f"guesses, {plain[0]} refused unmarked): 12 right logins from new addresses: "
              f"{tally(results)}")


def load(seconds=60, members=50):
    with Emulator() as emu:
        numbers = [register_member(emu.port, i, network_address(i, 4)) for i in range(members)]
        extra = [register_member(emu.port, 100 + i, network_address(100 + i, 4)) for i in range(8)]
        counts = {}
        lock = threading.Lock()
        def member(k):
            r = exchange(emu.port, login_path(numbers[k], f"pw{k}"), network_address(k, 5), timeout=60)
            key = "no answer" if r is None else "busy" if r.busy() else \
                "in" if accepted(r) else "refused as wrong"
            with lock: counts[key] = counts.get(key, 0) + 1
        ts, done = keep_going(seconds, member, members)
        # The newcomers come once every member has logged in (its address is
        # then one it logged in from before).
        while min(done) == 0 and any(t.is_alive() for t in ts): time.sleep(0.2)
        results = []
        for i in range(8):
            r, took = timed(emu.port, login_path(extra[i], f"pw{100 + i}"), network_address(i, 6))
            results.append(("in" if accepted(r) else "busy" if r and r.busy() else "refused",
                            took))
            time.sleep(2)
        for t in ts: t.join()
        print(f"{members} members each from its own address logging in again and again for "
              f"{seconds} s: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items()))
              + f"; 8 first logins from new addresses: {tally(results)}")


def registration_share(seconds=45, flooders=16):
    with Emulator() as emu:
        n = [100000]
        lock = threading.Lock()
        def flooder(k):
            with lock: n[0] += 1; i = n[0]
            exchange(emu.port, registration_path(i), f"127.0.0.{k + 2}", timeout=30)
        ts, done = keep_going(seconds, flooder, flooders * 4)
        time.sleep(3)
        results = []
        for i in range(18):
            t0 = time.time()
            r = exchange(emu.port, registration_path(200000 + i), network_address(i, 7))
            results.append(("stored" if accepted(r) else "busy" if r and r.busy() else "refused",
                            time.time() - t0))
            time.sleep(2)
        for t in ts: t.join()
        print(f"{flooders} addresses of one network registering without pause for {seconds} s "
              f"({sum(done)} sent): 18 newcomers from other networks: {tally(results)}")


def raw_exchange(port, path, source, timeout=30):
    """Like exchange(), but tells a connection closed without any answer
    (reset, or closed before a status line) from a timeout: the reply, or
    "dropped" or "timeout"."""
    s = socket.socket()
    s.settimeout(timeout)
    data = b""
    try:
        s.bind((source, 0))
        s.connect(("127.0.0.1", port))
        s.sendall(f"GET /{path} HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n".encode())
        while True:
            b = s.recv(65536)
            if not b: break
            data += b
    except socket.timeout:
        return "timeout" if not data.startswith(b"HTTP/1.") else Reply(data)
    except OSError:
        pass
    finally:
        s.close()
    return Reply(data) if data.startswith(b"HTTP/1.") else "dropped"


def address_flood(seconds=60, addresses=256, per_address=4):
    with Emulator() as emu:
        known = "127.0.0.5"
        exchange(emu.port, login_path("10001", "demo123"), known)
        counts = {"answered": 0, "busy (503)": 0, "dropped": 0, "timeout": 0}
        lock = threading.Lock()
        def guesser(k):
            a = k % addresses
            number = 20000 + (k * 7919 + int(time.time() * 1000)) % 80000
            r = raw_exchange(emu.port, login_path(str(number), f"guess{k}"), f"127.8.{a}.1")
            key = r if isinstance(r, str) else "busy (503)" if r.status == 503 else "answered"
            with lock: counts[key] += 1
        ts, done = keep_going(seconds, guesser, addresses * per_address)
        time.sleep(2)
        results = []
        lock = threading.Lock()
        def right_login(source):
            t0 = time.time()
            r = raw_exchange(emu.port, login_path("10001", "demo123"), source, timeout=30)
            took = time.time() - t0
            key = r if isinstance(r, str) else "busy (503)" if r.status == 503 else outcome(r, 1)
            if key == "in" and took > 5: key = "in after 5 s"
            with lock: results.append((key, took))
        # Every 5 s, whatever the ones before became.
        logins = []
        for i in range(seconds // 5):
            for source in (known, f"127.9.{i}.1"):
                t = threading.Thread(target=right_login, args=(source,))
                t.start(); logins.append(t)
            time.sleep(5)
        for t in logins: t.join()
        dropped = sum(1 for k, _ in results if k == "dropped")
        for t in ts: t.join()
        ok = sum(1 for k, _ in results if k == "in")
        print(f"{addresses} addresses x {per_address} connections guessing for {seconds} s "
              f"({sum(done)} guesses: " + ", ".join(f"{k} {v}" for k, v in counts.items())
              + f"): 10001's right logins from a known and a fresh address: {ok} of "
              f"{len(results)} in within 5 s, {dropped} dropped without an answer; "
              + tally(results) + f"; refusals logged {emu.turned_away()}")


SCENARIOS = {"registrations-at-once": registrations_at_once,
             "registration-stream": registration_stream,
             "registration-flood": registration_flood,
             "office": office,
             "member-flood": member_flood,
             "member-sessions": member_sessions,
             "guessing": guessing,
             "load": load,
             "registration-share": registration_share,
             "address-flood": address_flood}
for name, run in SCENARIOS.items():
    if not CHOSEN or name in CHOSEN:
        run()
