#!/usr/bin/env python3
"""The latency lab's delaying proxy: it holds the lab servers' well-known
addresses and forwards every datagram and every TCP byte to the real server,
which then listens on its shadow address, each direction held back by a
one-way delay. One exchange therefore costs two delays, as across a real
network.

  delayproxy.py --log FILE [--delay-ms MS] [--server ADDRESS=MS ...]
                --udp FRONT=BACK ... --tcp FRONT=BACK ...

FRONT and BACK are ADDRESS:PORT. --delay-ms is the one-way delay of every
front address; --server sets another for one front address.

UDP: each client gets its own upstream socket, so replies find their way back.
TCP: the proxy accepts at once, so the client's connect ends at once; to keep
the handshake's round trip, the client's first bytes reach the server no
earlier than three delays after the accept (SYN, SYN+ACK, then the data, as
it would be on the wire). A server that closes, or a client that does, is
passed on after the delay, in order with the data before it.

The log has one JSON object a line per exchange, written when it ends:
  proto    "udp" or "tcp"
  front    the address the client spoke to, "ADDRESS:PORT"
  client   the client's "ADDRESS:PORT"
  start    when the query (UDP) or the connection (TCP) reached the proxy,
           and end when the reply left it for the client (UDP) or the
           connection was closed on both sides (TCP); seconds since the epoch
  up, down bytes from the client and to it
  first    DNS: {"id", "name", "type"} of the query; TCP: the first line the
           client sent (a WHOIS query, an HTTP request line), as Latin-1
  sni      TCP that begins with a TLS ClientHello: the server name it asks
           for ("" without one); "first" then holds no line worth reading
  last     TCP: when the last byte left the proxy for the client (the
           answer's end, even where the connection is kept open longer)
  rcode    DNS replies: the reply's RCODE; a query that had no reply within
           ten seconds is logged with "end": null

Each TCP connection also gets a line {"open": true, "proto", "front",
"client", "start"} when it is accepted, so that a reader can wait until every
connection it saw open has been logged closed.

Prints "ready" on stdout once every front address is bound.
Only inside the lab (tests/lab/lab-run): it binds the lab's addresses.
"""

import argparse
import asyncio
import json
import os
import resource
import signal
import struct
import sys
import time

# A query still without a reply after this long is logged as unanswered.
UDP_FORGET_S = 10.0
# An upstream socket whose client has sent nothing for this long is closed
# (no reply can still be owed to it).
UPSTREAM_IDLE_S = UDP_FORGET_S + 1.0
# A datagram on the lab never exceeds EDNS's usual 4096 octets; TCP reads
# take what is there.
TCP_CHUNK = 65536


def parse_endpoint(text):
    address, _, port = text.rpartition(":")
    return address, int(port)


def dns_question(message):
    """{"id", "name", "type"} of a DNS message's first question, or None."""
    if len(message) < 12:
        return None
    ident, _, qdcount = struct.unpack("!HHH", message[:6])
    if qdcount < 1:
        return {"id": ident, "name": None, "type": None}
    at, labels = 12, []
    while at < len(message):
        length = message[at]
        if length == 0:
            at += 1
            break
        # A compressed or truncated name: a query never has one here.
        if length > 63 or at + 1 + length > len(message):
            return {"id": ident, "name": None, "type": None}
        labels.append(message[at + 1:at + 1 + length].decode("latin-1"))
        at += 1 + length
    if at + 2 > len(message):
        return {"id": ident, "name": None, "type": None}
    qtype = struct.unpack("!H", message[at:at + 2])[0]
    return {"id": ident, "name": ".".join(labels) + ".", "type": qtype}


def tls_server_name(data):
    """The server name of a TLS ClientHello at the start of data: "" when it
    names none, None when data is not (the start of) a ClientHello."""
    # Record: type 22 (handshake), version, length; handshake: type 1.
    if len(data) < 9 or data[0] != 0x16 or data[5] != 0x01:
        return None
    at = 9 + 2 + 32                      # handshake header, version, random
    try:
        at += 1 + data[at]               # session id
        at += 2 + struct.unpack("!H", data[at:at + 2])[0]   # cipher suites
        at += 1 + data[at]               # compression methods
        end = at + 2 + struct.unpack("!H", data[at:at + 2])[0]
        at += 2
        while at + 4 <= end:
            kind, length = struct.unpack("!HH", data[at:at + 4])
            at += 4
            if kind == 0:                # server_name: list length, type 0, name
                name_length = struct.unpack("!H", data[at + 3:at + 5])[0]
                return data[at + 5:at + 5 + name_length].decode("latin-1")
            at += length
    except (IndexError, struct.error):
        return None
    return ""


