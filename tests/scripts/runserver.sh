#!/usr/bin/env bash
# scripts/run --server starts only the private server (for a program that is open and lost its
# server): no build and no program, the server answers with the settings file's password, a
# second call reuses it, and --stop stops it. Runs on a copy of the scripts in a directory of its
# own, whose var/ is thrown away afterwards (there is nothing there to build).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
. "$scripts/mariadb-lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/varnek-runserver-XXXXXX")
cleanup() {
  mariadb_stop "$work/var/mariadb" 60 kill >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/scripts"
cp "$scripts/run" "$scripts/mariadb-lib.sh" "$scripts/jobs-lib.sh" "$scripts/install-deps" "$work/scripts/"

passed=0 failed=0
check() {   # check NAME CONDITION-COMMAND...
  local name="$1"; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $name"; fi
}

out=$(VARNEK_BUILD_DIR="$work/build" bash "$work/scripts/run" --server 2>&1) || { echo "$out"; echo "FAIL: run --server failed"; exit 1; }
check "the server started" grep -q "private server started" <<<"$out"
check "the server runs" mariadb_pid_alive "$work/var/mariadb/mysqld.pid"
check "nothing was built" test ! -e "$work/build"
pw=$(sed -n '/^\[superuser\]/,/^\[/s/^password=//p' "$work/var/varnek-install.conf" | head -1)
port=$(sed -n 's/^port=//p' "$work/var/varnek-install.conf" | head -1)
answer=$(mariadb --defaults-file=<(mariadb_client_options "$pw") -h127.0.0.1 -P"$port" -uroot --protocol=TCP -N -e 'SELECT 1' 2>&1) || true
check "root logs in with the settings file's password" test "$answer" = 1

out=$(VARNEK_BUILD_DIR="$work/build" bash "$work/scripts/run" --server 2>&1) || { echo "$out"; echo "FAIL: the second run --server failed"; exit 1; }
check "a running server is reused" grep -q "reusing the private server" <<<"$out"

bash "$work/scripts/run" --stop >/dev/null
not_running() { ! mariadb_pid_alive "$1"; }
check "--stop stops it" not_running "$work/var/mariadb/mysqld.pid"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
