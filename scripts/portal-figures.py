#!/usr/bin/env python3
"""Memory and time figures of the portal emulator, measured on its process.

Starts the emulator (a Release build: build-rel/bin/portal-emulator unless
given) on a free loopback port with a temporary data folder, runs each
scenario in turn (or the one a second argument names) and prints
whole-process VmRSS / VmHWM from /proc. Loopback traffic only; every
scenario is bounded in count and time.

Scenarios: pipelined, big_posts, many_posts, logins, and slowreaders: sixteen
connections each ask for the widest read answered (31 goods with 1 MB texts)
and take it at 64 KB every 0.5 s for SLOW_SECONDS (default 30): the growth
of the process's memory while they read, and their answers begun whole (200)
or refused as busy (503).

coldsearch: 1,000,000 goods, 10,000 of them named with a term (精装图): one
member repeats the goods search for it (a page of 20 and its page count, each
page not asked before, a write from another connection between rounds so that
every search misses the answer cache) while a small reader repeats a cached
page read for COLD_SECONDS (default 30): the small reader's p50, p99, p99.9,
its share of the time in waits over 5 ms and its reads done, and the
searches done. The data folder is built once into COLD_DATA (default
/tmp/portal-figures-1m) and reused.
"""
import os, socket, sqlite3, subprocess, sys, tempfile, threading, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulatorprobe import enc, free_port, mem, start_emulator

EXE = sys.argv[1] if len(sys.argv) > 1 else "build-rel/bin/portal-emulator"
ONLY = sys.argv[2] if len(sys.argv) > 2 else None


def request(port, raw, timeout=30):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    s.sendall(raw)
    data = bytearray()
    try:
        while True:
            b = s.recv(65536)
            if not b: break
            data += b
    except socket.timeout:
        pass
    s.close()
    return bytes(data)


def get(port, path):
    return request(port, f"GET /{path} HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n".encode())


def start():
    return start_emulator(EXE, tempfile.mkdtemp(prefix="portal-figures-"))


def pipelined(p, port):
    # A read whose answer is large; its size is measured and printed.
    path = "_vti_product/_vti_detail_field_s.asp?STABLE=XIMU&STRDATA=id,ximu_no,ximu,jigex,zhko,qiye,chye,qiye_id,chye_id,&x=" + "a" * 2800
    size = len(get(port, path))
    one = f"GET /{path} HTTP/1.1\r\nHost: h\r\n\r\n".encode()
    before = mem(p.pid)
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    sent = 0
    s.settimeout(0.5)
    deadline = time.time() + 30
    try:
        for _ in range(3000):
            if time.time() > deadline: break
            s.sendall(one); sent += 1
    except (socket.timeout, OSError):
        pass
    time.sleep(3)
    after = mem(p.pid)
    s.close()
    print(f"pipelined, never read: {sent} of 3000 requests of {len(one)} B sent, answer {size} B; "
          f"RSS {before['VmRSS']} -> {after['VmRSS']} MB, HWM {after['VmHWM']} MB")


