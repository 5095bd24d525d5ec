#!/usr/bin/env python3
"""Runs every GoogleTest program of a build once, whole, in a shuffled order.

ctest starts each test in a process of its own, so a test that leans on what an
earlier one left behind passes there and fails for whoever runs the program
directly. This runs each program with --gtest_shuffle and a fixed seed (printed,
so a failure can be replayed), limited to the tests ctest knows of it, in the
environment and folder ctest gives them.

  scripts/shuffle_tests.py BUILD_DIR [--seed N] [--jobs N] [--label-exclude RE]
                           [--only PROG,PROG...] [--elsewhere DIR] [--split PROG=N,...]

--split runs a program whose tests take long in N processes side by side, each
with a shuffled share of its tests (the shares are dealt from the same seed), so
that one heavy program does not hold the whole run up; a test that leans on
another is still caught when both fall in the same share, and other seeds deal
other shares.

--elsewhere runs the programs from DIR/work (made when missing) with DIR as the
tests' temporary folder (TEST_TMPDIR): a working folder inside the folder a test
takes as the program's, in a path that may hold spaces and letters beyond ASCII.

Exit status 0 when every program passed.
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time


def programs(build, label_exclude):
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                             capture_output=True, text=True).stdout
    found = {}
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or []
        if not command or not any(a.startswith("--gtest_filter=") for a in command[1:]):
            continue  # wrappers (Xvfb screenshots) and benchmark smoke runs
        if command[0].endswith("xvfb-run") or not os.path.basename(command[0]).startswith("test_"):
            continue
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        labels = props.get("LABELS", [])
        if label_exclude and any(re.search(label_exclude, l) for l in labels):
            continue
        if props.get("DISABLED"):
            continue
        entry = found.setdefault(command[0], {"names": [], "env": props.get("ENVIRONMENT", []),
                                              "cwd": props.get("WORKING_DIRECTORY", build)})
        entry["names"].append(test["name"])
    return found


def split(found, parts, seed):
    """Each program named in parts becomes that many entries, keyed (program, k)."""
    out = {}
    for program, entry in found.items():
        n = min(parts.get(os.path.basename(program), 1), len(entry["names"]))
        if n <= 1:
            out[(program, 0)] = entry
            continue
        names = list(entry["names"])
        random.Random(seed).shuffle(names)
        for k in range(n):
            out[(program, k)] = dict(entry, names=names[k::n])
    return out


def run(program, entry, seed, timeout, elsewhere=None):
    env = dict(os.environ)
    for pair in entry["env"]:
        key, _, value = pair.partition("=")
        env[key] = value
    cwd = entry["cwd"]
    if elsewhere:
        cwd = os.path.join(elsewhere, "work")
        os.makedirs(cwd, exist_ok=True)
        env["TEST_TMPDIR"] = elsewhere
    # The filter goes through the environment: a program's list can be long.
    env["GTEST_FILTER"] = ":".join(entry["names"])
    start = time.monotonic()
    try:
        # Line-buffered, so that a program that crashes keeps what it printed;
        # not brief, so that the test it crashed in shows.
        line_buffered = ["stdbuf", "-oL", "-eL"] if shutil.which("stdbuf") else []
        done = subprocess.run(line_buffered + [program, "--gtest_shuffle", f"--gtest_random_seed={seed}"],
                              cwd=cwd, env=env, capture_output=True, text=True, timeout=timeout,
                              errors="replace")
        output, code = done.stdout + done.stderr, done.returncode
    except subprocess.TimeoutExpired as e:
        output = (e.stdout or b"").decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        output += f"\n(stopped after {timeout} s)"
        code = -9
    failed = sorted(set(re.findall(r"^\[  FAILED  \] ([\w/.]+)", output, re.M)))
    return program, code, failed, time.monotonic() - start, output


def failure_lines(output, after=20, most=400):
    """What a failed run printed about its failures: each test's failure report (the
    assertion's line and what follows it), then the last lines, where a crash or a
    time-out shows; the game's own log around them would bury them."""
    lines = output.splitlines()
    keep = []
    for i, line in enumerate(lines):
        if re.search(r": Failure$|^\[  FAILED  \]|runtime error:|ERROR: AddressSanitizer", line):
            keep.extend(range(max(0, i - 1), min(len(lines), i + after)))
    started = [i for i, line in enumerate(lines) if line.startswith("[ RUN      ]")]
    if started:
        keep.append(started[-1])  # the test that was running last (where a crash happened)
    keep.extend(range(max(0, len(lines) - 60), len(lines)))
    shown, last = [], -2
    for i in sorted(set(keep)):
        if i != last + 1 and shown:
            shown.append("...")
        shown.append(lines[i])
        last = i
    return shown[:most] + (["..."] + shown[-60:] if len(shown) > most else [])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seed", type=int, default=int(os.environ.get("SPD_SHUFFLE_SEED", "1218")))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--timeout", type=int, default=1500)
    parser.add_argument("--label-exclude", default="")
    parser.add_argument("--only", default="", help="comma-separated program names")
    parser.add_argument("--elsewhere", default="")
    parser.add_argument("--split", default="test_game_texts=6",
                        help="comma-separated PROG=N: run PROG in N shuffled shares")
    args = parser.parse_args()
    parts = {}
    for item in filter(None, args.split.split(",")):
        name, _, n = item.partition("=")
        parts[name] = max(1, int(n))

    found = programs(args.build, args.label_exclude)
    if args.only:
        wanted = set(args.only.split(","))
        found = {p: e for p, e in found.items() if os.path.basename(p) in wanted}
        missing = wanted - {os.path.basename(p) for p in found}
        if missing:
            print(f"shuffle: no such test programs: {' '.join(sorted(missing))}")
            return 1
    elsewhere = os.path.abspath(args.elsewhere) if args.elsewhere else None
    print(f"shuffle: {len(found)} test programs, seed {args.seed}", flush=True)
    runs = split(found, parts, args.seed)
    bad = 0
    total = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        jobs = {pool.submit(run, p, e, args.seed, args.timeout, elsewhere): (p, k) for (p, k), e in runs.items()}
        for job in concurrent.futures.as_completed(jobs):
            program, code, failed, seconds, output = job.result()
            key = jobs[job]
            total += len(runs[key]["names"])
            name = os.path.basename(program)
            shares = sum(1 for p, _ in runs if p == program)
            if shares > 1:
                name += f" (share {key[1] + 1} of {shares})"
            if code == 0:
                print(f"  {name}: passed ({seconds:.0f} s)", flush=True)
                continue
            bad += 1
            print(f"  {name}: FAILED (exit {code}, {seconds:.0f} s): {' '.join(failed) or 'see below'}", flush=True)
            print("\n".join("    " + line for line in failure_lines(output)), flush=True)
    print(f"shuffle: seed {args.seed}: {len(runs) - bad} of {len(runs)} runs passed ({len(found)} programs, {total} tests)")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
