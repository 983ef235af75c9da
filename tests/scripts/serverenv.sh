#!/usr/bin/env bash
# The private server that scripts/run starts does not carry the superuser's password in its
# environment (/proc/PID/environ), and the password works for the clients. Starts a server of
# its own under a temporary directory and stops it again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/mariadb-lib.sh"

dir=$(mktemp -d "${TMPDIR:-/tmp}/varnek-serverenv-XXXXXX")
trap 'mariadb_stop "$dir" || true; rm -rf "$dir"' EXIT
port=$(mariadb_free_port)
pw=$(mariadb_random_secret)

fail() { echo "FAIL: $*"; echo "0 passed, 1 failed"; exit 1; }

state=$(mariadb_run_private "$dir" "$port" "$pw") || fail "the server did not start"
[ "$state" = created ] || fail "a new data directory reported '$state'"
pid=$(cat "$dir/mysqld.pid")
[ -r "/proc/$pid/environ" ] || fail "cannot read /proc/$pid/environ"
if tr '\0' '\n' <"/proc/$pid/environ" | grep -qF -- "$pw"; then
  fail "the server's environment holds the superuser's password"
fi
out=$(mariadb --defaults-file=<(mariadb_client_options "$pw") --socket="$dir/mysqld.sock" -uroot -N -e 'SELECT 1') \
  || fail "root cannot log in with the password"
[ "$out" = 1 ] || fail "unexpected answer '$out'"

# A second start of a running server reuses it.
state=$(mariadb_run_private "$dir" "$port" "$pw") || fail "the second run failed"
[ "$state" = reused ] || fail "a running server reported '$state'"

# Stopped and started again (the data directory stays): still no password in its environment.
mariadb_stop "$dir"
state=$(mariadb_run_private "$dir" "$port" "$pw") || fail "the restart failed"
[ "$state" = started ] || fail "a restart reported '$state'"
pid=$(cat "$dir/mysqld.pid")
if tr '\0' '\n' <"/proc/$pid/environ" | grep -qF -- "$pw"; then
  fail "the restarted server's environment holds the superuser's password"
fi
echo "1 passed, 0 failed"
