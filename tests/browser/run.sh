#!/usr/bin/env bash
# Runs one of the node checks in this folder:
#   run.sh preview_check.mjs|tracespace_check.mjs ARGS...
# Installs the pinned npm packages first (npm ci, again only when
# package-lock.json changed). Without node, npm or the packages the check is
# skipped (77), except under CI, where that is a failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$1
shift
unavailable() {
  echo "$1" >&2
  if [ -n "${CI:-}" ]; then exit 1; fi
  exit 77
}
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 ||
  unavailable "node and npm are missing (Debian packages nodejs and npm)"
stamp="$here/node_modules/.velmora-lock"
# Two checks may start at once: one installs, the other waits.
exec 9>"${TMPDIR:-/tmp}/velmora-npm-ci.lock"
flock 9
if ! cmp -s "$here/package-lock.json" "$stamp"; then
  # Playwright drives the system's Chromium: it must never fetch a browser.
  (cd "$here" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) ||
    unavailable "npm ci failed in $here"
  cp "$here/package-lock.json" "$stamp"
fi
flock -u 9
exec node "$here/$script" "$@"
