#!/usr/bin/env python3
"""A small forward proxy for the lab: what a customer's computer may name in
its proxy settings. It takes "GET http://host/path" and "CONNECT host:443"
as a browser sends them to a proxy, and reaches the site itself:

  --map HOST=ADDRESS   connects to ADDRESS for HOST (the proxy's own view:
                       a site it reaches where the computer cannot)
  --deny HOST          answers 403 for HOST, to GET and CONNECT alike

It prints "ready" once it listens, and logs one line per request (the
request line) to --log. Lab only: it binds a 127.x address and reaches only
what the lab's resolver and hosts file name."""

import argparse
import select
import socket
import sys
import threading

# A request head longer than this is no browser's.
MAX_HEAD = 16 * 1024
# Neither side keeps a connection of a check open longer than this.
IDLE_SECONDS = 20


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk or len(data) > MAX_HEAD:
            return None, b""
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    return head.decode("latin-1").split("\r\n"), rest


def answer(conn, status, reason):
    body = ("%d %s (lab proxy)\n" % (status, reason)).encode()
    conn.sendall(b"HTTP/1.1 %d %s\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n"
                 b"Connection: close\r\n\r\n" % (status, reason.encode(), len(body)) + body)


def pipe(a, b):
    """Relays both ways until either side closes or both stay idle."""
    sockets = [a, b]
    while True:
        ready, _, _ = select.select(sockets, [], [], IDLE_SECONDS)
        if not ready:
            return
        for s in ready:
            data = s.recv(65536)
            if not data:
                return
            (b if s is a else a).sendall(data)


class Proxy:
    def __init__(self, args):
        self.maps = dict(m.split("=", 1) for m in args.map)
        self.denied = {d.lower() for d in args.deny}
        self.log = open(args.log, "a", buffering=1) if args.log else None
        self.lock = threading.Lock()

    def note(self, line):
        if self.log:
            with self.lock:
                self.log.write(line + "\n")

    def target(self, host, port):
        return socket.create_connection((self.maps.get(host.lower(), host), port), timeout=5)

    def serve(self, conn):
        with conn:
            conn.settimeout(IDLE_SECONDS)
            lines, rest = read_head(conn)
            if not lines:
                return
            self.note(lines[0])
            method, uri, _ = (lines[0].split(" ") + ["", ""])[:3]
            if method == "CONNECT":
                host, _, port = uri.rpartition(":")
                host = host.strip("[]")
                if host.lower() in self.denied:
                    return answer(conn, 403, "Forbidden")
                try:
                    upstream = self.target(host, int(port))
                except OSError:
                    return answer(conn, 502, "Bad Gateway")
                with upstream:
                    conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                    if rest:
                        upstream.sendall(rest)
                    pipe(conn, upstream)
                return
            if not uri.startswith("http://"):
                return answer(conn, 400, "Bad Request")
            hostport, _, path = uri[len("http://"):].partition("/")
            host, _, port = hostport.partition(":")
            if host.lower() in self.denied:
                return answer(conn, 403, "Forbidden")
            try:
                upstream = self.target(host, int(port or 80))
            except OSError:
                return answer(conn, 502, "Bad Gateway")
            with upstream:
                headers = [h for h in lines[1:]
                           if not h.lower().startswith(("proxy-connection:", "connection:", "keep-alive:"))]
                head = ["%s /%s HTTP/1.1" % (method, path)] + headers + ["Connection: close", "", ""]
                upstream.sendall("\r\n".join(head).encode("latin-1") + rest)
                # The origin closes after its answer; so does the proxy.
                upstream.settimeout(IDLE_SECONDS)
                while True:
                    data = upstream.recv(65536)
                    if not data:
                        break
                    conn.sendall(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--port", type=int, default=3128)
    parser.add_argument("--map", action="append", default=[])
    parser.add_argument("--deny", action="append", default=[])
    parser.add_argument("--log")
    args = parser.parse_args()
    if not args.address.startswith("127."):
        sys.exit("webproxy: only a loopback address is served")
    proxy = Proxy(args)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((args.address, args.port))
    server.listen(64)
    print("ready", flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=proxy.serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
