#!/usr/bin/env python3
"""Fails when product code calls a host-facing function directly instead of through zvos_*.

Usage: seam_lint.py ROOT [--allow FILE] [DIR ...]
Scans C and C++ sources under ROOT/DIR (default: the product folders) with comments and
string literals removed. A call is a bare or globally qualified name followed by "(": member
calls (a.open(), p->open()), qualified names (Foo::open, std::remove) and declarations
(int open(...)) are not calls of the system function. The allow-list names justified
exceptions, one "PATH NAME" per line (PATH relative to ROOT; "#" starts a comment).
"""
import glob
import os
import re
import sys

SEAM = [
    "open", "open64", "openat", "creat", "fopen", "fopen64", "freopen",
    "stat", "lstat", "fstat", "stat64", "lstat64", "fstat64", "fstatat",
    "access", "faccessat", "mkdir", "mkdirat", "unlink", "unlinkat", "remove", "rename",
    "chmod", "chdir", "opendir", "scandir", "glob", "ioctl", "socket", "uname",
    "gethostname", "geteuid", "getgrnam_r", "getgrnam", "semget", "semop", "semtimedop",
    "semctl", "ftok", "openlog", "syslog", "vsyslog", "closelog", "usleep",
    "bind", "setsockopt", "send", "sendto", "recv", "recvfrom",
    # never: a shell
    "popen", "system",
]
DIRS = ["zvmapiesx", "libzvbv*", "fwupg", "common", "esx-cli-plugin"]
EXTS = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp")
# Words that may stand before a call without making it a declaration.
FLOW = {"return", "else", "case", "do", "throw", "co_return", "not", "and", "or"}

CALL = re.compile(r"(?<![A-Za-z0-9_.])(::)?\s*\b(" + "|".join(SEAM) + r")\s*\(")


def strip(text):
    """Blanks out comments, string and character literals, keeping line breaks."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i-1].isalnum() or text[i-1] == "_")):
            m = re.match(r'R"([^(\s]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = ")" + m.group(1) + '"'
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
            out.append('""' + "".join("\n" for ch in text[i:j] if ch == "\n"))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


# Seam functions that the C++ library also offers under std::.
STD = {"fopen", "freopen", "remove", "rename", "system"}


def args(line, start):
    """The text of a call's arguments from just after "(" to the matching ")" on the line."""
    depth = 1
    for i in range(start, len(line)):
        if line[i] == "(":
            depth += 1
        elif line[i] == ")":
            depth -= 1
            if depth == 0:
                return line[start:i]
    return line[start:]


def preceding_word(line, pos):
    m = re.search(r"([A-Za-z_][A-Za-z0-9_]*|[*&>:])\s*$", line[:pos])
    return m.group(1) if m else ""


def violations(path, rel):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip(f.read())
    for no, line in enumerate(text.split("\n"), 1):
        if line.lstrip().startswith("#"):
            continue
        for m in CALL.finditer(line):
            name = m.group(2)
            if m.group(1) is None:
                before = line[: m.start()]
                if re.search(r"(^|[^A-Za-z0-9_:])std\s*::\s*$", before):
                    # The C library through <cstdio>/<cstdlib>; std::remove(first, last, v)
                    # is the algorithm.
                    if name not in STD or (name == "remove" and "," in args(line, m.end())):
                        continue
                    yield no, name, line.strip()
                    continue
                # Qualified (Foo::open) is not the system function.
                if re.search(r"[A-Za-z0-9_>]\s*::\s*$", before):
                    continue
                word = preceding_word(line, m.start())
                if word and word not in FLOW and (word[0].isalpha() or word[0] == "_" or word in "*&>"):
                    continue  # a declaration or definition: int open(...), T *open(...)
            else:
                before = line[: m.start()]
                if re.search(r"[A-Za-z0-9_>]\s*$", before):
                    continue  # Foo::open
            yield no, name, line.strip()


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    root = argv[1]
    allow = set()
    dirs = []
    i = 2
    while i < len(argv):
        if argv[i] == "--allow":
            with open(argv[i + 1], encoding="utf-8") as f:
                for line in f:
                    line = line.split("#", 1)[0].split()
                    if len(line) >= 2:
                        allow.add((line[0], line[1]))
            i += 2
        else:
            dirs.append(argv[i])
            i += 1
    found = 0
    tops = []
    for d in dirs or DIRS:
        tops += sorted(glob.glob(os.path.join(root, d)))
    for top in tops:
        if not os.path.isdir(top):
            continue
        for base, subdirs, files in os.walk(top):
            subdirs.sort()
            for fn in sorted(files):
                if not fn.endswith(EXTS):
                    continue
                path = os.path.join(base, fn)
                rel = os.path.relpath(path, root)
                for no, name, line in violations(path, rel):
                    if (rel, name) in allow:
                        continue
                    how = "no shell is run" if name in ("popen", "system") else f"use zvos_{name}"
                    print(f"{rel}:{no}: direct call of {name}() ({how}): {line}")
                    found += 1
    if found:
        print(f"seam-lint: host-facing calls outside the seam; see above", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
