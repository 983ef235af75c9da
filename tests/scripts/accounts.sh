#!/usr/bin/env bash
# No account of a private server logs in without a password: the server scripts/run starts and
# the one scripts/testdb starts, each asked for its accounts, and tried by TCP from 127.0.0.1
# without a password, with name resolution (127.0.0.1 is localhost) and without it (the client is
# root@127.0.0.1 then). A server secured by an earlier version that still has such accounts is
# mended at the next run, and a root account with a password of its own keeps it. (The nodes of a
# cluster are asked in foundation.galeracluster.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
. "$scripts/mariadb-lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/varnek-accounts-XXXXXX")
rundir=$work/run
cleanup() {
  mariadb_stop "$rundir" 60 kill >/dev/null 2>&1 || true
  bash "$scripts/testdb" stop "$work/build" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

passed=0 failed=0
check() {   # check NAME CONDITION-COMMAND...
  local name="$1"; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $name"; fi
}

# sql SOCK PASSWORD STATEMENT: one statement as root over the socket; rows tab-separated.
sql() {
  mariadb --defaults-file=<(mariadb_client_options "$2") --socket="$1" -uroot --batch --skip-column-names -e "$3"
}

# The accounts that log in without a password (not locked, empty authentication string) and the
# anonymous ones; roles cannot log in.
open_accounts() {
  sql "$1" "$2" "SELECT CONCAT(QUOTE(User), '@', QUOTE(Host)) FROM mysql.global_priv
    WHERE IFNULL(JSON_EXTRACT(Priv, '\$.is_role'), 'false') <> 'true'
      AND (User = '' OR (IFNULL(JSON_EXTRACT(Priv, '\$.account_locked'), 'false') <> 'true'
                         AND IFNULL(JSON_VALUE(Priv, '\$.authentication_string'), '') = ''))"
}

no_open_accounts() {
  local open; open=$(open_accounts "$1" "$2") || { echo "cannot read the accounts"; return 1; }
  [ -z "$open" ] || { echo "accounts without a password: $(echo $open)"; return 1; }
}

# The installer's root accounts are still there (secured, not dropped) beside localhost.
root_accounts_kept() {
  local n; n=$(sql "$1" "$2" "SELECT COUNT(*) FROM mysql.global_priv WHERE User = 'root' AND Host IN ('127.0.0.1', '::1')")
  [ "$n" = 2 ] || { echo "root for 127.0.0.1 and ::1: $n accounts"; return 1; }
}

# tcp PORT PASSWORD: the account a TCP client from 127.0.0.1 logs in as ("denied" when refused).
tcp() {
  local out
  if out=$(mariadb --defaults-file=<(mariadb_client_options "$2") -h127.0.0.1 -P"$1" -uroot --protocol=TCP \
             --batch --skip-column-names -e 'SELECT CURRENT_USER()' 2>&1); then
    echo "$out"
  elif grep -q 'Access denied' <<<"$out"; then
    echo denied
  else
    echo "error: $out"
  fi
}

tcp_is() {   # tcp_is PORT PASSWORD EXPECTED
  local got; got=$(tcp "$1" "$2")
  local how="without a password"; [ -z "$2" ] || how="with the password"
  [ "$got" = "$3" ] || { echo "TCP login as root $how: '$got', expected '$3'"; return 1; }
}

# start_unresolved DIR PORT PASSWORD: the server of DIR started again with --skip-name-resolve.
# The password is a variable of this function only (local, never exported): an assignment in
# front of the call would put it into the environment that the server inherits.
start_unresolved() {
  local mariadb_root_password="$3"
  mariadb_start "$1" "$2" --skip-name-resolve >/dev/null
}

# not_in_environment DIR PASSWORD: the running server's environment does not hold the password.
not_in_environment() {
  local pid; pid=$(cat "$1/mysqld.pid")
  [ -r "/proc/$pid/environ" ] || { echo "cannot read /proc/$pid/environ"; return 1; }
  if tr '\0' '\n' <"/proc/$pid/environ" | grep -qF -- "$2"; then
    echo "the server's environment holds the password"; return 1
  fi
}

# check_server KIND DIR PORT PASSWORD: the accounts as the server lists them, and TCP logins with
# name resolution (the server as started) and without (restarted with --skip-name-resolve).
check_server() {
  local kind="$1" dir="$2" port="$3" pw="$4" sock="$2/mysqld.sock"
  check "$kind: no account without a password" no_open_accounts "$sock" "$pw"
  check "$kind: the root accounts for 127.0.0.1 and ::1 kept" root_accounts_kept "$sock" "$pw"
  check "$kind: names resolved, no password refused" tcp_is "$port" "" denied
  check "$kind: names resolved, the password logs in" tcp_is "$port" "$pw" "root@localhost"
  mariadb_stop "$dir"
  start_unresolved "$dir" "$port" "$pw"
  check "$kind: names not resolved, the password not in the server's environment" not_in_environment "$dir" "$pw"
  check "$kind: names not resolved, no password refused" tcp_is "$port" "" denied
  check "$kind: names not resolved, the password logs in" tcp_is "$port" "$pw" "root@127.0.0.1"
}

# scripts/run's private server.
port=$(mariadb_free_port)
pw="pw'with\\quote$(mariadb_random_secret 8)"   # quoted correctly in the SQL that sets it
state=$(mariadb_run_private "$rundir" "$port" "$pw")
check "run: a new server" test "$state" = created
check_server run "$rundir" "$port" "$pw"

# A server secured the old way (root for 127.0.0.1 without a password, an anonymous account)
# is mended by the next run; root for ::1 with a password of its own keeps it.
sql "$rundir/mysqld.sock" "$pw" "ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY ''"
sql "$rundir/mysqld.sock" "$pw" "CREATE USER ''@'localhost'"
sql "$rundir/mysqld.sock" "$pw" "ALTER USER 'root'@'::1' IDENTIFIED BY 'a password of its own'"
own=$(sql "$rundir/mysqld.sock" "$pw" "SELECT JSON_VALUE(Priv, '\$.authentication_string') FROM mysql.global_priv WHERE User = 'root' AND Host = '::1'")
check "run: the old way is open" tcp_is "$port" "" "root@127.0.0.1"
state=$(mariadb_run_private "$rundir" "$port" "$pw")
check "run: the running server reused" test "$state" = reused
check "run: reused, no account without a password" no_open_accounts "$rundir/mysqld.sock" "$pw"
check "run: reused, no password refused" tcp_is "$port" "" denied
after=$(sql "$rundir/mysqld.sock" "$pw" "SELECT JSON_VALUE(Priv, '\$.authentication_string') FROM mysql.global_priv WHERE User = 'root' AND Host = '::1'")
check "run: a password of its own kept" test "$own" = "$after"
mariadb_stop "$rundir"

# scripts/testdb's server.
bash "$scripts/testdb" start "$work/build" >/dev/null
tdir=$work/build/testdb
tport=$(sed -n 's/^VARNEK_TESTDB_PORT=//p' "$tdir/conn.env")
tpw=$(sed -n 's/^VARNEK_TESTDB_PASSWORD=//p' "$tdir/conn.env")
check_server testdb "$tdir" "$tport" "$tpw"
bash "$scripts/testdb" stop "$work/build"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
