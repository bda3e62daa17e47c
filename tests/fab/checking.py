"""The checks of the fab scripts: each prints its line, and the script fails
at the end when any did."""
import sys

failures = []


def check(ok, what):
    if ok:
        print("ok", what)
    else:
        print("FAIL:", what, file=sys.stderr)
        failures.append(what)


def finish():
    if failures:
        print("%d check(s) failed" % len(failures), file=sys.stderr)
        sys.exit(1)
