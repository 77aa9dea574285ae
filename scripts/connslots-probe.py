#!/usr/bin/env python3
"""Figures of a member's saves while silent connections fill the emulator's
connection slots, loopback only.

Starts the emulator (its own data folder in a temporary folder) and logs in
member 10001, then for a bounded time:
  - NETWORKS networks (127.1.x.y /24s onwards) each open 2 silent connections
    and hold them until the emulator closes them (with --reopen, each one
    closed is opened again at once);
  - every 50 ms a silent connection from a network never seen before arrives
    and stays open until the emulator closes it;
  - the member saves new goods, each under a name of its own, on 3 keep-alive
    connections from its own address (127.0.0.50), opened a second before the
    silent ones, opening a new connection 100 ms after a busy answer or a
    close.
Prints how the saves were answered and, read from the store afterwards, how
many of those answered busy (503) or not answered at all were stored anyway.

With --trickle, the slots are held by heads that never end instead:
  - 16 addresses in 4 networks (127.3.n.1-4) each open PER-ADDRESS
    connections (default 256; together the default bound of 4096), each
    sending the start of a request line and then one byte every 10 s, and
    open a new one at once when one is cut;
  - member 10001 saves from its own address every 3 s on a new connection
    (Connection: close), trying again 0.2 s after "busy" for up to 20 s.
Prints how many saves were answered 200, how many within 5 s, the worst
time to a 200, and, per attempt, how many answered busy were stored anyway
and how many answered 200 were not.

    scripts/connslots-probe.py [EMULATOR] [--max-connections N] [--networks N]
                               [--seconds S] [--reopen]
    scripts/connslots-probe.py [EMULATOR] --trickle [--per-address N] [--seconds S]
"""
import argparse, os, random, selectors, shutil, socket, sqlite3, subprocess, sys, tempfile, threading, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulatorprobe import free_port  # noqa: E402

MEMBER_FROM = "127.0.0.50"
SAVERS = 3


def network_address(i):
    """The address of the i-th network: one /24 each, 127.1.0.0 onwards."""
    return f"127.{1 + i // 256}.{i % 256}.1"


def connect(port, source, timeout=10):
    try:
        return socket.create_connection(("127.0.0.1", port), timeout, (source, 0))
    except OSError:
        return None


def read_answer(s, pending):
    """One answer's status and body from s (pending: bytes read before);
    (0, b"") when the connection closed or failed first."""
    data = pending[0]
    while True:
        end = data.find(b"\r\n\r\n")
        if end >= 0:
            head = data[:end].lower()
            at = head.find(b"content-length: ")
            length = int(head[at + 16:].split(b"\r\n")[0]) if at >= 0 else 0
            if len(data) >= end + 4 + length:
                pending[0] = data[end + 4 + length:]
                status = int(data[9:12]) if data.startswith(b"HTTP/1.1 ") else 0
                return status, data[end + 4:end + 4 + length]
        try:
            got = s.recv(65536)
        except OSError:
            got = b""
        if not got:
            return 0, b""
        data += got


class Saver(threading.Thread):
    def __init__(self, port, cookie, index, stop):
        super().__init__(daemon=True)
        self.port, self.cookie, self.index, self.stop = port, cookie, index, stop
        self.answered = {}  # name -> status (0: no answer)

    def run(self):
        s, pending, n = None, [b""], 0
        while not self.stop.is_set():
            if s is None:
                s, pending = connect(self.port, MEMBER_FROM), [b""]
                if s is None:
                    time.sleep(0.01)
                    continue
            name = f"probe-{self.index}-{n}"
            n += 1
            request = (f"GET /_vti_product/_vti_add.asp?stable=ximu&stother=id%3D0&XIMU={name}"
                       f" HTTP/1.1\r\nHost: h\r\nCookie: {self.cookie}\r\n\r\n").encode()
            try:
                s.sendall(request)
                status, _ = read_answer(s, pending)
            except OSError:
                status = 0
            self.answered[name] = status
            if status != 200:
                # A client told "busy" (or left without an answer) tries
                # again a moment later on a new connection.
                s.close()
                s = None
                time.sleep(0.1)
        if s is not None:
            s.close()


