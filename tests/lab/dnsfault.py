#!/usr/bin/env python3
"""A name server with one fault, in front of a real one (NSD).

Every query goes to the upstream server and its reply comes back, except
for what the fault changes:

  no-aa      the AA flag is cleared in every reply (a server that serves the
             zone from a copy it does not call authoritative)
  drop-edns  a query that carries an OPT record is dropped unanswered (an
             old server, or a firewall before it, that drops what it does
             not know); a plain query is answered
  no-tcp     nothing listens on TCP: every connection is refused

    dnsfault.py --listen ADDRESS --upstream ADDRESS --fault FAULT

Runs until killed; the lab (tests/support/labworld.cpp) starts one per fault.
Only for use inside the lab.
"""

import argparse
import socket
import struct
import threading

# The upstream is on loopback and answers at once; a lost reply is the
# client's to retry.
UPSTREAM_WAIT_S = 2.0
MAX_TCP_MESSAGE = 65535


def has_opt(query):
    """True when the query's additional section is not empty: resolvers put
    only the OPT record there (RFC 6891 6.1.1)."""
    return len(query) >= 12 and struct.unpack("!H", query[10:12])[0] > 0


def changed(reply, fault):
    if fault == "no-aa" and len(reply) >= 3:
        reply = bytearray(reply)
        reply[2] &= ~0x04  # AA, RFC 1035 4.1.1
        return bytes(reply)
    return reply


def ask_udp(upstream, query):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(UPSTREAM_WAIT_S)
        s.connect((upstream, 53))
        s.send(query)
        try:
            return s.recv(MAX_TCP_MESSAGE)
        except socket.timeout:
            return None


def read_exactly(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def ask_tcp(upstream, query):
    with socket.create_connection((upstream, 53), timeout=UPSTREAM_WAIT_S) as s:
        s.sendall(struct.pack("!H", len(query)) + query)
        head = read_exactly(s, 2)
        return read_exactly(s, struct.unpack("!H", head)[0]) if head else None


def serve_udp(sock, upstream, fault):
    def answer(query, client):
        if fault == "drop-edns" and has_opt(query):
            return
        reply = ask_udp(upstream, query)
        if reply:
            sock.sendto(changed(reply, fault), client)

    while True:
        query, client = sock.recvfrom(MAX_TCP_MESSAGE)
        threading.Thread(target=answer, args=(query, client), daemon=True).start()


def serve_tcp(listener, upstream, fault):
    def connection(conn):
        with conn:
            conn.settimeout(UPSTREAM_WAIT_S * 5)
            try:
                while True:
                    head = read_exactly(conn, 2)
                    if not head:
                        return
                    query = read_exactly(conn, struct.unpack("!H", head)[0])
                    if query is None:
                        return
                    if fault == "drop-edns" and has_opt(query):
                        continue
                    reply = ask_tcp(upstream, query)
                    if reply is None:
                        return
                    reply = changed(reply, fault)
                    conn.sendall(struct.pack("!H", len(reply)) + reply)
            except OSError:
                return

    while True:
        conn, _ = listener.accept()
        threading.Thread(target=connection, args=(conn,), daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--listen", required=True)
    parser.add_argument("--upstream", required=True)
    parser.add_argument("--fault", required=True, choices=["no-aa", "drop-edns", "no-tcp"])
    args = parser.parse_args()

    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind((args.listen, 53))
    if args.fault != "no-tcp":
        tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        tcp.bind((args.listen, 53))
        tcp.listen(16)
        threading.Thread(target=serve_tcp, args=(tcp, args.upstream, args.fault), daemon=True).start()
    serve_udp(udp, args.upstream, args.fault)


if __name__ == "__main__":
    main()
