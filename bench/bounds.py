#!/usr/bin/env python3
"""Layouts at the edges of what Velmora must bear, for bench/bounds.

    bounds.py KIND PATH [N]

KIND is one of:
  lookups-grid N    N through holes on one row (Y 0, X 0 to N-1) and track
                    lines from each to the next on both sides: point keys that
                    differ only in their high half, which a weak hash files
                    together
  lookups-random N  the same counts at random points, for comparison
  short-runs N      N runs of one fill line each, every one under a head of its own
  comb N            a closed outline of N full-height teeth and a pad inside it:
                    every segment crosses every height of the board
"""
import random
import sys


def pads_and_tracks(points):
    lines = ["*** Pitch", "0", "*** ThruHole"]
    lines += [f"{x},{y},10,10,8" for x, y in points]
    # Two tracks per pad on each side: from this pad to the next, and back.
    tracks = [f"{a[0]},{a[1]},{b[0]},{b[1]},10" for a, b in zip(points, points[1:])]
    half = tracks[: 16382]
    lines += ["*** BottomLine"] + half + ["*** TopLine"] + half
    return lines


def main():
    kind, path = sys.argv[1], sys.argv[2]
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    if kind == "lookups-grid":
        lines = pads_and_tracks([(x, 0) for x in range(n)])
    elif kind == "lookups-random":
        rng = random.Random(1)
        points = set()
        while len(points) < n:
            points.add((rng.randrange(0, 30000), rng.randrange(0, 30000)))
        lines = pads_and_tracks(sorted(points))
    elif kind == "short-runs":
        lines = []
        for i in range(n):
            lines += ["*** BottomFill" if i % 2 == 0 else "*** TopFill", f"{i % 1000},1,{i % 1000 + 1},1"]
    elif kind == "comb":
        # Teeth 2 units wide, 1 apart, 1000 high, on a spine along the bottom.
        lines = ["*** Pitch", "0", "*** ThruHole", "1,-5,10,10,8", "*** Area"]
        x = 0
        for _ in range(n):
            lines += [f"{x},0,{x},1000", f"{x},1000,{x + 2},1000", f"{x + 2},1000,{x + 2},0",
                      f"{x + 2},0,{x + 3},0"]
            x += 3
        lines += [f"{x},0,{x},-10", f"{x},-10,0,-10", "0,-10,0,0"]
    else:
        sys.exit(__doc__)
    with open(path, "w", newline="") as out:
        out.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()
