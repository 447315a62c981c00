#!/usr/bin/env python3
"""fixgen: writes the simulated host's binary fixtures from readable recipes.

    fixgen.py build [--root DIR]   write every fixture under the source tree DIR
    fixgen.py check [--root DIR]   rebuild into a scratch folder and compare byte for byte
    fixgen.py list                 the recipes and where their outputs go
    fixgen.py selftest             the CRC forms against their known vectors
    fixgen.py verify KIND FILE...  check images a product wrote (KIND: see `verify -h`);
                                   prints each problem, status 1 when there is one

Outputs are gzip files written with mtime 0, so a rebuild gives the same bytes. Python 3
standard library only.
"""
import argparse
import gzip
import io
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import recipes  # noqa: E402


def gz(data):
    """gzip bytes with a fixed header (no name, mtime 0)."""
    buf = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=buf, mtime=0, compresslevel=9) as f:
        f.write(data)
    return buf.getvalue()


def build(root):
    written = []
    for rel, make in recipes.RECIPES:
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = gz(make())
        with open(path, "wb") as f:
            f.write(data)
        written.append(rel)
    return written


def check(root):
    bad = 0
    with tempfile.TemporaryDirectory(prefix="fixgen-") as tmp:
        for rel in build(tmp):
            want = os.path.join(root, rel)
            got = os.path.join(tmp, rel)
            try:
                with open(want, "rb") as f:
                    committed = f.read()
            except OSError:
                print(f"fixgen: {rel}: missing (run fixgen.py build)", file=sys.stderr)
                bad += 1
                continue
            with open(got, "rb") as f:
                fresh = f.read()
            if committed != fresh:
                print(f"fixgen: {rel}: differs from its recipe (run fixgen.py build)", file=sys.stderr)
                bad += 1
    return bad


def verify(argv):
    p = argparse.ArgumentParser(prog="fixgen.py verify")
    p.add_argument("kind", choices=sorted(recipes.VERIFIERS))
    p.add_argument("file", nargs="+")
    a = p.parse_args(argv)
    bad = False
    for name in a.file:
        with open(name, "rb") as f:
            data = f.read()
        if name.endswith(".gz"):
            data = gzip.decompress(data)
        problems = recipes.VERIFIERS[a.kind](data)
        for msg in problems:
            print(f"fixgen: {name}: {msg}")
        bad = bad or bool(problems)
    return 1 if bad else 0


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(prog="fixgen.py")
    if argv[:1] == ["verify"]:
        return verify(argv[1:])
    p.add_argument("command", choices=["build", "check", "list", "selftest", "verify"])
    p.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")))
    a = p.parse_args(argv)
    if a.command == "list":
        for rel, make in recipes.RECIPES:
            print(f"{rel}\t{make.__doc__ or ''}".rstrip())
        return 0
    if a.command == "selftest":
        return recipes.selftest()
    if a.command == "build":
        for rel in build(a.root):
            print(rel)
        return 0
    return 1 if check(a.root) or recipes.selftest() else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
