#!/usr/bin/env python3
"""Generates the benchmark's project folder: a web app as it sits on a developer's disk.

    bench/make-tree.py DEST [--scale N] [--light | --assets]

Kept by the scan: ~21,500 source, test and style files (code-like text, ~100 MB) and 600
images, fonts and media files (random bytes, poorly compressible, ~200 MB).
Left out: node_modules (~31,000 files, nested node_modules inside), .git, .next, coverage,
__pycache__, a Python env folder, .env files, logs, editor and desktop junk, and what the
.gitignore names (dist/, /build, *.tmp, *.map).

--assets makes instead a folder of media that compresses poorly (~500 MB x scale): photos and
clips (random bytes behind a JPEG or MP4 header), PNG images and zip archives (deflated data) and
fonts, with a little source beside them.

--light makes a tree of many small files (sources of a few hundred bytes, assets of a few KB) and keeps
the left-out folders at their scale-1 size: a million kept files in a few GB of disk. The kept
count is about 22,100 x scale either way (scale 4.525 gives 100,000).

The same DEST, scale and mode always give the same tree; an existing tree of the same version
(recorded in DEST.stamp) is left as it is.
"""
import argparse
import os
import random
import shutil
import sys

VERSION = "3"

WORDS = (
    "const let var function return if else for while switch case break continue new this class extends "
    "import export default from async await try catch finally throw typeof instanceof null undefined true "
    "false props state useState useEffect useMemo render component children className onClick value "
    "event handler request response fetch json data items user users account session token config "
    "options params query result error message status code id name title description created updated "
    "list map filter reduce push length index key store dispatch action payload selector router route "
    "path page layout header footer button input form submit validate schema model service client api "
    "logger debug info warn format date time price total count amount currency order product cart"
).split()
PUNCT = ["(", ")", "{", "}", "[", "]", ";", ",", ".", " = ", " => ", " === ", " + ", " && ", ": ", "\n", "\n  ", "\n    "]


def corpus(rng, size):
    """Code-like text with the redundancy of real source (gzip -1 gets about 3:1)."""
    idents = [rng.choice(WORDS) + rng.choice(["", "", "Id", "List", "Map", "s", "Item", str(rng.randint(0, 99))])
              for _ in range(3000)]
    parts = []
    n = 0
    while n < size:
        r = rng.random()
        if r < 0.55:
            t = rng.choice(idents)
        elif r < 0.9:
            t = rng.choice(PUNCT)
        elif r < 0.97:
            t = '"' + rng.choice(idents) + " " + rng.choice(WORDS) + '"'
        else:
            t = str(rng.randint(0, 100000))
        parts.append(t)
        n += len(t)
    return "".join(parts).encode()


class Writer:
    def __init__(self, root, rng, text):
        self.root, self.rng, self.text = root, rng, text
        self.files = 0
        self.bytes = 0

    def write(self, rel, data, mode=0o644):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if mode != 0o644:
            os.chmod(path, mode)
        self.files += 1
        self.bytes += len(data)

    def source(self, rel, mean):
        size = max(80, int(self.rng.lognormvariate(0, 0.9) * mean))
        at = self.rng.randrange(0, len(self.text) - size - 1)
        head = ("// %s\n" % rel).encode()
        self.write(rel, head + self.text[at:at + size])

    def binary(self, rel, mean):
        size = max(512, int(self.rng.lognormvariate(0, 0.8) * mean))
        self.write(rel, self.rng.randbytes(size))

    def small(self, rel, size=300):
        at = self.rng.randrange(0, len(self.text) - size - 1)
        self.write(rel, self.text[at:at + size])


