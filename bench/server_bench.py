#!/usr/bin/python3
"""Measures the leaderboard server against its floors, in one run.

    bench/server_bench.py [BUILD] [--players N] [--submissions N] [--seconds S]
                          [--cores LIST] [--load-cores LIST] [--json FILE]

BUILD (default: build) is configured with -DQUIBBIX_BENCH=ON. A PostgreSQL
cluster of its own in a temporary folder (initdb as an unprivileged user, also
under root), it and quibbix-server pinned together to --cores (default 0,1),
the load generator (quibbix_server_bench) on --load-cores (default 2-9).
Prints a markdown table: figure | floor | server | ratio | goal | meets.
bench/README.md says what each figure is. Standard library only.
"""
import argparse
import json
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import time

PG = "/usr/lib/postgresql/15/bin"
DB_USER = "quibbix-db"
TUNABLES = "glibc.malloc.tcache_count=1000"


def find_program(build, name):
    for folder, subfolders, files in os.walk(build):
        subfolders[:] = [s for s in subfolders if s != "CMakeFiles" and not s.startswith(".")]
        if name in files and os.access(os.path.join(folder, name), os.X_OK):
            return os.path.join(folder, name)
    sys.exit(f"server_bench.py: no {name} under {build}: configure with -DQUIBBIX_BENCH=ON and build")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def memory_kib(pid):
    """(VmRSS, VmHWM) of a process, in KiB."""
    found = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                found[key] = int(value.split()[0])
    return found["VmRSS"], found["VmHWM"]