def dns_rcode(message):
    return message[3] & 0x0F if len(message) >= 4 else None


class Log:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")

    def write(self, entry):
        self.file.write(json.dumps(entry, sort_keys=True) + "\n")
        self.file.flush()


class UdpFront(asyncio.DatagramProtocol):
    """One front address: queries in, delayed; replies back, delayed."""

    def __init__(self, loop, front, back, delay, log):
        self.loop, self.front, self.back, self.delay, self.log = loop, front, back, delay, log
        self.transport = None
        self.upstreams = {}   # client -> upstream transport (or a list of waiting datagrams)
        self.pending = {}     # (client, id) -> log entry of the query in flight
        self.last_used = {}   # client -> when it last sent a query (monotonic)

    def connection_made(self, transport):
        self.transport = transport

    def datagram_received(self, data, client):
        question = dns_question(data)
        entry = {"proto": "udp", "front": "%s:%d" % self.front, "client": "%s:%d" % client,
                 "start": time.time(), "end": None, "up": len(data), "down": 0, "first": question}
        key = (client, question["id"] if question else None)
        old = self.pending.pop(key, None)
        if old:
            self.log.write(old)   # the client asked again before any reply came
        self.pending[key] = entry
        self.loop.call_later(UDP_FORGET_S, self.forget, key, entry)
        self.loop.call_later(self.delay, self.forward, client, data)

    def forward(self, client, data):
        self.last_used[client] = time.monotonic()
        # A client socket that has gone quiet gives its upstream socket back:
        # a batch run of a thousand domains has tens of thousands of them.
        self.loop.call_later(UPSTREAM_IDLE_S, self.close_idle, client)
        upstream = self.upstreams.get(client)
        if upstream is None:
            self.upstreams[client] = [data]
            self.loop.create_task(self.open_upstream(client))
        elif isinstance(upstream, list):
            upstream.append(data)
        else:
            upstream.sendto(data)

    async def open_upstream(self, client):
        front = self

        class Upstream(asyncio.DatagramProtocol):
            def datagram_received(self, data, _):
                front.loop.call_later(front.delay, front.reply, client, data)

        transport, _ = await self.loop.create_datagram_endpoint(Upstream, remote_addr=self.back)
        waiting = self.upstreams[client]
        self.upstreams[client] = transport
        for data in waiting:
            transport.sendto(data)

    def close_idle(self, client):
        upstream = self.upstreams.get(client)
        if upstream is None or isinstance(upstream, list):
            return
        if time.monotonic() - self.last_used.get(client, 0) < UPSTREAM_IDLE_S:
            return
        upstream.close()
        del self.upstreams[client]
        self.last_used.pop(client, None)

    def reply(self, client, data):
        self.transport.sendto(data, client)
        question = dns_question(data)
        entry = self.pending.pop((client, question["id"] if question else None), None)
        if entry:
            entry.update(end=time.time(), down=len(data), rcode=dns_rcode(data))
            self.log.write(entry)

    def forget(self, key, entry):
        if self.pending.get(key) is entry:
            del self.pending[key]
            self.log.write(entry)

    def flush(self):
        for entry in self.pending.values():
            self.log.write(entry)
        self.pending.clear()


