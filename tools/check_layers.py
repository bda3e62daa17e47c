#!/usr/bin/env python3
"""Checks that the folders of src/ include only downward.

The layers, lowest first: base, platform, the subsystems in their own order
(config, layout, codes, output, report, fab), app. A folder may include its own
headers and those of any folder below it; an include of a folder above it is
reported with its file and line. Exit status 1 when any is found.
"""
import pathlib
import re
import sys

ORDER = ["base", "platform", "config", "layout", "codes", "output", "report", "fab", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    rank = {name: n for n, name in enumerate(ORDER)}
    upward = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.parent == src:
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in rank:
            upward.append(f"{path}: the folder {folder} has no place among the layers")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target not in rank:
                upward.append(f"{path}:{number}: includes {target}/, which has no place among the layers")
            elif rank[target] > rank[folder]:
                upward.append(f"{path}:{number}: {folder}/ includes {target}/, a layer above it")
    for line in upward:
        print(line)
    if upward:
        return 1
    print(f"layers: no upward include in {src}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