class Cluster:
    """PostgreSQL in a folder of its own, on a socket there, pinned to the cores."""

    def __init__(self, folder, cores):
        self.folder = folder
        self.data = os.path.join(folder, "pg")
        self.as_owner = []
        if os.getuid() == 0:
            try:
                pwd.getpwnam(DB_USER)
            except KeyError:
                subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                                "--shell", "/usr/sbin/nologin", DB_USER], check=True)
            os.chmod(folder, 0o755)
            os.makedirs(self.data, mode=0o700)
            shutil.chown(self.data, DB_USER)
            self.as_owner = ["runuser", "-u", DB_USER, "--"]
        subprocess.run(self.as_owner + [f"{PG}/initdb", "-D", self.data, "-U", "quibbix", "--auth=trust", "-E",
                                        "UTF8", "--locale=C"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["taskset", "-c", cores] + self.as_owner +
                       [f"{PG}/pg_ctl", "-D", self.data, "-l", os.path.join(self.data, "log"), "-w", "-o",
                        f"-c listen_addresses='' -c unix_socket_directories={self.data} -c max_connections=200",
                        "start"], check=True, stdout=subprocess.DEVNULL)
        self.conninfo = f"host={self.data} user=quibbix dbname=quibbix"
        self.psql("postgres", "CREATE DATABASE quibbix")

    def psql(self, database, sql):
        subprocess.run(self.as_owner + [f"{PG}/psql", "-h", self.data, "-U", "quibbix", "-d", database, "-v",
                                        "ON_ERROR_STOP=1", "-qAt", "-c", sql], check=True, stdout=subprocess.DEVNULL)

    def stop(self):
        subprocess.run(self.as_owner + [f"{PG}/pg_ctl", "-D", self.data, "-m", "fast", "-w", "stop"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Server:
    def __init__(self, program, cluster, data, cores, extra=()):
        self.port = free_port()
        limits = ["--address-rate", "1e9", "--address-burst", "1e9", "--player-rate", "1e9",
                  "--player-burst", "1e9"]
        self.log = open(os.path.join(data, f"server-{self.port}.log"), "w")
        # As scripts/server.sh starts it.
        env = dict(os.environ, GLIBC_TUNABLES=os.environ.get("GLIBC_TUNABLES", TUNABLES))
        self.process = subprocess.Popen(["taskset", "-c", cores, program, "--database", cluster.conninfo,
                                         "--data", data, "--port", str(self.port)] + limits + list(extra),
                                        stdout=subprocess.PIPE, stderr=self.log, text=True, env=env)
        line = self.process.stdout.readline()
        if "serving" not in line:
            sys.exit(f"server_bench.py: the server did not start: {open(self.log.name).read()}")

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()


def bulk_load(cluster, players):
    """PLAYERS players on the all-time board of "answer", each with one game,
    all with the load generator's token secret."""
    cluster.psql("quibbix", f"""
        INSERT INTO players (id, name, token_hash, created)
          SELECT i, 'Player ' || i, sha256(decode(repeat('01', 32), 'hex')), now()
            FROM generate_series(1, {players}) i;
        SELECT setval('players_id_seq', {players});
        INSERT INTO games (id, player_id, ticket, mode, daily, seed, score, played, seconds, answers, replay)
          SELECT i, i, int8send(i), 0, false, 1, abs(hashint4(i::int)) % 300,
                 now() - (i % 100000) * interval '1 s', 30, 15, ''
            FROM generate_series(1, {players}) i;
        SELECT setval('games_id_seq', {players});
        INSERT INTO entries SELECT 0, 0, DATE '1970-01-01', player_id, score, played, id FROM games;
        INSERT INTO score_counts SELECT 0, 0, DATE '1970-01-01', score, count(*) FROM entries GROUP BY score;
    """)
    cluster.psql("quibbix", "VACUUM ANALYZE")


def load(bench, cores, *arguments):
    # The in-process replay runs with the server's allocator settings.
    env = dict(os.environ, GLIBC_TUNABLES=os.environ.get("GLIBC_TUNABLES", TUNABLES))
    done = subprocess.run(["taskset", "-c", cores, bench] + [str(a) for a in arguments], check=True,
                          stdout=subprocess.PIPE, text=True, env=env)
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--players", type=int, default=1000000)
    parser.add_argument("--submissions", type=int, default=20000)
    parser.add_argument("--connections", type=int, default=8)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--load-cores", default="2-9")
    parser.add_argument("--json")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder (submissions, key, logs)")
    args = parser.parse_args()
    program = find_program(args.build, "quibbix-server")
    bench = find_program(args.build, "quibbix_server_bench")
    folder = tempfile.mkdtemp(prefix="quibbix-server-bench-")
    data = os.path.join(folder, "key")
    os.makedirs(data)
    results = {"load_before": os.getloadavg()[0]}
    cluster = Cluster(folder, args.cores)
    try:
        Server(program, cluster, data, args.cores).stop()  # applies the migrations
        start = time.time()
        bulk_load(cluster, args.players)
        results["bulk_load_seconds"] = time.time() - start
        n = args.submissions
        server = Server(program, cluster, data, args.cores, ["--threads", str(args.connections)])
        results["rss_started_kib"] = memory_kib(server.process.pid)[0]
        verified_file = os.path.join(folder, "verified.jsonl")
        unverified_file = os.path.join(folder, "unverified.jsonl")
        load(bench, args.load_cores, "submissions", server.port, 1, n, verified_file)
        load(bench, args.load_cores, "submissions", server.port, n + 1, n, unverified_file)
        results["verified"] = load(bench, args.load_cores, "submit", server.port, verified_file, args.connections)
        s = args.seconds
        c = args.connections
        results["health"] = load(bench, args.load_cores, "get", server.port, "/v1/health", s, c)
        results["top"] = load(bench, args.load_cores, "get", server.port, "/v1/boards/answer/all", s, c)
        results["around"] = load(bench, args.load_cores, "get", server.port, "/v1/boards/answer/all?around=me",
                                 s, c, 1, args.players)
        # One request at a time: the latency without the queueing of saturation.
        results["health_one"] = load(bench, args.load_cores, "get", server.port, "/v1/health", s / 2, 1)
        results["top_one"] = load(bench, args.load_cores, "get", server.port, "/v1/boards/answer/all", s / 2, 1)
        results["around_one"] = load(bench, args.load_cores, "get", server.port,
                                     "/v1/boards/answer/all?around=me", s / 2, 1, 1, args.players)
        results["rss_kib"], results["hwm_kib"] = memory_kib(server.process.pid)
        server.stop()
        server = Server(program, cluster, data, args.cores, ["--threads", str(args.connections), "--unverified"])
        results["unverified"] = load(bench, args.load_cores, "submit", server.port, unverified_file,
                                     args.connections)
        server.stop()
        results["replay"] = load(bench, args.load_cores, "replay", data, verified_file, 200)
    finally:
        cluster.stop()
        if args.keep:
            print(f"kept {folder}", file=sys.stderr)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    results["load_after"] = os.getloadavg()[0]
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=1)
    report(results, args)


def report(r, args):
    v, u = r["verified"], r["unverified"]
    rows = []

    def row(figure, floor, value, ratio, goal, meets):
        rows.append(f"| {figure} | {floor} | {value} | {ratio} | {goal} | {'yes' if meets else 'NO'} |")

    ratio = v["per_second"] / u["per_second"]
    row("verified submissions a second (30 s games)", f"{u['per_second']:.0f} unverified",
        f"{v['per_second']:.0f}", f"{ratio:.2f}", ">= 1000, >= 0.75 of unverified",
        v["per_second"] >= 1000 and ratio >= 0.75)
    row("submission p99", f"{u['p99_ms']:.1f} ms", f"{v['p99_ms']:.1f} ms", f"{v['p99_ms'] / u['p99_ms']:.2f}",
        "<= 50 ms", v["p99_ms"] <= 50)
    for suffix, how in (("", f"{args.connections} connections"), ("_one", "one at a time")):
        h = r["health" + suffix]
        for name, key in (("top ten p99", "top"), ('"around me" p99', "around")):
            x = r[key + suffix]
            row(f"{name}, {args.players:,} players, {how} ({x['per_second']:.0f}/s)",
                f"{h['p99_ms']:.2f} ms health", f"{x['p99_ms']:.2f} ms", f"{x['p99_ms'] / h['p99_ms']:.1f}",
                "<= 5 ms", x["p99_ms"] <= 5)
    rss = r["rss_kib"] / 1024
    row(f"server resident memory at {args.players:,} players", f"{r['rss_started_kib'] / 1024:.1f} MiB started",
        f"{rss:.1f} MiB (peak {r['hwm_kib'] / 1024:.1f})", f"{rss * 1024 / r['rss_started_kib']:.1f}",
        "<= 64 MiB", r["hwm_kib"] / 1024 <= 64)
    print("| figure | floor | server | ratio | goal | meets |")
    print("|---|---|---|---|---|---|")
    print("\n".join(rows))
    print(f"\none replay in process: {r['replay']['replay_ms']:.2f} ms ({r['replay']['game_seconds']:.1f} s of game,"
          f" {r['replay']['answers']} answers); statuses: verified {v['statuses']}, unverified {u['statuses']};"
          f" bulk load {r['bulk_load_seconds']:.0f} s; load average {r['load_before']:.1f} before,"
          f" {r['load_after']:.1f} after")


if __name__ == "__main__":
    main()