class TcpFront:
    """One front address: each connection is a pair of delayed byte streams."""

    def __init__(self, loop, front, back, delay, log):
        self.loop, self.front, self.back, self.delay, self.log = loop, front, back, delay, log

    async def serve(self, reader, writer):
        accepted = time.time()
        accepted_mono = self.loop.time()
        client = writer.get_extra_info("peername")
        entry = {"proto": "tcp", "front": "%s:%d" % self.front, "client": "%s:%d" % client[:2],
                 "start": accepted, "end": None, "last": None, "up": 0, "down": 0, "first": None}
        self.log.write({"open": True, "proto": "tcp", "front": entry["front"], "client": entry["client"],
                        "start": accepted})
        # The server's side is opened once the client's first bytes would
        # have reached it (see the module's note on the handshake).
        handshake_done = accepted_mono + 3 * self.delay
        try:
            back_reader, back_writer = await asyncio.open_connection(*self.back)
        except OSError as error:
            entry.update(end=time.time(), error=str(error))
            self.log.write(entry)
            writer.transport.abort()
            return
        first = bytearray()

        def note_up(chunk):
            entry["up"] += len(chunk)
            if entry["first"] is None:
                first.extend(chunk)
                if "sni" not in entry:
                    name = tls_server_name(bytes(first))
                    if name is not None:
                        entry["sni"] = name
                if b"\n" in first or len(first) > 1024:
                    entry["first"] = bytes(first).split(b"\n")[0].rstrip(b"\r").decode("latin-1")

        def note_down(chunk):
            entry["down"] += len(chunk)
            entry["last"] = time.time()

        await asyncio.gather(
            self.pump(reader, back_writer, note_up, handshake_done),
            self.pump(back_reader, writer, note_down, 0.0),
        )
        for each in (writer, back_writer):
            each.close()
        if entry["first"] is None and first:
            entry["first"] = bytes(first).decode("latin-1")
        entry["end"] = time.time()
        self.log.write(entry)

    async def pump(self, reader, writer, note, not_before):
        """Copies reader to writer, each chunk (and the end) delayed."""
        queue = asyncio.Queue()

        async def deliver():
            while True:
                due, chunk = await queue.get()
                wait = due - self.loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if chunk is None:
                    break
                note(chunk)
                try:
                    writer.write(chunk)
                    await writer.drain()
                except (ConnectionError, OSError):
                    break
            try:
                if writer.can_write_eof():
                    writer.write_eof()
                else:
                    writer.close()
            except (ConnectionError, OSError, RuntimeError):
                pass

        delivery = self.loop.create_task(deliver())
        while True:
            try:
                chunk = await reader.read(TCP_CHUNK)
            except (ConnectionError, OSError):
                chunk = b""
            due = max(self.loop.time() + self.delay, not_before)
            if not chunk:
                queue.put_nowait((due, None))
                break
            queue.put_nowait((due, chunk))
        await delivery


async def main_async(args):
    loop = asyncio.get_running_loop()
    log = Log(args.log)
    delays = dict(args.server)

    def delay_of(front):
        return delays.get(front[0], args.delay_ms) / 1000.0

    udp_fronts, servers = [], []
    for front, back in args.udp:
        transport, protocol = await loop.create_datagram_endpoint(
            lambda f=front, b=back: UdpFront(loop, f, b, delay_of(f), log), local_addr=front)
        udp_fronts.append(protocol)
    for front, back in args.tcp:
        handler = TcpFront(loop, front, back, delay_of(front), log)
        servers.append(await asyncio.start_server(handler.serve, front[0], front[1], reuse_address=True))
    print("ready", flush=True)

    stop = loop.create_future()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, lambda: stop.done() or stop.set_result(None))
    await stop
    for protocol in udp_fronts:
        protocol.flush()
    for server in servers:
        server.close()


def pair(text):
    front, _, back = text.partition("=")
    return parse_endpoint(front), parse_endpoint(back)


def server_delay(text):
    address, _, ms = text.partition("=")
    return address, float(ms)


def main():
    p = argparse.ArgumentParser(description="The latency lab's delaying proxy")
    p.add_argument("--log", required=True, help="append one JSON line per exchange to this file")
    p.add_argument("--delay-ms", type=float, default=0.0, help="one-way delay of every front address")
    p.add_argument("--server", action="append", default=[], type=server_delay, metavar="ADDRESS=MS",
                   help="another one-way delay for one front address")
    p.add_argument("--udp", action="append", default=[], type=pair, metavar="FRONT=BACK")
    p.add_argument("--tcp", action="append", default=[], type=pair, metavar="FRONT=BACK")
    args = p.parse_args()
    if os.environ.get("ORVENA_LAB") != "1":
        print("delayproxy.py: refusing to run outside the isolated lab (tests/lab/lab-run)", file=sys.stderr)
        sys.exit(97)
    # Every client socket costs an upstream one: as many as the system allows.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    asyncio.run(main_async(args))


if __name__ == "__main__":
    main()
