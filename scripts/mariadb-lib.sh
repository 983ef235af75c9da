# Shared helpers for the private MariaDB servers of scripts/testdb and scripts/run.
# Source this file; it defines functions only.

mariadb_free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$(( 20000 + RANDOM % 20000 ))
    if ! ss -ltnH "sport = :$port" 2>/dev/null | grep -q .; then
      echo "$port"; return 0
    fi
  done
  echo "no free port found" >&2; return 1
}

mariadb_random_secret() {
  # letters and digits, 24 of them unless a length is given
  local s
  s=$(head -c 1024 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9')
  echo "${s:0:${1:-24}}"
}

mariadb_pid_alive() {
  local pidfile="$1"
  [ -f "$pidfile" ] || return 1
  local pid; pid=$(cat "$pidfile" 2>/dev/null)
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

# mariadb_client_options [PASSWORD]: a client option file on stdout (no password line when empty).
mariadb_client_options() {
  printf '[client]\n'
  if [ -n "${1:-}" ]; then printf 'password=%s\n' "$1"; fi
}

# The session sql_mode the program sets at connect: strict, without NO_BACKSLASH_ESCAPES. The
# private servers run with the same.
MARIADB_SQL_MODE=STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION

# mariadb_server_program: the absolute path of the server program.
mariadb_server_program() {
  local p
  p=$(command -v mariadbd 2>/dev/null || true)
  [ -n "$p" ] || p=/usr/sbin/mariadbd
  readlink -f "$p"
}

# mariadb_start DIR PORT [PASSWORD]: initialises DIR/data on first use and starts the server
# listening on 127.0.0.1:PORT and DIR/mysqld.sock. Leaves the root account without password
# on a new data directory; the caller sets it. PASSWORD (root's, for a server that has one) is
# an argument, never an exported variable: the server inherits this shell's environment, and
# only the client that checks the server gets the password, through an option file on a pipe.
mariadb_start() {
  local dir="$1" port="$2" password="${3:-}"
  local data="$dir/data" sock="$dir/mysqld.sock" pidfile="$dir/mysqld.pid" log="$dir/error.log"
  # A temporary directory of its own: a starting server removes every "#sql" file in its
  # temporary directory, which would hit the temporary tables of other servers in /tmp.
  mkdir -p "$dir" "$dir/tmp"
  local fresh=0
  if [ ! -d "$data/mysql" ]; then
    fresh=1
    rm -rf "$data"
    mariadb-install-db --no-defaults --datadir="$data" --user="$(id -un)" \
      --auth-root-authentication-method=normal --skip-test-db --tmpdir="$dir/tmp" >"$dir/install.log" 2>&1 || {
        echo "mariadb-install-db failed, see $dir/install.log" >&2; cat "$dir/install.log" >&2; return 1; }
  fi
  # The server's options live in a defaults file of its own (DIR/my.cnf), so that Kelmor,
  # configured with that file, recognises and controls this very server.
  ( umask 077
    cat >"$dir/my.cnf" <<CNF
[mysqld]
datadir=$data
socket=$sock
port=$port
bind-address=127.0.0.1
pid-file=$pidfile
log-error=$log
tmpdir=$dir/tmp
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
innodb-buffer-pool-size=256M
innodb-flush-log-at-trx-commit=2
skip-innodb-doublewrite
max-connections=300
sql-mode=$MARIADB_SQL_MODE
CNF
  )
  local user_opt=()
  if [ "$(id -u)" -eq 0 ]; then user_opt=(--user=root); fi
  setsid "$(mariadb_server_program)" --defaults-file="$dir/my.cnf" "${user_opt[@]}" </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    # The password goes to the client through a pipe read as its option file, never on the
    # command line (where every user sees it in the process list).
    if mariadb-admin --defaults-file=<(mariadb_client_options "$password") --socket="$sock" -uroot \
         ping >/dev/null 2>&1 || mariadb-admin --no-defaults --socket="$sock" -uroot ping 2>&1 | grep -q 'Access denied'; then
      echo "$fresh"; return 0
    fi
    sleep 0.1
  done
  echo "server did not start, see $log" >&2; tail -20 "$log" >&2; return 1
}

# mariadb_run_private DIR PORT PASSWORD: starts the private server of DIR unless it runs already
# (a new data directory gets PASSWORD for root and loses its anonymous accounts). Prints
# "reused", "started" or "created".
mariadb_run_private() {
  local dir="$1" port="$2" password="$3" fresh
  if mariadb_pid_alive "$dir/mysqld.pid"; then echo reused; return 0; fi
  fresh=$(mariadb_start "$dir" "$port" "$password") || return 1
  if [ "$fresh" = "1" ]; then
    mariadb_secure "$dir/mysqld.sock" "$password" || return 1
    echo created
  else
    echo started
  fi
}

# mariadb_secure SOCK PASSWORD: root gets a password, for local and TCP connections;
# anonymous accounts go (they would shadow the company accounts).
mariadb_secure() {
  local sock="$1" pw="$2"
  mariadb --no-defaults --socket="$sock" -uroot <<SQL
DELETE FROM mysql.global_priv WHERE User='';
FLUSH PRIVILEGES;
ALTER USER 'root'@'localhost' IDENTIFIED BY '$pw';
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
}

# mariadb_stop DIR: graceful stop by the PID in the pid file, waiting for the exit.
mariadb_stop() {
  local dir="$1" pidfile="$1/mysqld.pid"
  if ! mariadb_pid_alive "$pidfile"; then return 0; fi
  local pid; pid=$(cat "$pidfile")
  kill -TERM "$pid"
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "server $pid did not stop within 60 s" >&2; return 1
}

# mariadb_write_client_files DIR PORT PASSWORD: the 0600 option file for the clients and
# the connection facts for the tests.
mariadb_write_client_files() {
  local dir="$1" port="$2" pw="$3"
  ( umask 077
    cat >"$dir/client.cnf" <<CNF
[client]
host=127.0.0.1
port=$port
user=root
password=$pw
socket=$dir/mysqld.sock
CNF
    cat >"$dir/conn.env" <<ENV
VARNEK_TESTDB_HOST=127.0.0.1
VARNEK_TESTDB_PORT=$port
VARNEK_TESTDB_USER=root
VARNEK_TESTDB_PASSWORD=$pw
VARNEK_TESTDB_SOCKET=$dir/mysqld.sock
ENV
  )
}
