#!/usr/bin/env python3
"""The lab's stand-in for the RIPE NCC WHOIS server (RFC 3912).

Listens on ADDRESS:PORT, reads one query line per connection and answers with a
RIPE-style object for the lab address it names: the "%" header lines, an
inetnum: (IPv4) or inet6num: (IPv6) object with its netname: line, a blank line, then it closes the
connection. The hosting provider's lab ranges are registered as MIRVALO-NET,
the other lab ranges under other names.

Modes (--mode) for the clients' failure paths:
  normal   answer and close
  hang     answer but never close the connection
  refuse   hold the address without listening: every connection is refused
  stall    listen with a full accept queue: connections never complete
  close    close without answering
  nul      answer, then a NUL byte, then more text
  high     answer with a line of every byte value above 127
  slow     answer in small pieces with pauses between them
  nulnet   answer with a NUL byte before the netname: line
  denied   answer with RIPE's block message ("%ERROR:201: access denied")
  registry the .ru registry's WHOIS (whois.tcinet.ru): paid-till and
           free-date lines of the lab's .ru domains (REGISTRY), dated from
           the responder's start; "No entries found" for any other name

Prints "ready" on stdout once connections can be made. With --log FILE, one
line per connection ("MODE QUERY") is appended to FILE.
"""

import argparse
import datetime
import ipaddress
import socket
import sys
import threading
import time

# The lab's address plan; the first matching range wins.
RANGES = [
    ("127.0.10.0/24", "MIRVALO-NET", "Orvena hosting: name servers"),
    ("127.0.11.0/24", "MIRVALO-NET", "Orvena hosting: name servers"),
    ("127.0.80.0/24", "MIRVALO-NET", "Orvena hosting: web sites"),
    ("127.0.81.0/24", "MIRVALO-NET", "Orvena hosting: web sites"),
    ("127.0.83.0/24", "MIRVALO-NET", "Orvena hosting: TLS web sites"),
    ("127.0.84.0/24", "MIRVALO-NET", "Orvena hosting: web sites"),
    ("2001:db8:80::/48", "MIRVALO-NET", "Orvena hosting: web sites, IPv6"),
    ("2001:db8:90::/48", "FOREIGN-NET", "Another hosting provider: web sites, IPv6"),
    ("fd77::11:0/112", "MIRVALO-NET", "Orvena hosting: name servers, IPv6 (the lab's unique-local loopback)"),
    ("fd77::/16", "MIRVALO-NET", "Orvena hosting: the lab's IPv6 on loopback"),
    ("127.0.1.0/24", "LAB-ROOT-NET", "Lab root name servers"),
    ("127.0.2.0/24", "LAB-TLD-NET", "Lab top-level name servers"),
    ("127.0.20.0/24", "FOREIGN-NET", "Another hosting provider: name servers"),
    ("127.0.43.0/24", "LAB-WHOIS-NET", "Lab WHOIS service"),
    ("127.0.53.0/24", "ISP-CUSTOMERS-NET", "The customer's Internet provider"),
    ("127.0.90.0/24", "FOREIGN-NET", "Another hosting provider: web sites"),
    ("127.0.0.0/8", "LAB-LOOPBACK", "Lab loopback, not otherwise assigned"),
]

HEADER = (
    "% This is the RIPE Database query service.\n"
    "% The objects are in RPSL format.\n"
    "%\n"
    "% The RIPE Database is subject to Terms and Conditions.\n"
    "% See http://www.ripe.net/db/support/db-terms-conditions.pdf\n"
    "\n"
    "% Note: this output has been filtered.\n"
    "%       To receive output for a database update, use the \"-B\" flag.\n"
    "\n"
)

MAX_QUERY = 1024  # RFC 3912 queries are one short line
QUERY_TIMEOUT = 5.0  # seconds a client may take to send its line


def answer_for(query, ranges):
    """The answer text for a query line (the last word is the address)."""
    words = query.split()
    try:
        address = ipaddress.ip_address(words[-1]) if words else None
    except ValueError:
        address = None
    for network, netname, descr in ranges if address else []:
        net = ipaddress.ip_network(network)
        if address.version == net.version and address in net:
            # IPv4 objects name a span, IPv6 ones (inet6num) a prefix.
            if net.version == 4:
                key, span = "inetnum", "%s - %s" % (net.network_address, net.broadcast_address)
            else:
                key, span = "inet6num", str(net)
            return (HEADER
                    + "%% Information related to '%s'\n\n" % span
                    + "%-16s%s\n" % (key + ":", span)
                    + "netname:        %s\n" % netname
                    + "descr:          %s\n" % descr
                    + "country:        RU\n"
                    + "status:         ASSIGNED PA\n"
                    + "mnt-by:         LAB-MNT\n"
                    + "source:         RIPE # Filtered\n"
                    + "\n"
                    + "% This query was served by the lab WHOIS responder.\n"
                    + "\n")
    return HEADER + "%ERROR:101: no entries found\n%\n% No entries found in source RIPE.\n\n"


def denied_for(query):
    """RIPE's answer to an address it has blocked for asking too much."""
    words = query.split()
    who = words[-1] if words else ""
    return (HEADER
            + "%%ERROR:201: access denied for %s\n" % who
            + "%\n"
            + "% Sorry, access from your host has been permanently\n"
            + "% denied because of a repeated excessive querying.\n"
            + "% For more information, see\n"
            + "% https://docs.db.ripe.net/FAQ/#why-did-i-receive-an-error-201-access-denied\n"
            + "\n")