def node_modules(w, base, packages, depth=0):
    for p in range(packages):
        pkg = "%s/node_modules/%s%s" % (base, "@scope%d/" % (p % 7) if p % 5 == 0 else "", "pkg-%d-%d" % (depth, p))
        w.small(pkg + "/package.json", 200)
        w.small(pkg + "/README.md", 400)
        w.small(pkg + "/LICENSE", 300)
        w.small(pkg + "/index.js", 250)
        for i in range(w.rng.randint(10, 30)):
            w.small("%s/lib/mod%d.js" % (pkg, i), w.rng.randint(100, 900))
        if p % 40 == 0 and depth == 0:
            node_modules(w, pkg, 6, depth + 1)


def generate(root, scale, light=False, seed=1):
    rng = random.Random(seed)
    # Sizes shrink and left-out folders stop growing in a light tree; the kept count does not.
    shrink = 10 if light else 1
    assets = 50 if light else 1
    bulk = min(scale, 1.0) if light else scale
    text = corpus(rng, 4 << 20)
    w = Writer(root, rng, text)

    w.write(".gitignore", b"# build output\ndist/\n/build\n*.tmp\n*.map\n!keep.tmp\n\n**/generated/*.json\n")
    w.write("package.json", b'{"name": "shop", "version": "1.0.0", "scripts": {"build": "next build"}}\n')
    w.write("README.md", text[:4000])
    for name in [".env", ".env.local", ".env.production", ".env.development.local"]:
        w.write(name, b"DATABASE_URL=postgres://u:p@db/shop\nSECRET=abc\n")
    w.write(".env.example", b"DATABASE_URL=\nSECRET=\n")
    w.write("scripts/deploy.sh", b"#!/bin/sh\nset -e\nnpm run build\n", 0o755)
    w.write(".DS_Store", rng.randbytes(6148))

    # Sources: pages, components, libraries, styles, tests.
    areas = ["components", "pages", "lib", "hooks", "store", "api", "utils", "features", "styles", "tests"]
    files_per_dir = 12
    count = int(21000 * scale)
    for i in range(count):
        k = i // files_per_dir
        area = areas[k % len(areas)]
        d = "src/%s/group%d/sub%d" % (area, (k // len(areas)) % 40, k // (len(areas) * 40))
        ext = {"styles": ".css", "tests": ".test.ts"}.get(area, rng.choice([".ts", ".tsx", ".js", ".jsx"]))
        w.source("%s/file%d%s" % (d, i, ext), 3200 // shrink)
        if i % 97 == 0:
            w.source("%s/file%d%s.map" % (d, i, ext), 3000)  # left out by *.map
        if i % 501 == 0:
            w.write("%s/.file%d.swp" % (d, i), rng.randbytes(1024))
        if i % 333 == 0:
            w.write("%s/scratch%d.tmp" % (d, i), b"tmp")
    for i in range(int(300 * scale)):
        w.source("generated/schema%d.json" % i, 2000)  # left out: **/generated/*.json
        w.source("src/generated/kept%d.json" % i, 2000)  # kept: the pattern is anchored at the top

    # Assets: photos and media compress poorly, fonts a little.
    for i in range(int(520 * scale)):
        w.binary("public/images/photo%03d/%d.jpg" % (i // 50, i), (220 << 10) // assets)
    for i in range(int(60 * scale)):
        w.binary("public/fonts/font%d.woff2" % i, (80 << 10) // assets)
    for i in range(int(20 * scale)):
        w.binary("public/media/clip%d.mp4" % i, (1 << 20) // assets)

    # Left out by the fixed folder names.
    node_modules(w, ".", int(1150 * bulk))
    for i in range(int(3000 * bulk)):
        w.write(".git/objects/%02x/%038x" % (i % 256, rng.getrandbits(152)), rng.randbytes(rng.randint(100, 3000)))
    w.write(".git/HEAD", b"ref: refs/heads/main\n")
    w.write(".git/config", b"[core]\n\trepositoryformatversion = 0\n")
    for i in range(int(1500 * bulk)):
        w.small(".next/cache/webpack/chunk%d.pack" % i, 800)
    for i in range(int(400 * bulk)):
        w.small("coverage/lcov-report/src/file%d.html" % i, 900)
    for i in range(int(200 * scale)):
        w.write("tools/py/__pycache__/mod%d.cpython-311.pyc" % i, rng.randbytes(600))
        w.source("tools/py/mod%d.py" % i, 1500)
    w.write("tools/py/env/pyvenv.cfg", b"home = /usr/bin\n")
    for i in range(int(300 * bulk)):
        w.small("tools/py/env/lib/python3.11/site-packages/pkg%d.py" % i, 700)

    # Left out by the .gitignore.
    for i in range(int(1500 * bulk)):
        w.small("dist/assets/chunk%d.js" % i, 2000)
        w.small("packages/ui/dist/chunk%d.js" % i, 500)
    for i in range(int(500 * bulk)):
        w.small("build/static/js/%d.js" % i, 1500)
    w.small("packages/ui/build/kept.js", 500)  # kept: /build is anchored at the top

    # Logs anywhere.
    for i in range(int(40 * bulk)):
        w.small("logs/app-%d.log" % i, 20000)
    w.small("npm-debug.log", 3000)
    return w


def generate_assets(root, scale, seed=2):
    """Media as a site keeps it: already compressed, so deflate finds next to nothing."""
    import zlib
    rng = random.Random(seed)
    text = corpus(rng, 4 << 20)
    w = Writer(root, rng, text)
    w.write("package.json", b'{"name": "gallery", "version": "1.0.0"}\n')
    for i in range(int(40 * scale)):
        w.source("src/page%d.js" % i, 3000)
    jpeg = bytes.fromhex("ffd8ffe000104a46494600010100000100010000")
    for i in range(int(900 * scale)):
        size = max(4096, int(rng.lognormvariate(0, 0.7) * (300 << 10)))
        w.write("public/photos/%02d/img%04d.jpg" % (i // 100, i), jpeg + rng.randbytes(size))
    for i in range(int(300 * scale)):
        # Pixel rows with some repetition, deflated the way PNG stores them.
        row = rng.randbytes(rng.randint(200, 2000))
        raw = b"".join(row[rng.randrange(len(row)):] + rng.randbytes(64) for _ in range(300))
        w.write("public/icons/icon%03d.png" % i, b"\x89PNG\r\n\x1a\n" + zlib.compress(raw, 6))
    for i in range(int(60 * scale)):
        at = rng.randrange(0, len(text) - (1 << 20))
        w.write("downloads/bundle%02d.zip" % i, b"PK\x03\x04" + zlib.compress(text[at:at + (1 << 20)] + rng.randbytes(1 << 20), 9))
    for i in range(int(30 * scale)):
        w.write("public/fonts/font%02d.woff2" % i, b"wOF2" + rng.randbytes(rng.randint(40 << 10, 120 << 10)))
    for i in range(int(25 * scale)):
        w.write("public/media/clip%02d.mp4" % i, b"\x00\x00\x00\x18ftypmp42" + rng.randbytes(rng.randint(3 << 20, 8 << 20)))
    return w


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dest")
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--light", action="store_true", help="many small files; left-out folders stay at scale 1")
    ap.add_argument("--assets", action="store_true", help="media that compresses poorly, ~500 MB x scale")
    args = ap.parse_args()
    stamp = args.dest.rstrip("/") + ".stamp"
    want = "%s scale=%s%s%s\n" % (VERSION, args.scale, " light" if args.light else "", " assets" if args.assets else "")
    try:
        with open(stamp) as f:
            if f.read() == want:
                print("tree up to date: %s" % args.dest)
                return
    except OSError:
        pass
    if os.path.exists(args.dest):
        shutil.rmtree(args.dest)
    os.makedirs(args.dest)
    w = generate_assets(args.dest, args.scale) if args.assets else generate(args.dest, args.scale, args.light)
    with open(stamp, "w") as f:
        f.write(want)
    print("generated %s: %d files, %.0f MB" % (args.dest, w.files, w.bytes / 1e6))


if __name__ == "__main__":
    sys.exit(main())
