#!/usr/bin/env python3
"""Slow readers against the board server: ATTACKERS connections (spread over 127.0.0.2-5, so
each address stays under the per-address cap) each pipeline PIPELINE list requests and never
read a byte, while a normal client on 127.0.0.1 asks for the same list over one kept-alive
connection and measures each answer. Prints the normal client's latencies.

    bench/slow_readers.py [build/bin] [--attackers 200] [--pipeline 100] [--requests 500]
    bench/slow_readers.py --port PORT   (a server already listening on 127.0.0.1:PORT)
"""
import argparse
import http.client
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

LIST = "/vexor/client/GetInfo.asp?action=GetTopDatas&Code=%C8%AB%B9%FA%D0%C5%CF%A2&inType=8"


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser()
    ap.add_argument("bin", nargs="?", default=os.path.join(here, "build", "bin"))
    ap.add_argument("--attackers", type=int, default=200)
    ap.add_argument("--pipeline", type=int, default=100)
    ap.add_argument("--requests", type=int, default=500)
    ap.add_argument("--limit", type=float, default=30.0, help="seconds the normal client tries")
    ap.add_argument("--port", type=int, help="use the server listening on this port")
    args = ap.parse_args()

    server = None
    if args.port is None:
        work = tempfile.mkdtemp()
        server = subprocess.Popen(
            [os.path.join(args.bin, "velkor-board-server"), "--seed", "demo", "--listen",
             "127.0.0.1:0", "--db", os.path.join(work, "board.db")],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    attackers = []
    try:
        port = args.port
        deadline = time.time() + 60
        while port is None and time.time() < deadline:
            line = server.stdout.readline()
            if not line:
                break
            m = re.search(r"listening on \S+:(\d+)", line)
            if m:
                port = int(m.group(1))
        if port is None:
            sys.exit("the server did not start")

        request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % LIST).encode()
        for i in range(args.attackers):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)  # reads nothing, holds little
            s.bind(("127.0.0.%d" % (2 + i % 4), 0))
            s.settimeout(5)
            try:
                s.connect(("127.0.0.1", port))
                s.setblocking(False)
                data = request * args.pipeline
                try:
                    s.send(data)
                except BlockingIOError:
                    pass
                attackers.append(s)
            except OSError:
                s.close()
        time.sleep(1.0)  # let the pipelines reach the workers

        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        latencies = []
        failures = 0
        start = time.time()
        while len(latencies) < args.requests and time.time() - start < args.limit:
            t = time.perf_counter()
            try:
                conn.request("GET", LIST)
                reply = conn.getresponse()
                reply.read()
                if reply.status != 200:
                    failures += 1
                latencies.append(time.perf_counter() - t)
            except (OSError, http.client.HTTPException):
                failures += 1
                conn.close()
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        latencies.sort()
        if not latencies:
            print("normal client: no answer in %.0f s" % args.limit)
            return
        def pct(p):
            return latencies[min(len(latencies) - 1, int(len(latencies) * p))] * 1000
        print("attackers connected: %d, pipelining %d requests each, never reading"
              % (len(attackers), args.pipeline))
        print("normal client: %d answers in %.1f s, %d failed; p50 %.2f ms, p99 %.2f ms, max %.2f ms"
              % (len(latencies), time.time() - start, failures, pct(0.5), pct(0.99),
                 latencies[-1] * 1000))
    finally:
        for s in attackers:
            s.close()
        if server is not None:
            server.terminate()
            server.wait(timeout=30)


if __name__ == "__main__":
    main()
