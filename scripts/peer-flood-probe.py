#!/usr/bin/env python3
"""Figures of a peer flood against the message window, loopback only.

Starts a copy of the client's message window (build-asan/bin/messaging_peerclient,
its own DATA.MDB in a temporary folder) listening on 127.0.0.2, then:
  1. 64 connections from 127.0.0.3 each send 64 KB and pause 1.1 s, for 30 s;
  2. 64 connections from 127.0.0.3 each send one junk byte every 1.1 s, for 60 s;
  3. a real peer from 127.0.0.4 sends one text.
Prints the history rows, DATA.MDB's size and the client's memory after each
step, and whether the real peer's text was stored. The sanitizer's quarantine of
freed memory is turned off, so that the memory is what the program holds.

    scripts/peer-flood-probe.py [BIN-DIR] [--flood-seconds N] [--junk-seconds N] [--exe FILE]
"""
import argparse, glob, os, socket, sqlite3, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from emulatorprobe import mem  # noqa: E402

LISTEN, FLOOD_FROM, REAL_FROM = "127.0.0.2", "127.0.0.3", "127.0.0.4"
CONNECTIONS = 64


def free_port():
    s = socket.socket()
    s.bind((LISTEN, 0))
    port = s.getsockname()[1]
    s.close()
    return port


def database(pid):
    for fd in glob.glob(f"/proc/{pid}/fd/*"):
        try:
            target = os.readlink(fd)
        except OSError:
            continue
        if target.endswith("DATA.MDB"):
            return target
    return None


def rows(path, where=""):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=30)
    try:
        return db.execute("SELECT COUNT(*) FROM XIXI " + where).fetchone()[0]
    finally:
        db.close()


def figures(label, proc, path, base_size):
    m = mem(proc.pid)
    size = os.path.getsize(path) / 1e6
    print(f"{label:28} rows {rows(path):6}  DATA.MDB +{size - base_size:7.1f} MB"
          f"  RSS {m['VmRSS']:5} MB  peak {m['VmHWM']:5} MB", flush=True)


def connect(port):
    """A connection from the flooding address; None when the window does not take it."""
    try:
        return socket.create_connection((LISTEN, port), 5, (FLOOD_FROM, 0))
    except OSError:
        return None


def flood(port, seconds, payload):
    socks = [connect(port) for _ in range(CONNECTIONS)]
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for i, s in enumerate(socks):
            try:
                if s is None:
                    raise OSError
                s.sendall(payload)
            except OSError:
                # Closed by the window (silence, or room for another), or a
                # send that waited too long: a new connection for the next round.
                if s is not None:
                    s.close()
                socks[i] = connect(port)
        time.sleep(1.1)
    for s in socks:
        if s is not None:
            s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bindir", nargs="?", default="build-asan/bin")
    ap.add_argument("--flood-seconds", type=float, default=30)
    ap.add_argument("--junk-seconds", type=float, default=60)
    ap.add_argument("--exe", help="another build of the peer client (default BIN-DIR's)")
    a = ap.parse_args()
    exe = a.exe or os.path.join(a.bindir, "messaging_peerclient")
    port = free_port()
    tmp = tempfile.mkdtemp(prefix="peer-flood-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0",
               XDG_CONFIG_HOME=tmp + "/config", XDG_DATA_HOME=tmp + "/data",
               XDG_CACHE_HOME=tmp + "/cache", XDG_RUNTIME_DIR=tmp + "/run",
               CLIENT_BIN_DIR=os.path.abspath(a.bindir))
    os.makedirs(tmp + "/run", mode=0o700)
    # No portal: the window's relay fetch fails at once and is not needed.
    proc = subprocess.Popen([exe, "http://127.0.0.1:9/", LISTEN, str(port), "12", "M"],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=env, text=True)
    try:
        line = proc.stdout.readline().strip()
        if line != "ready":
            sys.exit(f"peerclient: {line}")
        path = database(proc.pid)
        base = os.path.getsize(path) / 1e6
        figures("start", proc, path, base)
        header = b"5@P,"
        flood(port, a.flood_seconds, header + b"x" * (64 * 1024 - len(header)))
        time.sleep(2)
        figures(f"64 x 64 KB / 1.1 s, {a.flood_seconds:.0f} s", proc, path, base)
        before = rows(path)
        flood(port, a.junk_seconds, b"j")
        time.sleep(2)
        print(f"junk bytes: {rows(path) - before} rows in {a.junk_seconds:.0f} s")
        figures(f"64 x 1 byte / 1.1 s, {a.junk_seconds:.0f} s", proc, path, base)
        real = socket.create_connection((LISTEN, port), 5, (REAL_FROM, 0))
        real.sendall("77@真客户,报价收到了吗".encode("gbk"))
        real.close()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and rows(path, "WHERE content = '报价收到了吗'") == 0:
            time.sleep(0.2)
        print("real peer's text stored:", rows(path, "WHERE content = '报价收到了吗'") == 1)
        figures("end", proc, path, base)
    finally:
        try:
            proc.stdin.write("quit\n")
            proc.stdin.flush()
            proc.wait(20)
        except Exception:
            proc.kill()
            proc.wait()


if __name__ == "__main__":
    main()