class Silent(threading.Thread):
    """The networks' silent connections, kept open, and a newcomer from a new
    network every 50 ms."""
    def __init__(self, port, networks, reopen, stop):
        super().__init__(daemon=True)
        self.port, self.networks, self.reopen, self.stop = port, networks, reopen, stop
        self.reopened = self.newcomers = 0
        self.sel = selectors.DefaultSelector()

    def open(self, source, keep):
        s = connect(self.port, source, timeout=2)
        if s is None:
            return False
        s.setblocking(False)
        self.sel.register(s, selectors.EVENT_READ, (source, keep))
        return True

    def run(self):
        for i in range(self.networks):
            for _ in range(2):
                self.open(network_address(i), self.reopen)
        next_newcomer, k = time.monotonic(), 0
        while not self.stop.is_set():
            for key, _ in self.sel.select(0.01):
                try:
                    closed = key.fileobj.recv(4096) == b""
                except OSError:
                    closed = True
                if closed:
                    self.sel.unregister(key.fileobj)
                    key.fileobj.close()
                    source, keep = key.data
                    if keep and self.open(source, True):
                        self.reopened += 1
            if time.monotonic() >= next_newcomer:
                next_newcomer += 0.05
                self.open(network_address(self.networks + k), False)
                k += 1
                self.newcomers += 1
        for key in list(self.sel.get_map().values()):
            key.fileobj.close()


class Trickle(threading.Thread):
    """Heads that never end: PER connections from each of ADDRESSES, one byte
    every 10 s each, a new connection at once for one cut."""
    def __init__(self, port, addresses, per, stop):
        super().__init__(daemon=True)
        self.port, self.addresses, self.per, self.stop = port, addresses, per, stop
        self.sel = selectors.DefaultSelector()
        self.cut = self.held = self.failed = 0

    def open(self, source, now):
        s = connect(self.port, source, timeout=5)
        if s is None:
            self.failed += 1
            return False
        try:
            s.sendall(b"GET /_vti_login/_vti_detail_field_s.asp?a=")
        except OSError:
            s.close()
            return False
        s.setblocking(False)
        # The first byte of each a little apart, so the sends spread out.
        self.sel.register(s, selectors.EVENT_READ, [source, now + random.uniform(0, 10)])
        return True

    def run(self):
        now = time.monotonic()
        for source in self.addresses:
            for _ in range(self.per):
                self.open(source, now)
        self.held = len(self.sel.get_map())
        while not self.stop.is_set():
            for key, _ in self.sel.select(0.05):
                try:
                    closed = key.fileobj.recv(65536) == b""
                except OSError:
                    closed = True
                if closed:
                    self.sel.unregister(key.fileobj)
                    key.fileobj.close()
                    self.cut += 1
                    self.open(key.data[0], time.monotonic())
            now = time.monotonic()
            for key in list(self.sel.get_map().values()):
                if now >= key.data[1]:
                    key.data[1] = now + 10
                    try:
                        key.fileobj.send(b"a")
                    except OSError:
                        pass
        for key in list(self.sel.get_map().values()):
            key.fileobj.close()


def member_save(port, cookie, index, results):
    """One save, tried again 0.2 s after "busy" for up to 20 s: each
    attempt's name and status, and the time to a 200 (None: none came)."""
    attempts, start, took = [], time.monotonic(), None
    while time.monotonic() - start < 20:
        name = f"trickle-{index}-{len(attempts)}"
        request = (f"GET /_vti_product/_vti_add.asp?stable=ximu&stother=id%3D0&XIMU={name}"
                   f" HTTP/1.1\r\nHost: h\r\nCookie: {cookie}\r\nConnection: close\r\n\r\n").encode()
        s = connect(port, MEMBER_FROM, timeout=20)
        status = 0
        if s is not None:
            try:
                s.sendall(request)
                status, _ = read_answer(s, [b""])
            except OSError:
                status = 0
            s.close()
        attempts.append((name, status))
        if status == 200:
            took = time.monotonic() - start
            break
        time.sleep(0.2)
    results[index] = (attempts, took)


