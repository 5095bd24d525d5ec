#!/usr/bin/env python3
"""Draws the graph of the project's own libraries from a configured build folder.

    scripts/lib_graph.py build/<dir> [-o FILE.dot|FILE.svg|FILE.png]

The edges are the link lines CMake declares (the same graph scripts/lib_cycles.py
checks), reduced to the project's libraries and the program: outside packages,
test and benchmark programs are left out. Libraries that reach each other (a
cycle) are drawn in red inside one box per cycle, the edges between them red.
Nodes are coloured by kind: drivers, libs/, tools/, the runner's libraries.

Without -o the graphviz text goes to standard output. An .svg or .png name is
drawn with graphviz's `dot` when it is installed; otherwise the .dot text is
written beside it and the script says so.
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lib_cycles import declared_graph, strongly_connected  # noqa: E402

OURS = ("du_", "drivers_", "libs_", "tools_", "spd_game_harness")
PROGRAM = "Spindrel"
COLOURS = {"drivers_": "#cfe2f3", "libs_": "#d9ead3", "tools_": "#fff2cc", "du_": "#ffffff"}


def ours(name):
    return name == PROGRAM or name.startswith(OURS)


def colour(name):
    for prefix, fill in COLOURS.items():
        if name.startswith(prefix):
            return fill
    return "#ead1dc"  # the program and the game's harness


def to_dot(graph):
    nodes = sorted({a for a in graph if ours(a)} | {b for bs in graph.values() for b in bs if ours(b)})
    edges = sorted((a, b) for a in nodes for b in graph.get(a, ()) if ours(b) and a != b)
    groups = strongly_connected({a: {b for b in graph.get(a, ()) if ours(b)} for a in nodes})
    group_of = {n: i for i, g in enumerate(groups) for n in g}
    out = ["digraph libraries {",
           '  graph [rankdir=BT, fontname="Helvetica", fontsize=10, '
           f'label="Library graph (declared link lines); red: {len(groups)} cycle(s)", labelloc=t];',
           '  node [shape=box, style="rounded,filled", fontname="Helvetica", fontsize=10];',
           '  edge [color="#888888", arrowsize=0.6];']
    for i, group in enumerate(groups):
        out.append(f'  subgraph cluster_cycle{i} {{ label="cycle of {len(group)}"; color=red; fontcolor=red;')
        out.extend(f'    "{n}";' for n in group)
        out.append("  }")
    for n in nodes:
        extra = ", color=red, penwidth=1.5" if n in group_of else ""
        out.append(f'  "{n}" [fillcolor="{colour(n)}"{extra}];')
    for a, b in edges:
        same = a in group_of and group_of.get(a) == group_of.get(b)
        out.append(f'  "{a}" -> "{b}"' + (' [color=red];' if same else ";"))
    out.append("}")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("-o", "--output")
    args = parser.parse_args()
    text = to_dot(declared_graph(args.build))
    if not args.output:
        sys.stdout.write(text)
        return 0
    base, ext = os.path.splitext(args.output)
    if ext == ".dot":
        open(args.output, "w").write(text)
        return 0
    dot_file = base + ".dot"
    open(dot_file, "w").write(text)
    if shutil.which("dot") is None:
        print(f"graphviz's dot is not installed: wrote {dot_file} only", file=sys.stderr)
        return 0
    subprocess.run(["dot", "-T" + ext.lstrip("."), dot_file, "-o", args.output], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
