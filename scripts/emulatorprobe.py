"""Pieces the emulator's figure scripts share: a free loopback port, the
emulator started on it, its process's memory, and values encoded as the
client encodes them."""
import socket, subprocess, time


def free_port():
    s = socket.socket(); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close(); return p


def mem(pid):
    """VmRSS and VmHWM of a process, in MB."""
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("VmRSS", "VmHWM")):
                k, v = line.split(":"); out[k] = int(v.split()[0]) // 1024
    return out


def enc(text):
    """A value as the client encodes it: every GBK byte as %XX."""
    return "".join("%%%02X" % b for b in text.encode("gbk"))


def start_emulator(exe, datadir, log=None):
    """Starts the emulator with seed data on a free loopback port and waits
    until it takes connections: the process and its port."""
    port = free_port()
    args = [exe, "--port", str(port), "--data", datadir, "--seed"]
    if log: args += ["--log", log]
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close(); break
        except OSError:
            time.sleep(0.05)
    return p, port