def trickle_main(a, port, cookie):
    addresses = [f"127.3.{n}.{i}" for n in range(4) for i in range(1, 5)]
    stop = threading.Event()
    trickle = Trickle(port, addresses, a.per_address, stop)
    trickle.start()
    # Every slot held before the member comes.
    time.sleep(5)
    results, savers = {}, []
    end = time.monotonic() + a.seconds
    index = 0
    while time.monotonic() < end:
        t = threading.Thread(target=member_save, args=(port, cookie, index, results), daemon=True)
        t.start()
        savers.append(t)
        index += 1
        time.sleep(3)
    for t in savers:
        t.join(30)
    stop.set()
    trickle.join(30)
    return trickle, results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("emulator", nargs="?", default="build-rel/bin/portal-emulator")
    ap.add_argument("--max-connections", type=int, default=0)
    ap.add_argument("--networks", type=int, default=0,
                    help="networks holding 2 silent connections (default: half the bound)")
    ap.add_argument("--reopen", action="store_true")
    ap.add_argument("--seconds", type=float, default=30)
    ap.add_argument("--trickle", action="store_true")
    ap.add_argument("--per-address", type=int, default=256)
    a = ap.parse_args()
    bound = a.max_connections or 4096
    networks = a.networks or bound // 2
    data = tempfile.mkdtemp(prefix="connslots-probe-")
    port = free_port()
    args = [a.emulator, "--port", str(port), "--data", data, "--seed"]
    if a.max_connections:
        args += ["--max-connections", str(a.max_connections)]
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(400):
            s = connect(port, "127.0.0.1", 1)
            if s:
                s.close()
                break
            time.sleep(0.05)
        s = connect(port, MEMBER_FROM)
        s.sendall(b"GET /_vti_login/_vti_login2.asp?USER_NO=10001&USER_PASS=demo123&SOFT_VER=3.0"
                  b" HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
        s.close()
        cookie = answer.split(b"Set-Cookie: ")[1].split(b";")[0].split(b"\r\n")[0].decode()
        if a.trickle:
            trickle, results = trickle_main(a, port, cookie)
            return trickle_report(a, data, trickle, results, p)
        stop = threading.Event()
        savers = [Saver(port, cookie, i, stop) for i in range(SAVERS)]
        for t in savers:
            t.start()
        time.sleep(1)
        silent = Silent(port, networks, a.reopen, stop)
        silent.start()
        time.sleep(a.seconds)
        stop.set()
        for t in savers + [silent]:
            t.join(30)
    finally:
        p.terminate()
        p.wait(30)
    answered = {}
    for t in savers:
        answered.update(t.answered)
    db = sqlite3.connect(os.path.join(data, "portal.sqlite"))
    stored = {r[0] for r in db.execute("SELECT ximu FROM ximu WHERE ximu LIKE 'probe-%'")}
    db.close()
    shutil.rmtree(data, ignore_errors=True)
    by = {}
    for name, status in answered.items():
        by.setdefault(status, []).append(name)
    total = len(answered)
    print(f"bound {bound}, {networks} networks x 2 silent, {silent.newcomers} newcomers, "
          f"{silent.reopened} silent reopened, {a.seconds:.0f} s")
    print(f"saves {total}: " + ", ".join(
        f"{len(v)} {'no answer' if k == 0 else k}" for k, v in sorted(by.items())))
    for status in sorted(by):
        if status != 200:
            kept = sum(name in stored for name in by[status])
            label = "no answer" if status == 0 else f"answered {status}"
            print(f"  {label} and stored: {kept}")
    missing = sum(name not in stored for name in by.get(200, []))
    print(f"  answered 200 and not stored: {missing}")
    print(f"share answered 200: {100.0 * len(by.get(200, [])) / max(total, 1):.2f} %")


def trickle_report(a, data, trickle, results, p):
    p.terminate()
    p.wait(30)
    db = sqlite3.connect(os.path.join(data, "portal.sqlite"))
    stored = {r[0] for r in db.execute("SELECT ximu FROM ximu WHERE ximu LIKE 'trickle-%'")}
    db.close()
    shutil.rmtree(data, ignore_errors=True)
    saves = len(results)
    took = sorted(t for _, t in results.values() if t is not None)
    attempts = [x for at, _ in results.values() for x in at]
    by = {}
    for name, status in attempts:
        by.setdefault(status, []).append(name)
    print(f"trickle: 16 addresses in 4 networks x {a.per_address} heads, {trickle.held} held at "
          f"start, {trickle.cut} cut and opened again, {trickle.failed} connects failed, "
          f"{a.seconds:.0f} s")
    print(f"member saves {saves}: {len(took)} answered 200, "
          f"{sum(t <= 5 for t in took)} within 5 s, worst {max(took) if took else 0:.2f} s, "
          f"median {took[len(took) // 2] if took else 0:.2f} s")
    print(f"attempts {len(attempts)}: " + ", ".join(
        f"{len(v)} {'no answer' if k == 0 else k}" for k, v in sorted(by.items())))
    print(f"  answered busy and stored: {sum(n in stored for n in by.get(503, []))}")
    print(f"  answered 200 and not stored: {sum(n not in stored for n in by.get(200, []))}")


if __name__ == "__main__":
    main()
