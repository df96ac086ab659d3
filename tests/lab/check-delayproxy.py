#!/usr/bin/env python3
"""Checks the latency lab's delaying proxy (delayproxy.py) inside the lab: a
DNS exchange over UDP and one over TCP, a WHOIS-like exchange where the server
closes, and a refused back end, each behind a proxy with a one-way delay.

- every byte arrives unchanged, and replies find their client;
- an exchange takes at least two delays (UDP) and, on TCP, at least four
  (the handshake's round trip, then the query's), never less; the upper
  bounds are generous, only to catch a proxy that hangs;
- the log has one line per exchange with the DNS question, the first line
  a TCP client sent, and start and end in order; a connection that begins
  with a TLS ClientHello has the server name it asks for ("" for none).

Exits 0 when every check passes, 1 with the failures listed otherwise.
"""

import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DELAY_MS = 40
FRONT, BACK = "127.0.77.1", "127.100.77.1"
REFUSED_FRONT, REFUSED_BACK = "127.0.77.2", "127.100.77.2"

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def query(ident, name, qtype):
    wire = struct.pack("!HHHHHH", ident, 0x0100, 1, 0, 0, 0)
    for label in name.split("."):
        wire += bytes([len(label)]) + label.encode()
    return wire + b"\x00" + struct.pack("!HH", qtype, 1)


def client_hello(server_name):
    """The first bytes a TLS client sends, made in memory (no peer needed)."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_hostname=server_name)
    try:
        tls.do_handshake()
    except ssl.SSLWantReadError:
        pass
    return outgoing.read()


def udp_server():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((BACK, 5353))

    def serve():
        while True:
            data, peer = s.recvfrom(4096)
            reply = bytearray(data)
            reply[2] |= 0x80   # QR: a reply, otherwise the same bytes
            s.sendto(bytes(reply), peer)

    threading.Thread(target=serve, daemon=True).start()


def tcp_server():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((BACK, 4343))
    s.listen(8)

    def serve():
        while True:
            conn, _ = s.accept()
            with conn:
                data = b""
                # A line, or (TLS: binary) everything up to the client's end.
                while b"\n" not in data or data[:1] == b"\x16":
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                conn.sendall(b"answer to " + data)   # then close, as WHOIS does

    threading.Thread(target=serve, daemon=True).start()


def main():
    udp_server()
    tcp_server()
    log = tempfile.NamedTemporaryFile(suffix=".log", delete=False).name
    proxy = subprocess.Popen(
        [sys.executable, os.path.join(HERE, "delayproxy.py"), "--log", log, "--delay-ms", str(DELAY_MS),
         "--udp", "%s:5353=%s:5353" % (FRONT, BACK), "--tcp", "%s:4343=%s:4343" % (FRONT, BACK),
         "--tcp", "%s:4343=%s:4343" % (REFUSED_FRONT, REFUSED_BACK)],
        stdout=subprocess.PIPE)
    try:
        check(proxy.stdout.readline().strip() == b"ready", "the proxy did not report ready")
        delay = DELAY_MS / 1000.0

        # UDP: two clients at once; each gets its own reply, after two delays.
        clients = []
        for ident in (0x1111, 0x2222):
            c = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            c.settimeout(3)
            clients.append((ident, c))
        started = time.monotonic()
        for ident, c in clients:
            c.sendto(query(ident, "good.test", 2), (FRONT, 5353))
        for ident, c in clients:
            reply, peer = c.recvfrom(4096)
            took = time.monotonic() - started
            check(struct.unpack("!H", reply[:2])[0] == ident, "UDP: a reply went to the wrong client")
            check(reply[4:] == query(ident, "good.test", 2)[4:], "UDP: the bytes changed on the way")
            check(peer == (FRONT, 5353), "UDP: the reply came from %s, not the front address" % (peer,))
            check(took >= 2 * delay - 0.002, "UDP: an exchange took %.3f s, less than two delays" % took)
            check(took < 2 * delay + 1.5, "UDP: an exchange took %.3f s" % took)

        # TCP: query, answer, the server closes; the client sees all of it
        # no earlier than four delays after it connected.
        started = time.monotonic()
        c = socket.create_connection((FRONT, 4343), timeout=3)
        c.sendall(b"127.0.80.1\r\n")
        answer = b""
        while True:
            chunk = c.recv(4096)
            if not chunk:
                break
            answer += chunk
        took = time.monotonic() - started
        c.close()
        check(answer == b"answer to 127.0.80.1\r\n", "TCP: got %r" % answer)
        check(took >= 4 * delay - 0.002, "TCP: the exchange took %.3f s, less than four delays" % took)
        check(took < 4 * delay + 1.5, "TCP: the exchange took %.3f s" % took)

        # TLS: the ClientHello reaches the server unchanged; the log names
        # the server name it asks for.
        for name in ("good.test", None):
            hello = client_hello(name)
            c = socket.create_connection((FRONT, 4343), timeout=3)
            c.sendall(hello)
            c.shutdown(socket.SHUT_WR)
            answer = b""
            while True:
                chunk = c.recv(65536)
                if not chunk:
                    break
                answer += chunk
            c.close()
            check(answer == b"answer to " + hello, "TLS: the ClientHello changed on the way")

        # A back end that refuses: the client's connection is closed, not kept.
        c = socket.create_connection((REFUSED_FRONT, 4343), timeout=3)
        try:
            check(c.recv(4096) == b"", "TCP: data from a refused back end")
        except ConnectionResetError:
            pass
        c.close()
        time.sleep(0.2)
    finally:
        proxy.terminate()
        proxy.wait(5)

    entries = [json.loads(line) for line in open(log) if line.strip()]
    os.unlink(log)
    udp = [e for e in entries if e["proto"] == "udp"]
    tcp = [e for e in entries if e["proto"] == "tcp" and not e.get("open")]
    opened = [e for e in entries if e.get("open")]
    check(len(udp) == 2, "log: %d UDP exchanges, not 2" % len(udp))
    for e in udp:
        check(e["first"]["name"] == "good.test." and e["first"]["type"] == 2, "log: question %r" % e["first"])
        check(e["end"] is not None and e["end"] - e["start"] >= 2 * delay - 0.002, "log: UDP times %r" % e)
        check(e["rcode"] == 0 and e["up"] == e["down"], "log: UDP entry %r" % e)
    check(len(tcp) == 4 and len(opened) == 4, "log: %d TCP exchanges, %d opened, not 4 each" % (len(tcp), len(opened)))
    answered = [e for e in tcp if e["first"] == "127.0.80.1"]
    check(len(answered) == 1, "log: no TCP entry with the query line: %r" % tcp)
    for e in answered:
        check(e["last"] is not None and e["start"] <= e["last"] <= e["end"], "log: TCP times %r" % e)
        check(e["down"] == len(b"answer to 127.0.80.1\r\n"), "log: TCP bytes %r" % e)
    check(any("error" in e for e in tcp), "log: the refused back end is not logged as an error: %r" % tcp)
    names = sorted(e["sni"] for e in tcp if "sni" in e)
    check(names == ["", "good.test"], "log: TLS server names %r, not good.test and none" % names)

    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("delaying proxy: every check passed")
    return 1 if failures else 0


if __name__ == "__main__":
    if os.environ.get("ORVENA_LAB") != "1":
        print("check-delayproxy.py: run it inside the lab (tests/lab/lab-run)", file=sys.stderr)
        sys.exit(97)
    sys.exit(main())
