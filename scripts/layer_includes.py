#!/usr/bin/env python3
"""Rewrites quoted includes of SDK and optimiser layer headers so that each
names its layer ("Base/KRVLog.h"), from where the header lives now.

Usage: scripts/layer_includes.py [--check]   (run from anywhere)
With --check nothing is written; files whose includes would change are listed
and the exit status is 1.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from layers import sdk_layers, layer_prefix  # noqa: E402

SKIP_DIRS = {"tests", "bench", "fuzz", "testplugin", "tools", "corpus"}
INCLUDE = re.compile(r'^(\s*#\s*include\s*)"([^"]+)"')


def header_map():
    """Header file name -> include path with its layer prefix."""
    mapping = {}
    # The tests' shared helpers are no layer, but are included the same way.
    for folder in sdk_layers(ROOT) + ["TestSupport"]:
        prefix = layer_prefix(folder)
        base = os.path.join(ROOT, "Source", folder)
        for dirpath, dirnames, files in os.walk(base):
            rel_dir = os.path.relpath(dirpath, base)
            parts = [] if rel_dir == "." else rel_dir.split(os.sep)
            if any(p in SKIP_DIRS for p in parts):
                continue
            # A sub-folder that is a layer of its own is mapped by that layer.
            if parts and os.path.join(folder, *parts) in sdk_layers(ROOT):
                dirnames[:] = []
                continue
            for name in files:
                if name.endswith((".h", ".hpp")):
                    path = "/".join([p for p in [prefix] + parts + [name] if p])
                    mapping[name] = path
    return mapping


def source_files():
    for top in ("Source", "examples", "fuzz", "bench"):
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for name in files:
                if name.endswith((".h", ".hpp", ".cpp", ".c", ".mm", ".in")):
                    yield os.path.join(dirpath, name)


def main():
    check = "--check" in sys.argv
    mapping = header_map()
    changed = []
    for path in source_files():
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            lines = f.readlines()
        out = []
        for line in lines:
            m = INCLUDE.match(line)
            if m and not m.group(2).startswith("."):
                name = os.path.basename(m.group(2))
                target = mapping.get(name)
                if target and target != m.group(2):
                    line = m.group(1) + '"' + target + '"' + line[m.end():]
            out.append(line)
        if out != lines:
            changed.append(os.path.relpath(path, ROOT))
            if not check:
                with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                    f.writelines(out)
    for path in changed:
        print(path)
    return 1 if (check and changed) else 0


if __name__ == "__main__":
    sys.exit(main())