def big_posts(p, port):
    body = b"url=" + b"x" * (4 * 1024 * 1024)
    head = ("POST /_vti_comm/close.asp?url_no=login_qy HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            f"Content-Length: {len(body)}\r\n\r\n").encode()
    status = {}
    for _ in range(100):
        a = request(port, head + body, timeout=10)
        code = a[9:12].decode(errors="replace")
        status[code] = status.get(code, 0) + 1
    m = mem(p.pid)
    print(f"100 anonymous 4 MB close.asp POSTs: answers {status}; RSS {m['VmRSS']} MB, HWM {m['VmHWM']} MB")


def many_posts(p, port):
    cookies = set()
    t0 = time.time()
    for i in range(10001):
        a = request(port, b"POST /_vti_comm/close.asp?url_no=login_qy HTTP/1.1\r\nHost: h\r\n"
                    b"Connection: close\r\nContent-Length: 5\r\n\r\nurl=x", timeout=5)
        for line in a.split(b"\r\n"):
            if line.lower().startswith(b"set-cookie:"):
                cookies.add(line)
    m = mem(p.pid)
    print(f"10,001 anonymous close.asp POSTs in {time.time() - t0:.1f} s: {len(cookies)} session "
          f"cookies handed out; RSS {m['VmRSS']} MB, HWM {m['VmHWM']} MB")


def logins(p, port):
    def login(pw):
        t = time.time()
        a = get(port, f"_vti_login/_vti_login2.asp?USER_NO=10001&USER_PASS={pw}&SOFT_VER=3.0")
        return time.time() - t, a
    right0, _ = login("demo123")
    t0 = time.time()
    for _ in range(250):
        login("wrong")
    wrong = time.time() - t0
    right1, a = login("demo123")
    accepted = b"PortalSession=" in a
    print(f"right login: {right0*1000:.0f} ms alone, {right1*1000:.0f} ms after 250 wrong ones "
          f"(those took {wrong:.1f} s); session opened: {accepted}")


def slowreaders(p, port):
    seconds = int(os.environ.get("SLOW_SECONDS", "30"))
    wide = ("_vti_product/_vti_detail_field_s.asp?STABLE=XIMU&STRDATA=" + enc("id,jish,")
            + "&STOTHER=" + enc("ximu='宽'"))
    # One read alone first: the answer's size, and the memory it leaves.
    size = len(get(port, wide))
    time.sleep(1)
    base = mem(p.pid)["VmRSS"]
    statuses, lock = {}, threading.Lock()
    taken = [0] * 16
    stop = time.time() + seconds

    def reader(i):
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        s.sendall(f"GET /{wide} HTTP/1.1\r\nHost: h\r\n\r\n".encode())
        head = b""
        try:
            while time.time() < stop:
                b = s.recv(65536)
                if not b: break
                taken[i] += len(b)
                if not head.endswith(b"|"):
                    head += b
                    if b"\r\n\r\n" in head:
                        with lock:
                            code = head[9:12].decode(errors="replace")
                            statuses[code] = statuses.get(code, 0) + 1
                        head = b"|"
                        if code != "200": break
                time.sleep(0.5)
        except OSError:
            with lock: statuses["cut"] = statuses.get("cut", 0) + 1
        s.close()

    threads = [threading.Thread(target=reader, args=(i,), daemon=True) for i in range(16)]
    for t in threads: t.start()
    peak = base
    while any(t.is_alive() for t in threads):
        peak = max(peak, mem(p.pid)["VmRSS"])
        time.sleep(0.25)
    m = mem(p.pid)
    print(f"16 slow readers of a {size / 1e6:.1f} MB answer (64 KB every 0.5 s, {seconds} s): "
          f"answers {statuses}; {sum(taken) / 1e6:.0f} MB taken; RSS {base} MB before, peak "
          f"{peak} MB (+{peak - base} MB), HWM {m['VmHWM']} MB")


def fill_wide(datadir, count):
    db = sqlite3.connect(os.path.join(datadir, "portal.sqlite"))
    db.executemany("INSERT INTO ximu (id, qiye_id, ximu, jish, noth) VALUES (?,1,?,?,1)",
                   ((300000 + i, "宽", "x" * (1024 * 1024)) for i in range(count)))
    db.commit(); db.close()


COLD_TERM = "精装图"
COLD_GOODS = 1000000
COLD_HITS = 10000


def cold_data():
    """A data folder with COLD_GOODS goods, COLD_HITS of them named with
    COLD_TERM, built once (seeded by the emulator, then filled with it
    stopped) and reused."""
    datadir = os.environ.get("COLD_DATA", "/tmp/portal-figures-1m")
    done = os.path.join(datadir, "filled")
    if os.path.exists(done): return datadir
    os.makedirs(datadir, exist_ok=True)
    proc, _ = start_emulator(EXE, datadir)
    proc.terminate(); proc.wait(10)
    db = sqlite3.connect(os.path.join(datadir, "portal.sqlite"))
    # Names of a few words each, so that the trigram index holds many terms.
    db.execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO ximu (id, qiye_id, qiye, lebi_id, lebi, chye_id, chye, ximu_no, ximu, shxi, "
        "jigex, zhko, noth) SELECT 1000000 + i, 1000 + i % 500, '企业' || (i % 500), i % 40, "
        "'类别' || (i % 40), i % 25, '品牌' || (i % 25), 'NO-' || i, "
        "CASE WHEN i % ? = 0 THEN '精装图书' || i ELSE "
        "substr('红橙黄绿青蓝紫黑白灰', 1 + i % 10, 1) || substr('大中小长短厚薄新旧宽', 1 + i / 10 % 10, 1) "
        "|| substr('布纸木铁铜钢瓷玉石皮', 1 + i / 100 % 10, 1) || substr('杯碗盘刀椅桌灯伞鞋帽', 1 + i / 1000 % 10, 1) "
        "|| (i % 997) || '型' END, '红色,大号,', 10 + i % 50, '件', i % 7 != 0 FROM n",
        (COLD_GOODS - 1, COLD_GOODS // COLD_HITS))
    db.commit()
    db.execute("ANALYZE")
    db.close()
    open(done, "w").close()
    return datadir


def percentile(values, q):
    v = sorted(values)
    return v[min(len(v) - 1, int(q * len(v)))] if v else 0


class KeepAlive:
    """One keep-alive connection that sends a GET and reads its whole answer."""

    def __init__(self, port, cookie=None):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.cookie = cookie

    def get(self, path):
        extra = f"Cookie: {self.cookie}\r\n" if self.cookie else ""
        self.s.sendall(f"GET /{path} HTTP/1.1\r\nHost: h\r\n{extra}\r\n".encode())
        data = b""
        while b"\r\n\r\n" not in data:
            b = self.s.recv(65536)
            if not b: raise OSError("closed")
            data += b
        head, body = data.split(b"\r\n\r\n", 1)
        length = 0
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"): length = int(line.split(b":")[1])
        while len(body) < length:
            b = self.s.recv(65536)
            if not b: raise OSError("closed")
            body += b
        return int(head[9:12]), head, body


def coldsearch(p, port):
    seconds = int(os.environ.get("COLD_SECONDS", "30"))
    datadir = proc_datadir(p)
    condition = enc(f"noth=true and ximu like '%{COLD_TERM}%'")
    fields = enc("id,ximu_no,ximu,jigex,zhko,qiye,chye,qiye_id,chye_id,")
    member = KeepAlive(port)
    status, head, _ = member.get("_vti_login/_vti_login2.asp?USER_NO=10001&USER_PASS=demo123&SOFT_VER=3.0")
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"set-cookie:"):
            member.cookie = line.split(b":", 1)[1].split(b";")[0].strip().decode()
    small = ("_vti_product/_vti_detail_onepage.asp?STABLE=XIMU&STRDATA=" + enc("id,ximu,jigex,")
             + "&STOTHER=" + enc("QIYE_ID=1007") + "&STPAGE=1&STPAGESIZE=10&STORDER=" + enc("NOTH,ID"))
    stop = 0
    searches = [0]
    statuses = {}

    def searcher():
        nonlocal stop
        writer = sqlite3.connect(os.path.join(datadir, "portal.sqlite"), timeout=10)
        rnd = 0
        while time.time() < stop:
            rnd += 1
            # Another connection's commit: every answer kept before is dropped.
            writer.execute("UPDATE ximu SET jigex = jigex + 1 WHERE id = 1000001")
            writer.commit()
            for page in range(1 + rnd % 7, 500, 7):
                if time.time() >= stop: break
                for path in (f"_vti_product/_vti_detail_onepage.asp?STABLE=XIMU&STRDATA={fields}"
                             f"&STOTHER={condition}&STPAGE={page}&STPAGESIZE=20&STORDER=" + enc("NOTH,ID"),
                             f"_vti_product/_vti_detail_page.asp?STABLE=XIMU&STOTHER={condition}"
                             f"&STPAGESIZE={20 + page}"):
                    code = member.get(path)[0]
                    statuses[code] = statuses.get(code, 0) + 1
                searches[0] += 1
        writer.close()

    reader = KeepAlive(port)
    reader.get(small)  # kept in the cache from now on, but for the writes

    def measure(until):
        waits = []
        began = time.time()
        while time.time() < until:
            t0 = time.perf_counter()
            reader.get(small)
            waits.append((time.perf_counter() - t0) * 1000)
        total = (time.time() - began) * 1000
        return (f"{len(waits)} reads, p50 {percentile(waits, 0.5):.2f} ms, p99 "
                f"{percentile(waits, 0.99):.2f} ms, p99.9 {percentile(waits, 0.999):.2f} ms, "
                f"{sum(w for w in waits if w > 5) / total * 100:.1f} % of the time in waits over "
                f"5 ms ({sum(w > 5 for w in waits)} waits, the longest {max(waits):.0f} ms)")

    # The machine's own noise first: the small reader alone.
    alone = measure(time.time() + 5)
    stop = time.time() + seconds
    t = threading.Thread(target=searcher, daemon=True)
    t.start()
    beside = measure(stop)
    t.join()
    print(f"small cached reader alone, 5 s: {alone}")
    print(f"small cached reader beside one member's cold searches for {COLD_TERM} ({COLD_HITS} of "
          f"{COLD_GOODS} goods), {seconds} s: {beside}; {searches[0]} searches (page and count) "
          f"answered {statuses}")


def proc_datadir(p):
    return p.args[p.args.index("--data") + 1]


for scenario in (pipelined, big_posts, many_posts, logins, slowreaders, coldsearch):
    if ONLY and scenario.__name__ != ONLY: continue
    if scenario is coldsearch:
        datadir = cold_data()
        port = free_port()
        proc = subprocess.Popen([EXE, "--port", str(port), "--data", datadir],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(600):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close(); break
            except OSError:
                time.sleep(0.1)
    else:
        proc, port = start()
    if scenario is slowreaders:
        # Seeded first, then filled while the emulator is stopped.
        datadir = proc_datadir(proc)
        proc.terminate(); proc.wait(10)
        fill_wide(datadir, 31)
        port = free_port()
        proc = subprocess.Popen([EXE, "--port", str(port), "--data", datadir],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close(); break
            except OSError:
                time.sleep(0.1)
    print(f"[{scenario.__name__}]", flush=True)
    try:
        scenario(proc, port)
    finally:
        proc.terminate(); proc.wait(10)
