#!/usr/bin/env python3
"""Web servers whose answer never ends, for the memory benchmark
(scripts/bench-endless-body.sh): on each address, port 80, every request
gets "200 OK" with a chunked body without end, 16 KiB a chunk, as fast as
the client reads, until the client closes. Inside the lab only.

  endlessbody.py ADDRESS...

It prints "listening" on stdout once every address is bound, and on
SIGTERM or SIGINT the body bytes sent to each address, one line each
("ADDRESS BYTES CONNECTIONS"), then ends.
"""
import asyncio
import signal
import sys

HEADER = b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
PIECE = 16 * 1024
CHUNK = b"%x\r\n" % PIECE + b"x" * PIECE + b"\r\n"
# A request header larger than this is not a client's; the connection goes.
MAX_HEADER = 16 * 1024

sent = {}
connections = {}


async def serve(address, reader, writer):
    connections[address] += 1
    try:
        header = b""
        while b"\r\n\r\n" not in header:
            data = await reader.read(4096)
            if not data or len(header) > MAX_HEADER:
                return
            header += data
        writer.write(HEADER)
        while True:
            writer.write(CHUNK)
            await writer.drain()
            sent[address] += PIECE
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def main(addresses):
    servers = []
    for address in addresses:
        sent[address] = 0
        connections[address] = 0
        servers.append(await asyncio.start_server(
            lambda r, w, a=address: serve(a, r, w), address, 80, reuse_address=True))
    print("listening", flush=True)
    done = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, done.set)
    await done.wait()
    for server in servers:
        server.close()
    for address in addresses:
        print(address, sent[address], connections[address], flush=True)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    asyncio.run(main(sys.argv[1:]))
