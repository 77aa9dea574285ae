#!/usr/bin/env python3
"""Memory and time figures of the portal emulator, measured on its process.

Starts the emulator (a Release build: build-rel/bin/portal-emulator unless
given) on a free loopback port with a temporary data folder, runs each
scenario in turn and prints whole-process VmRSS / VmHWM from /proc.
Loopback traffic only; every scenario is bounded in count and time.
"""
import os, socket, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulatorprobe import mem, start_emulator

EXE = sys.argv[1] if len(sys.argv) > 1 else "build-rel/bin/portal-emulator"


def request(port, raw, timeout=30):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    s.sendall(raw)
    data = b""
    try:
        while True:
            b = s.recv(65536)
            if not b: break
            data += b
    except socket.timeout:
        pass
    s.close()
    return data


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


for scenario in (pipelined, big_posts, many_posts, logins):
    proc, port = start()
    try:
        scenario(proc, port)
    finally:
        proc.terminate(); proc.wait(10)