# The registry's view of the lab's .ru domains: days from the responder's
# start to paid-till (an hour on top keeps the whole days of a test run),
# and to free-date (None: the line is left out). Every answer of one start
# gives the same dates, as a registry does within a day.
REGISTRY = {
    "reg-soon.ru": (10, 40),
    "reg-lapsed.ru": (-5, 25),
    "reg-lapsed-nofree.ru": (-5, None),
    "reg-ok.ru": (200, 230),
}


STARTED = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)


def registry_answer(query):
    name = query.strip().lower().rstrip(".")
    if name not in REGISTRY:
        return "No entries found for the selected source(s).\n"
    paid, free = REGISTRY[name]
    now = STARTED
    lines = ["% TCI Whois Service. Terms of use:", "% https://tcinet.ru/documents/whois_ru_rf.pdf", "",
             "domain:        %s" % name.upper(),
             "nserver:       ns1.orvena.ru.",
             "nserver:       ns2.orvena.ru.",
             "state:         REGISTERED, DELEGATED, VERIFIED",
             "org:           Lab Customer",
             "registrar:     LAB-RU",
             "created:       2020-01-01T00:00:00Z",
             "paid-till:     %s" % (now + datetime.timedelta(days=paid, hours=1)).strftime("%Y-%m-%dT%H:%M:%SZ")]
    if free is not None:
        lines.append("free-date:     %s" % (now + datetime.timedelta(days=free)).strftime("%Y-%m-%d"))
    lines += ["source:        TCI", "", "Last updated on %s" % now.strftime("%Y-%m-%dT%H:%M:%SZ"), ""]
    return "\n".join(lines)


def read_query(conn):
    conn.settimeout(QUERY_TIMEOUT)
    data = b""
    try:
        while b"\n" not in data and len(data) < MAX_QUERY:
            chunk = conn.recv(MAX_QUERY)
            if not chunk:
                break
            data += chunk
    except OSError:
        pass
    return data.split(b"\n")[0].rstrip(b"\r").decode("latin-1")


def serve(conn, args, ranges, log_lock):
    with conn:
        query = read_query(conn)
        if args.log:
            with log_lock, open(args.log, "a", encoding="latin-1") as f:
                f.write("%s %s\n" % (args.mode, query))
        if args.mode == "close":
            return
        if args.mode == "registry":
            body = registry_answer(query).encode("latin-1")
        else:
            body = answer_for(query, ranges).encode("latin-1")
        try:
            if args.mode == "nul":
                conn.sendall(body + b"\x00netname:        MIRVALO-NET\n% after the NUL byte\n")
            elif args.mode == "nulnet":
                cut = body.index(b"netname:")
                conn.sendall(body[:cut] + b"\x00" + body[cut:])
            elif args.mode == "denied":
                conn.sendall(denied_for(query).encode("latin-1"))
            elif args.mode == "high":
                conn.sendall(body + b"remarks:        " + bytes(range(128, 256)) + b"\n")
            elif args.mode == "slow":
                for i in range(0, len(body), args.piece):
                    conn.sendall(body[i:i + args.piece])
                    time.sleep(args.delay)
            else:
                conn.sendall(body)
            if args.mode == "hang":
                # Keep the connection open until the client goes away.
                conn.settimeout(None)
                while conn.recv(4096):
                    pass
        except OSError:
            pass


def parse_range(text):
    network, _, netname = text.partition("=")
    ipaddress.ip_network(network)
    return (network, netname, "Lab range given on the command line")


def main():
    p = argparse.ArgumentParser(description="Lab WHOIS responder")
    p.add_argument("--address", default="127.0.43.1")
    p.add_argument("--port", type=int, default=43)
    p.add_argument("--mode", default="normal",
                   choices=["normal", "hang", "refuse", "stall", "close", "nul", "high", "slow", "registry",
                            "nulnet", "denied"])
    p.add_argument("--log", help="append one line per connection to this file")
    p.add_argument("--range", action="append", default=[], type=parse_range, metavar="CIDR=NETNAME",
                   help="extra range, matched before the built-in table")
    p.add_argument("--piece", type=int, default=16, help="bytes per piece in slow mode")
    p.add_argument("--delay", type=float, default=0.02, help="seconds between pieces in slow mode")
    args = p.parse_args()
    ranges = args.range + RANGES

    family = socket.AF_INET6 if ":" in args.address else socket.AF_INET
    server = socket.socket(family, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((args.address, args.port))

    if args.mode == "refuse":
        # Bound but not listening: the kernel answers every SYN with a reset.
        print("ready", flush=True)
        threading.Event().wait()
    if args.mode == "stall":
        # Backlog 0 holds one completed connection; fill it with our own, and
        # the kernel drops every later SYN, so clients stay connecting.
        server.listen(0)
        fillers = []
        for _ in range(2):
            c = socket.socket(family, socket.SOCK_STREAM)
            c.setblocking(False)
            c.connect_ex((args.address, args.port))
            fillers.append(c)
        time.sleep(0.2)
        print("ready", flush=True)
        threading.Event().wait()

    server.listen(64)
    print("ready", flush=True)
    log_lock = threading.Lock()
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, args, ranges, log_lock), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
