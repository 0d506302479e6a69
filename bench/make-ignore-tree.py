#!/usr/bin/env python3
"""Generates a project folder with a hostile .gitignore, for timing the scan's ignore rules.

    bench/make-ignore-tree.py DEST --files N [--gitignore none|hostile|stars]

DEST gets N small files (flat when N is at most 2,000, else in folders of 1,000) and a
.gitignore of about 1 MB:
  hostile  lines that match none of the files: repeated "*a*a*...*b" lines, thousands of
           distinct literal names and "*.ext" lines, long literal lines (up to 60 KB, with and
           without a leading "*"), malformed lines; every entry is tried against all of them
  stars    "*" lines between long literal lines, as a generated file might hold: "*" leaves
           out every top-level entry, and each one left out is told with the line that decides
  none     no .gitignore
The same arguments always give the same folder.
"""
import argparse
import os
import random


def hostile(rng):
    lines = []
    lines += ["*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"] * 4000
    lines += ["build-artifact-%05d.bin" % i for i in range(8000)]
    lines += ["*.x%04d" % i for i in range(3000)]
    lines += ["cache-%04d/" % i for i in range(2000)]
    lines += ["/generated/out-%04d.json" % i for i in range(2000)]
    for i in range(5):
        lines.append("".join(rng.choice("abcdefghij") for _ in range(60000)))
        lines.append("*" + "".join(rng.choice("abcdefghij") for _ in range(60000)))
    lines += ["[unclosed", "\\", "[]x]", "x[a-"] * 500
    rng.shuffle(lines)
    return lines


def stars(rng):
    # Long lines at both ends: the first matching line and the last are both behind them.
    def long_line():
        return "".join(rng.choice("abcdefghij") for _ in range(60000))
    return [long_line() for _ in range(5)] + ["*"] * 100000 + [long_line() for _ in range(5)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dest")
    ap.add_argument("--files", type=int, required=True)
    ap.add_argument("--gitignore", choices=["none", "hostile", "stars"], default="hostile")
    args = ap.parse_args()
    rng = random.Random(args.files)
    os.makedirs(args.dest, exist_ok=True)
    flat = args.files <= 2000
    for i in range(args.files):
        folder = args.dest if flat else os.path.join(args.dest, "src", "m%03d" % (i // 1000))
        if i % 1000 == 0:
            os.makedirs(folder, exist_ok=True)
        name = "%s-%06d.%s" % (rng.choice(["page", "handler", "model", "view", "util"]), i,
                               rng.choice(["js", "ts", "css", "json", "md"]))
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            with open(path, "w") as f:
                f.write("x\n")
    ignore = os.path.join(args.dest, ".gitignore")
    if args.gitignore == "none":
        if os.path.exists(ignore):
            os.remove(ignore)
        return
    lines = hostile(rng) if args.gitignore == "hostile" else stars(rng)
    with open(ignore, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
