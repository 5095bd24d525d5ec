#!/usr/bin/env python3
"""Cycles between the static libraries of a configured and built build folder.

    scripts/lib_cycles.py build/<dir>

Two graphs are read: the link lines CMake declares (cmake --graphviz) and the
symbols the libraries really take from each other (nm over build/<dir>/lib*.a:
each symbol a library leaves undefined, resolved to the library defining it).
Every group of libraries that reach each other is printed with its edges; for
the symbol graph each edge names the object files and a few of the symbols.
Exit status 1 when a cycle exists.

    scripts/lib_cycles.py build/<dir> --at-most DECLARED SYMBOLS

checks a ceiling instead while cycles remain: exit status 1 only when more
libraries than DECLARED lie in cycles of the declared link lines, or more than
SYMBOLS in cycles of the symbols. test.sh runs the plain check: the graph has
no cycle, and a new one fails the tests.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile


def strongly_connected(graph):
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]
    sys.setrecursionlimit(100000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in graph.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            groups.append(sorted(group))

    for v in list(graph):
        if v not in index:
            visit(v)
    return [g for g in groups if len(g) > 1]


def declared_graph(build):
    with tempfile.TemporaryDirectory() as tmp:
        dot = os.path.join(tmp, "g.dot")
        subprocess.run(["cmake", "--graphviz=" + dot, "."], cwd=build, capture_output=True, check=True)
        text = open(dot).read()
    names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text))
    # A label is the target's name, then its aliases each on a line of its own.
    names = {node: label.split("\\n")[0] for node, label in names.items()}
    graph = collections.defaultdict(set)
    for name in names.values():
        graph[name]
    for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
        graph[names[a]].add(names[b])
    return graph


def symbol_graph(build, targets=None):
    # Only the archives of today's targets: a library merged into another leaves
    # its old archive behind in a build folder that is not clean.
    libs = sorted(f for f in os.listdir(build) if f.startswith("lib") and f.endswith(".a")
                  and (targets is None or f[3:-2] in targets))
    defined, undefined = {}, collections.defaultdict(list)
    for f in libs:
        lib, path = f[3:-2], os.path.join(build, f)
        out = subprocess.run(["nm", "-C", "-A", "--defined-only", path], capture_output=True, text=True).stdout
        for obj, kind, sym in re.findall(r"^[^:]+:([^:]+):\s*[0-9a-f]+ ([A-Z]) (.*)$", out, re.M):
            if kind in "TDBR":
                defined[sym] = (lib, obj)
        out = subprocess.run(["nm", "-C", "-A", "-u", path], capture_output=True, text=True).stdout
        for obj, sym in re.findall(r"^[^:]+:([^:]+):\s*U (.*)$", out, re.M):
            undefined[lib].append((obj, sym))
    edges = collections.defaultdict(lambda: collections.defaultdict(list))
    for lib, uses in undefined.items():
        for obj, sym in uses:
            if sym in defined and defined[sym][0] != lib:
                edges[lib][defined[sym][0]].append((obj, sym))
    return {a: set(bs) for a, bs in edges.items()}, edges


def main():
    args = sys.argv[1:]
    ceiling = None
    if len(args) == 4 and args[1] == "--at-most" and args[2].isdigit() and args[3].isdigit():
        ceiling = (int(args[2]), int(args[3]))
        args = args[:1]
    if len(args) != 1:
        print(__doc__.strip())
        return 2
    build = args[0]
    found = False
    in_cycles = [0, 0]
    declared = declared_graph(build)
    for group in strongly_connected(declared):
        found = True
        in_cycles[0] += len(group)
        print(f"declared link lines: {len(group)} libraries in a cycle")
        for a in group:
            print(f"  {a} -> {', '.join(sorted(declared[a] & set(group)))}")
    targets = set(declared) | {b for bs in declared.values() for b in bs}
    graph, edges = symbol_graph(build, targets)
    for group in strongly_connected(graph):
        found = True
        in_cycles[1] += len(group)
        print(f"symbols: {len(group)} libraries in a cycle")
        for a in group:
            for b in sorted(graph[a] & set(group)):
                uses = edges[a][b]
                objs = sorted({o for o, _ in uses})
                syms = sorted({s for _, s in uses})[:3]
                print(f"  {a} -> {b}: {len(uses)} uses from {', '.join(objs[:4])}"
                      f"{' ...' if len(objs) > 4 else ''} ({'; '.join(syms)}{' ...' if len(uses) > 3 else ''})")
    if not found:
        print("no cycles")
    if ceiling is not None:
        over = in_cycles[0] > ceiling[0] or in_cycles[1] > ceiling[1]
        print(f"libraries in cycles: {in_cycles[0]} declared (at most {ceiling[0]}), "
              f"{in_cycles[1]} symbols (at most {ceiling[1]}){': too many' if over else ''}")
        return 1 if over else 0
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
