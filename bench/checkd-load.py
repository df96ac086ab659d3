#!/usr/bin/env python3
"""Load run of orvena-checkd, on purpose and never in the test pass: two
instances behind an nginx (upstream, one client to one instance), 200
clients at once, each from its own loopback address, each asking more
checks than a minute allows. Run inside the lab world, which gives the
service its resolver (the lab's Unbound) and its sites (the lab's nginx):

    tests/lab/lab-run --hosts BUILD/tests/lab/hosts --trust -- \\
        BUILD/tests/lab/orvena-lab --fresh -- python3 bench/checkd-load.py --checkd BUILD/checkd/orvena-checkd

(scripts/bench-checkd.sh does that). Every request must be answered: 200
up to the limit, 429 past it, nothing else; each instance's memory is
sampled before, during and after. Bounded: it sends clients x requests
requests and stops by itself.
"""
import argparse
import http.client
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

FRONT = "127.0.76.1"
FRONT_PORT = 8090
INSTANCES = ["127.0.76.11", "127.0.76.12"]
LIMIT = 10  # checks per client address per minute, as in production


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def wait_accepting(address, port, seconds=10):
    import socket
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            socket.create_connection((address, port), timeout=0.2).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--checkd", required=True)
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--requests", type=int, default=12, help="per client; the limit is 10 a minute")
    parser.add_argument("--domain", default="good.test")
    parser.add_argument("--rounds", type=int, default=3,
                        help="the same load again, from new addresses: memory must not grow round by round")
    args = parser.parse_args()
    if os.environ.get("ORVENA_LAB") != "1":
        sys.exit("checkd-load.py: run it inside the lab (tests/lab/lab-run)")

    work = tempfile.mkdtemp(prefix="checkd-load-")
    daemons = []
    for address in INSTANCES:
        conf = os.path.join(work, f"{address}.conf")
        with open(conf, "w") as f:
            f.write(f"[checkd]\nlisten = {address}\nport = 8091\nresolver = 127.0.53.1\n"
                    f"trusted_proxies = 127.0.0.1/32\nallow_ranges = 127.0.80.0/20\n"
                    f"max_checks = 256\nchecks_per_minute = {LIMIT}\n")
        log = open(os.path.join(work, f"{address}.log"), "w")
        daemons.append(subprocess.Popen([args.checkd, "--config", conf], stderr=log))
    nginx_conf = os.path.join(work, "nginx.conf")
    with open(nginx_conf, "w") as f:
        f.write(f"""daemon off; master_process off; user root root; worker_rlimit_nofile 8192;
pid {work}/nginx.pid; error_log {work}/error.log warn;
events {{ worker_connections 4096; }}
http {{
    client_body_temp_path {work}/cb; proxy_temp_path {work}/px; fastcgi_temp_path {work}/fc;
    uwsgi_temp_path {work}/uw; scgi_temp_path {work}/sc; access_log off;
    upstream orvena_checkd {{
        hash $remote_addr consistent;
        server {INSTANCES[0]}:8091 max_fails=0; server {INSTANCES[1]}:8091 max_fails=0;
    }}
    server {{
        listen {FRONT}:{FRONT_PORT} backlog=1024;
        client_max_body_size 1k;
        location = /v1/check {{
            proxy_pass http://orvena_checkd;
            proxy_set_header X-Forwarded-For $remote_addr;
            proxy_read_timeout 30s;
        }}
    }}
}}
""")
    nginx = subprocess.Popen(["nginx", "-p", work, "-c", nginx_conf, "-e", os.path.join(work, "error.log")])
    try:
        for address in INSTANCES:
            if not wait_accepting(address, 8091):
                sys.exit(f"orvena-checkd on {address} did not start")
        if not wait_accepting(FRONT, FRONT_PORT):
            sys.exit("nginx did not start")

        all_ok = True
        for rnd in range(args.rounds):
            sources = [f"127.0.{78 + 2 * rnd + i // 250}.{i % 250 + 1}" for i in range(args.clients)]
            for source in sources:
                subprocess.run(["ip", "addr", "replace", source + "/32", "dev", "lo"], check=True)

            body = json.dumps({"domain": args.domain})
            statuses = {}
            lost = []
            durations = []
            lock = threading.Lock()
            start_gate = threading.Event()

            def client(source):
                start_gate.wait()
                for n in range(args.requests):
                    begun = time.monotonic()
                    try:
                        connection = http.client.HTTPConnection(FRONT, FRONT_PORT, timeout=40, source_address=(source, 0))
                        connection.request("POST", "/v1/check", body, {"Content-Type": "application/json"})
                        reply = connection.getresponse()
                        reply.read()
                        status = reply.status
                        connection.close()
                    except Exception as error:  # a request without an answer is a lost one
                        with lock:
                            lost.append(f"{source}#{n}: {error}")
                        continue
                    with lock:
                        statuses.setdefault(source, []).append(status)
                        durations.append(time.monotonic() - begun)

            threads = [threading.Thread(target=client, args=(s,)) for s in sources]
            for t in threads:
                t.start()
            before = [rss_kib(d.pid) for d in daemons]
            samples = []
            sampling = True

            def sample():
                while sampling:
                    samples.append([rss_kib(d.pid) for d in daemons])
                    time.sleep(0.1)
            sampler = threading.Thread(target=sample)
            sampler.start()
            clock = time.monotonic()
            start_gate.set()
            for t in threads:
                t.join()
            elapsed = time.monotonic() - clock
            sampling = False
            sampler.join()
            time.sleep(0.5)
            after = [rss_kib(d.pid) for d in daemons]

            total = args.clients * args.requests
            counts = {}
            wrong = []
            for source, got in statuses.items():
                for status in got:
                    counts[status] = counts.get(status, 0) + 1
                want = [200] * min(LIMIT, args.requests) + [429] * max(0, args.requests - LIMIT)
                if got != want:
                    wrong.append(f"{source}: {got}")
            durations.sort()
            peak = [max(s[i] for s in samples) if samples else 0 for i in range(len(daemons))]
            print(f"round {rnd + 1}: clients {args.clients}, requests {total} in {elapsed:.2f} s ({total / elapsed:.0f}/s)")
            print("answers: " + ", ".join(f"{k}: {v}" for k, v in sorted(counts.items())) + f", lost: {len(lost)}")
            if durations:
                print(f"latency: median {durations[len(durations) // 2] * 1000:.0f} ms, "
                      f"95% {durations[int(len(durations) * 0.95)] * 1000:.0f} ms, max {durations[-1] * 1000:.0f} ms")
            for i, address in enumerate(INSTANCES):
                print(f"{address}: RSS {before[i]} KiB before, {peak[i]} KiB at most, {after[i]} KiB after")
            for line in lost[:10] + wrong[:10]:
                print("  " + line)

            all_ok = all_ok and not lost and not wrong
        ok = all_ok
        print("OK: every request answered, 429 exactly past the limit" if ok else "FAILED")
        return 0 if ok else 1
    finally:
        nginx.terminate()
        for d in daemons:
            d.terminate()
        for p in [nginx] + daemons:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


if __name__ == "__main__":
    sys.exit(main())
