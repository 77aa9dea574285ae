#!/usr/bin/env python3
"""Figures of the portal emulator under hostile callers, measured on its process.

Starts the emulator (a Release build: build-rel/bin/portal-emulator unless
given as the first argument) on a free loopback port with a temporary data
folder for each scenario, and prints times, answers and whole-process
VmRSS / VmHWM from /proc. A second argument names one scenario to run.
Loopback traffic only; every scenario is bounded in count and time.

Scenarios:
  amplification  one anonymous read naming a 1 MB text 200 times, four such
                 reads left unread, a normal reader meanwhile
  stalledbodies  16 bodies sent fast to 4 bytes short, then a byte every 10 s,
                 while a member text-posts every second
  manyparams     8 anonymous 4 MB posts of 2,097,152 empty parameters, a
                 normal reader meanwhile
  loggrowth      10 anonymous 4 MB posts to close.asp and 8 bodies of 2 M
                 parameters: bytes added to the request log per byte sent
  widereads      six callers repeating the widest reads for 20 s (40 goods
                 with 1 MB texts, refused at 32 MB, and 30 of them, answered
                 whole) and reading every byte, a normal reader meanwhile:
                 its latencies, and the wide answers whole, refused or cut
"""
import os, re, shutil, socket, subprocess, sys, tempfile, threading, time
from urllib.parse import quote

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulatorprobe import enc, free_port, mem, start_emulator

EXE = sys.argv[1] if len(sys.argv) > 1 else "build-rel/bin/portal-emulator"
ONLY = sys.argv[2] if len(sys.argv) > 2 else None
NORMAL_READ = ("_vti_product/_vti_detail_field_s.asp?STABLE=XIMU&STRDATA=id,ximu,&STOTHER="
               + quote("noth=true"))


def exchange(port, raw, timeout=30):
    """Sends raw on a connection of its own and reads until the peer closes."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    data = b""
    try:
        s.sendall(raw)
        while True:
            b = s.recv(1 << 20)
            if not b: break
            data += b
    except OSError:
        pass
    s.close()
    return data


def status(answer):
    return answer[9:12].decode(errors="replace") if answer.startswith(b"HTTP/1.") else "---"


def get(port, path, cookie=None, timeout=30):
    head = f"GET /{path} HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
    if cookie: head += f"Cookie: {cookie}\r\n"
    return exchange(port, (head + "\r\n").encode(), timeout)


def post_raw(path, body, cookie=None, close=True):
    head = (f"POST /{path} HTTP/1.1\r\nHost: h\r\n"
            + ("Connection: close\r\n" if close else "")
            + "Content-Type: application/x-www-form-urlencoded\r\n"
            + (f"Cookie: {cookie}\r\n" if cookie else "")
            + f"Content-Length: {len(body)}\r\n\r\n")
    return head.encode() + body


def cookie_of(answer):
    m = re.search(rb"Set-Cookie: (PortalSession=[^;\r\n]*)", answer)
    return m.group(1).decode() if m else None


def cells(answer):
    return re.findall(rb"<td>(.*?)</td>", answer, re.S)


def start(log=None):
    return start_emulator(EXE, tempfile.mkdtemp(prefix="portal-probes-"), log)


class Reader(threading.Thread):
    """A normal reader: the same small read again and again until stopped."""
    def __init__(self, port, count, pause=0.25, timeout=10):
        super().__init__(daemon=True)
        self.port, self.count, self.pause, self.timeout = port, count, pause, timeout
        self.ok = 0; self.times = []

    def run(self):
        for _ in range(self.count):
            t = time.time()
            a = get(self.port, NORMAL_READ, timeout=self.timeout)
            self.times.append(time.time() - t)
            self.ok += status(a) == "200" and b"start_pos" in a
            time.sleep(self.pause)


def amplification(p, port):
    # An anonymous caller registers, saves a goods and posts a 1 MB text on it.
    reg = get(port, "_vti_login/_vti_add_login.asp?stable=qyxx&stid=" + enc("id=0")
              + "&QIYE=" + enc("探测公司") + "&USER_PASS=" + enc("probe-pass"))
    cookie = cookie_of(reg)
    firm = int(cells(reg)[0]) if cells(reg) else 0
    saved = get(port, "_vti_product/_vti_add.asp?stable=ximu&structn=18&stother="
                + enc(f"id=0 and qiye_id={firm}") + "&XIMU=" + enc("探测") + "&NOTH=True",
                cookie)
    goods = int(cells(saved)[0]) if cells(saved) else 0
    body = ("stable=ximu&stother=" + enc(f"id={goods} and qiye_id={firm}")
            + "&JISH=" + "%78" * (1024 * 1024)).encode()
    posted = exchange(port, post_raw("_vti_product/_vti_add.asp", body, cookie))
    print(f"  member {firm}, goods {goods}, 1 MB text post: {status(posted)}")
    read = ("_vti_product/_vti_detail_field_s.asp?STABLE=XIMU&STRDATA="
            + enc("id," + "jish," * 199) + "&STOTHER=" + enc(f"id={goods}"))
    base = mem(p.pid)
    t = time.time()
    a = get(port, read, timeout=60)
    took = time.time() - t
    m = mem(p.pid)
    print(f"one anonymous read of 200 fields: status {status(a)}, {len(a) / 1e6:.1f} MB answer in "
          f"{took:.2f} s; RSS {base['VmRSS']} -> {m['VmRSS']} MB, HWM {m['VmHWM']} MB")
    # Four such reads left unread, while a normal reader reads 16 times.
    reader = Reader(port, 16)
    reader.start()
    held = []
    for _ in range(4):
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.sendall(f"GET /{read} HTTP/1.1\r\nHost: h\r\n\r\n".encode())
        held.append(s)
    time.sleep(3)
    m = mem(p.pid)
    reader.join(60)
    print(f"four reads left unread: RSS {m['VmRSS']} MB, HWM {m['VmHWM']} MB; normal reader "
          f"{reader.ok} of 16 answered (slowest {max(reader.times):.2f} s)")
    for s in held: s.close()
    time.sleep(2)
    print(f"  after they close: RSS {mem(p.pid)['VmRSS']} MB")
    # The same text named once: what a legitimate reader gets.
    once = get(port, "_vti_product/_vti_detail_field_s.asp?STABLE=XIMU&STRDATA="
               + enc("id,jish,") + "&STOTHER=" + enc(f"id={goods}"))
    print(f"  the text named once: status {status(once)}, {len(once) / 1e6:.2f} MB")
    # The widest read left: 40 goods of the caller's, each with a 1 MB text.
    for i in range(39):
        saved = get(port, "_vti_product/_vti_add.asp?stable=ximu&structn=18&stother="
                    + enc(f"id=0 and qiye_id={firm}") + "&XIMU=" + enc(f"探测{i}") + "&NOTH=True",
                    cookie)
        more = int(cells(saved)[0]) if cells(saved) else 0
        body = ("stable=ximu&stother=" + enc(f"id={more} and qiye_id={firm}")
                + "&JISH=" + "%78" * (1024 * 1024)).encode()
        exchange(port, post_raw("_vti_product/_vti_add.asp", body, cookie))
    wide = ("_vti_product/_vti_detail_field_s.asp?STABLE=XIMU&STRDATA=" + enc("id,jish,")
            + "&STOTHER=" + enc(f"qiye_id={firm}"))
    base = mem(p.pid)
    t = time.time()
    a = get(port, wide, timeout=60)
    took = time.time() - t
    m = mem(p.pid)
    print(f"one anonymous read of 40 goods with 1 MB texts: status {status(a)}, "
          f"{len(a) / 1e6:.3f} MB answer in {took:.2f} s; RSS {base['VmRSS']} -> {m['VmRSS']} MB, "
          f"HWM {m['VmHWM']} MB")
    # Four reads of 30 of them (an answer just under the bound) left unread.
    sized = len(get(port, "_vti_product/_vti_detail_onepage.asp?STABLE=XIMU&STRDATA="
                    + enc("id,jish,") + "&STOTHER=" + enc(f"qiye_id={firm}")
                    + "&STPAGE=1&STPAGESIZE=30", timeout=60))
    reader = Reader(port, 16)
    reader.start()
    held = []
    for _ in range(4):
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.sendall(("GET /_vti_product/_vti_detail_onepage.asp?STABLE=XIMU&STRDATA="
                   + enc("id,jish,") + "&STOTHER=" + enc(f"qiye_id={firm}")
                   + "&STPAGE=1&STPAGESIZE=30 HTTP/1.1\r\nHost: h\r\n\r\n").encode())
        held.append(s)
        time.sleep(0.5)
    time.sleep(3)
    m = mem(p.pid)
    reader.join(60)
    closed = 0
    for s in held:
        s.setblocking(False)
        try:
            while s.recv(1 << 20): pass
            closed += 1
        except BlockingIOError:
            pass
        except OSError:
            closed += 1
        s.close()
    print(f"four reads of {sized / 1e6:.1f} MB left unread: RSS {m['VmRSS']} MB, HWM {m['VmHWM']} MB; "
          f"{closed} of them closed by the server; normal reader {reader.ok} of 16 answered "
          f"(slowest {max(reader.times):.2f} s)")
    time.sleep(2)
    print(f"  after they close: RSS {mem(p.pid)['VmRSS']} MB")


def member_cookie(port):
    a = get(port, "_vti_login/_vti_login2.asp?USER_NO=10001&USER_PASS=demo123&SOFT_VER=3.0")
    return cookie_of(a)


def text_post(port, cookie, text):
    body = ("stable=ximu&stother=" + enc("id=1 and qiye_id=1") + "&JISH=" + enc(text)).encode()
    return status(exchange(port, post_raw("_vti_product/_vti_add.asp", body, cookie), timeout=10))


def stalledbodies(p, port):
    cookie = member_cookie(port)
    length = 4 * 1024 * 1024
    stallers = []
    for _ in range(16):
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        s.sendall(f"POST /_vti_product/_vti_add.asp HTTP/1.1\r\nHost: h\r\n"
                  f"Content-Length: {length}\r\n\r\n".encode() + b"x" * (length - 4))
        stallers.append(s)
    # Timed from the moment the last of them is sent.
    t0 = time.time()
    refused_until = None
    outcomes = []
    next_byte = t0 + 10
    while time.time() - t0 < 35:
        code = text_post(port, cookie, "说明")
        outcomes.append(code)
        if code != "200": refused_until = time.time() - t0
        if time.time() >= next_byte:
            for s in stallers:
                try: s.send(b"x")
                except OSError: pass
            next_byte += 10
        time.sleep(0.25)
    alive = 0
    for s in stallers:
        s.setblocking(False)
        try:
            alive += 0 if s.recv(1) == b"" else 1
        except BlockingIOError:
            alive += 1
        except OSError:
            pass
        s.close()
    m = mem(p.pid)
    print(f"16 stalled bodies: member text posts {outcomes.count('200')} of {len(outcomes)} "
          f"answered 200, the last refusal at {refused_until if refused_until is None else round(refused_until, 1)} s; "
          f"stallers still connected after 35 s: {alive}; HWM {m['VmHWM']} MB")


def empty_params_body():
    return b"=&" * (2 * 1024 * 1024)


def manyparams(p, port):
    body = empty_params_body()
    base = mem(p.pid)
    reader = Reader(port, 18, pause=0.25, timeout=10)
    answers = [None] * 8
    def one(i):
        t = time.time()
        a = exchange(port, post_raw("_vti_comm/close.asp?url_no=k", body), timeout=120)
        answers[i] = (status(a), time.time() - t)
    threads = [threading.Thread(target=one, args=(i,)) for i in range(8)]
    t0 = time.time()
    for t in threads: t.start()
    reader.start()
    for t in threads: t.join(150)
    took = time.time() - t0
    reader.join(60)
    time.sleep(1)
    m = mem(p.pid)
    print(f"8 posts of 2,097,152 empty parameters: answers {[a[0] for a in answers]} within "
          f"{took:.1f} s (slowest {max(a[1] for a in answers):.1f} s); normal reader {reader.ok} "
          f"of 18; RSS {base['VmRSS']} -> {m['VmRSS']} MB, HWM {m['VmHWM']} MB")


def loggrowth(p, port, log):
    size = lambda: os.path.getsize(log) if os.path.exists(log) else 0
    # Values of GBK text sent as raw bytes, each a little under the shortening
    # bound of a value, as many as a request may carry.
    pair = b"a=" + "中".encode("gbk") * 4095 + b"&"
    body = (pair * min(500, 4 * 1024 * 1024 // len(pair)))[:-1]
    before = size(); sent = 0
    for _ in range(10):
        exchange(port, post_raw("_vti_comm/close.asp?url_no=k", body), timeout=30)
        sent += len(body)
    time.sleep(1)
    grew = size() - before
    print(f"10 anonymous 4 MB close.asp posts: log +{grew / 1e6:.2f} MB "
          f"({grew / sent:.4f} bytes per byte sent, {grew / 10:.0f} bytes per request)")
    body = empty_params_body()
    before = size(); sent = 0
    for _ in range(8):
        exchange(port, post_raw("_vti_comm/close.asp?url_no=k", body), timeout=120)
        sent += len(body)
    time.sleep(1)
    grew = size() - before
    print(f"8 bodies of 2 M empty parameters: log +{grew / 1e6:.2f} MB "
          f"({grew / sent:.4f} bytes per byte sent, {grew / 8:.0f} bytes per request)")
    # A normal save's line is kept whole.
    cookie = member_cookie(port)
    before = size()
    get(port, "_vti_product/_vti_add.asp?stable=ximu&structn=18&stother="
        + enc("id=1 and qiye_id=1") + "&XIMU=" + enc("普通商品") + "&JIGEX=12.5", cookie)
    time.sleep(0.5)
    with open(log, encoding="utf-8", errors="replace") as f:
        last = f.read().splitlines()[-1]
    print(f"  a normal save's log line: {last}")


def hundredthousand(p, port):
    """The largest list the windows read: 100,000 goods in one field read."""
    fields = "id,ximu_no,ximu,jigex,zhko,qiye,chye,qiye_id,"
    base = mem(p.pid)
    t = time.time()
    a = get(port, "_vti_product/_vti_detail_field_s.asp?STABLE=XIMU&STRDATA=" + enc(fields)
            + "&STOTHER=" + enc("noth=true"), timeout=120)
    took = time.time() - t
    m = mem(p.pid)
    print(f"100,000 goods read in one answer: status {status(a)}, {a.count(b'<tr>')} rows, "
          f"{len(a) / 1e6:.1f} MB in {took:.2f} s; RSS {base['VmRSS']} -> {m['VmRSS']} MB, "
          f"HWM {m['VmHWM']} MB")


def read_answer(s):
    """One answer on a keep-alive connection: (status, body bytes), or None
    when the connection ends before the answer is whole."""
    head = b""
    while b"\r\n\r\n" not in head:
        b = s.recv(65536)
        if not b: return None
        head += b
    head, rest = head.split(b"\r\n\r\n", 1)
    length = int(re.search(rb"Content-Length: (\d+)", head).group(1))
    got = len(rest)
    while got < length:
        b = s.recv(1 << 20)
        if not b: return None
        got += len(b)
    return head[9:12].decode(), length


def widereads(p, port):
    fields = "id,jish,"
    wide = ("_vti_product/_vti_detail_field_s.asp?STABLE=XIMU&STRDATA=" + enc(fields)
            + "&STOTHER=" + enc("ximu='宽'"))
    page = ("_vti_product/_vti_detail_onepage.asp?STABLE=XIMU&STRDATA=" + enc(fields)
            + "&STOTHER=" + enc("ximu='宽'") + "&STPAGE=1&STPAGESIZE=30")
    results = {"whole": 0, "refused": 0, "cut": 0, "other": 0}
    lock = threading.Lock()
    deadline = time.time() + 20

    def wide_reader(i):
        target = wide if i % 2 else page
        s = None
        while time.time() < deadline:
            if s is None:
                s = socket.create_connection(("127.0.0.1", port), timeout=30)
            try:
                s.sendall(f"GET /{target} HTTP/1.1\r\nHost: h\r\n\r\n".encode())
                a = read_answer(s)
            except OSError:
                a = None
            with lock:
                if a is None: results["cut"] += 1
                elif a[0] == "200": results["whole"] += 1
                elif a[0] == "500": results["refused"] += 1
                else: results["other"] += 1
            if a is None:
                s.close(); s = None
        if s: s.close()

    # A normal reader alone first, then beside the wide ones.
    calm = Reader(port, 40, pause=0.05)
    calm.start(); calm.join(60)
    reader = Reader(port, 150, pause=0.1, timeout=30)
    threads = [threading.Thread(target=wide_reader, args=(i,), daemon=True) for i in range(6)]
    for t in threads: t.start()
    reader.start()
    for t in threads: t.join(80)
    reader.join(80)
    m = mem(p.pid)

    def pct(times, q):
        times = sorted(times)
        return times[min(len(times) - 1, int(q * len(times)))] * 1000

    print(f"normal reader alone: p50 {pct(calm.times, 0.5):.0f} ms, p99 {pct(calm.times, 0.99):.0f} ms")
    print(f"beside six wide readers: {reader.ok} of {len(reader.times)} answered, p50 "
          f"{pct(reader.times, 0.5):.0f} ms, p99 {pct(reader.times, 0.99):.0f} ms, slowest "
          f"{max(reader.times) * 1000:.0f} ms")
    total = sum(results.values())
    print(f"wide answers: {total}: {results['whole']} whole (30 goods), {results['refused']} "
          f"refused at 32 MB (40 goods), {results['cut']} cut mid-way, {results['other']} other; "
          f"HWM {m['VmHWM']} MB")


def fill_wide(datadir):
    import sqlite3
    db = sqlite3.connect(os.path.join(datadir, "portal.sqlite"))
    db.executemany("INSERT INTO ximu (id, qiye_id, ximu, jish, noth) VALUES (?,1,?,?,1)",
                   ((300000 + i, "宽", "x" * (1024 * 1024)) for i in range(40)))
    db.commit(); db.close()


def fill_goods(datadir, count):
    import sqlite3
    db = sqlite3.connect(os.path.join(datadir, "portal.sqlite"))
    db.executemany("INSERT INTO ximu (id, qiye_id, qiye, chye, ximu_no, ximu, jigex, zhko, noth) "
                   "VALUES (?,?,?,?,?,?,?,?,1)",
                   ((200000 + i, 1 + i % 2, f"企业{i % 100}", f"品牌{i % 25}", f"NO-{i}",
                     f"普通商品{i}号", 10.0 + i % 50, "件") for i in range(count)))
    db.commit(); db.close()


for name in ("amplification", "stalledbodies", "manyparams", "loggrowth", "hundredthousand",
             "widereads"):
    if ONLY and name != ONLY: continue
    log = tempfile.mktemp(prefix="portal-probes-", suffix=".log") if name == "loggrowth" else None
    proc, port = start(log)
    if name in ("hundredthousand", "widereads"):
        # Seeded first, then filled while the emulator is stopped.
        datadir = proc.args[proc.args.index("--data") + 1]
        proc.terminate(); proc.wait(10)
        if name == "widereads": fill_wide(datadir)
        else: fill_goods(datadir, 100000)
        port = free_port()
        proc = subprocess.Popen([EXE, "--port", str(port), "--data", datadir],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close(); break
            except OSError:
                time.sleep(0.1)
    print(f"[{name}]", flush=True)
    try:
        if log: loggrowth(proc, port, log)
        else: globals()[name](proc, port)
    finally:
        proc.terminate(); proc.wait(10)
        if log and os.path.exists(log): os.remove(log)
        shutil.rmtree(proc.args[proc.args.index("--data") + 1], ignore_errors=True)
    sys.stdout.flush()
