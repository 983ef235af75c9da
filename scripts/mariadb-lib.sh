# Shared helpers for the private MariaDB servers of scripts/testdb, scripts/run and scripts/cluster.
# Source this file; it defines functions only.

# A port below the kernel's range for outgoing connections: a port of that range that a server
# leaves free while it restarts can meanwhile be taken by any client's connection.
mariadb_free_port() {
  local port low span=20000
  low=$(awk '{print $1}' /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null)
  if [ -n "$low" ] && [ "$low" -gt 21000 ] && [ "$low" -lt 40000 ]; then span=$(( low - 20000 )); fi
  for _ in $(seq 1 200); do
    port=$(( 20000 + RANDOM % span ))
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

# The checks of a server's process (and the waits for a server) run many times a second, in the
# shell itself: a process started for each of them cost a tenth of a second of processor time on a
# busy machine, taken from the server being waited for.
mariadb_pid_alive() {
  local pidfile="$1" pid=""
  [ -f "$pidfile" ] || return 1
  read -r pid 2>/dev/null <"$pidfile" || true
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

# mariadb_process_alive PID: the process exists and has not ended (a child that ended but was
# not yet waited for still answers kill -0).
mariadb_process_alive() {
  local line
  [ -n "${1:-}" ] && [ -r "/proc/$1/status" ] || return 1
  while IFS= read -r line; do
    case "$line" in State:*Z*) return 1;; State:*) return 0;; esac
  done 2>/dev/null <"/proc/$1/status"
  return 0
}

# mariadb_start DIR PORT [SERVER_ARGUMENT...]: initialises DIR/data on first use and starts the
# server listening on 127.0.0.1:PORT and DIR/mysqld.sock; prints 1 when the data directory was
# new, else 0. Leaves the root account without password on a new data directory; the caller
# sets it. Further arguments go to the server's command line (after the defaults file).
# A server that is not a plain private one is described by these variables, all optional:
#   MARIADB_RUN_AS      the account the server runs as and owns DIR (default: the caller's)
#   MARIADB_EXTRA_CNF   further [mysqld] lines of its defaults file (a later line wins)
#   MARIADB_NO_INSTALL  1: an empty data directory stays empty (a cluster node that receives its
#                       data from another node when it joins)
#   MARIADB_START_WAIT  seconds to wait for the server to answer (default 30)
# Root's password, for a server that has one, is for the client that checks the server only:
# the caller puts it into the shell variable mariadb_root_password, never exported (the server
# inherits this shell's environment and would carry it for its whole life); the client gets it
# through an option file on a pipe. MARIADB_ROOT_PW is still read for callers that export it.
mariadb_start() {
  local dir="$1" port="$2"
  shift 2
  local data="$dir/data" sock="$dir/mysqld.sock" pidfile="$dir/mysqld.pid" log="$dir/error.log"
  local run_as="${MARIADB_RUN_AS:-$(id -un)}"
  # A temporary directory of its own: a starting server removes every "#sql" file in its
  # temporary directory, which would hit the temporary tables of other servers in /tmp.
  mkdir -p "$dir" "$dir/tmp"
  # The server's account writes its directory (socket, log, data) and reads its defaults file
  # (the state-transfer scripts of a cluster node read it again as that account).
  local as_root=0
  if [ "$(id -u)" -eq 0 ]; then as_root=1; fi
  if [ "$as_root" = 1 ] && [ "$run_as" != root ]; then chown -R "$run_as:" "$dir"; fi
  local fresh=0
  if [ ! -d "$data/mysql" ] && [ "${MARIADB_NO_INSTALL:-0}" = 1 ]; then
    rm -rf "$data"; mkdir -p "$data"
  elif [ ! -d "$data/mysql" ]; then
    fresh=1
    rm -rf "$data"
    mariadb-install-db --no-defaults --datadir="$data" --user="$run_as" \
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
${MARIADB_EXTRA_CNF:-}
CNF
  )
  local user_opt=()
  if [ "$as_root" = 1 ]; then
    user_opt=(--user="$run_as")
    # again: the defaults file and an empty data directory were made since
    if [ "$run_as" != root ]; then chown -R "$run_as:" "$dir"; fi
  fi
  setsid "$(mariadb_server_program)" --defaults-file="$dir/my.cnf" "${user_opt[@]}" "$@" </dev/null >/dev/null 2>&1 &
  local server_pid=$! gone=0
  local tries=$(( ${MARIADB_START_WAIT:-30} * 10 ))
  for _ in $(seq 1 "$tries"); do
    # The password goes to the client through a pipe read as its option file, never on the
    # command line (where every user sees it in the process list). The clients are asked only
    # once the server has made its socket: before, none can reach it.
    if [ -S "$sock" ] && { mariadb-admin --defaults-file=<(mariadb_client_options "${mariadb_root_password:-${MARIADB_ROOT_PW:-}}") --socket="$sock" -uroot \
         ping >/dev/null 2>&1 || mariadb-admin --no-defaults --socket="$sock" -uroot ping 2>&1 | grep -q 'Access denied'; }; then
      echo "$fresh"; return 0
    fi
    # A server that ended is not waited for (its pid file goes with it).
    if ! mariadb_process_alive "$server_pid" && ! mariadb_pid_alive "$pidfile"; then
      gone=$((gone + 1))
      if [ "$gone" -ge 5 ]; then
        echo "server ended while starting, see $log:" >&2; tail -20 "$log" >&2; return 1
      fi
    fi
    sleep 0.1
  done
  echo "server did not start within ${MARIADB_START_WAIT:-30} s, see $log:" >&2; tail -20 "$log" >&2; return 1
}

# mariadb_run_private DIR PORT PASSWORD: starts the private server of DIR unless it runs already
# (a new data directory gets PASSWORD for root and loses its anonymous accounts; a server made
# before has its accounts checked again, see mariadb_secure). Prints "reused", "started" or
# "created".
mariadb_run_private() {
  local dir="$1" port="$2" fresh state=started
  local mariadb_root_password="$3"   # a variable of this shell only, seen by mariadb_start
  if mariadb_pid_alive "$dir/mysqld.pid"; then
    state=reused
  else
    fresh=$(mariadb_start "$dir" "$port") || return 1
    if [ "$fresh" = "1" ]; then
      mariadb_secure "$dir/mysqld.sock" "$mariadb_root_password" || return 1
      echo created
      return 0
    fi
  fi
  # A server made by an earlier version of this script kept the installer's root accounts
  # without a password; they are closed now. Not fatal: root's password may have been changed
  # in the program since, and then root does not log in with this one.
  mariadb_secure "$dir/mysqld.sock" "$mariadb_root_password" existing >/dev/null 2>"$dir/secure.log" ||
    echo "the server's accounts were not checked (root does not log in with the given password): $(tail -1 "$dir/secure.log")" >&2
  echo "$state"
}

# mariadb_sql_string TEXT: TEXT as an SQL string literal (for the server's default sql_mode,
# where a backslash escapes).
mariadb_sql_string() {
  local s="${1//\\/\\\\}"
  s="${s//\'/\'\'}"
  printf "'%s'" "$s"
}

# mariadb_secure SOCK PASSWORD [existing]: no account logs in without a password. Every root
# account without one gets PASSWORD, whatever host it is for (the installer makes root for
# localhost, 127.0.0.1, ::1 and the machine's name, all without a password), and the anonymous
# accounts go (they would also shadow the company accounts). A root account that has a password
# keeps it. Root logs in over the socket: without a password on a new data directory, with
# PASSWORD on one secured before ("existing"). The password reaches the client on its standard
# input and in an option file on a pipe, never on a command line.
mariadb_secure() {
  local sock="$1" pw="$2" login="" fresh=1
  if [ "${3:-}" = existing ]; then login="$pw"; fresh=0; fi
  if [ -z "$pw" ]; then echo "mariadb_secure: no password given" >&2; return 1; fi
  {
    printf 'SET @pw = %s;\n' "$(mariadb_sql_string "$pw")"
    cat <<'SQL'
DELIMITER //
BEGIN NOT ATOMIC
  DECLARE done BOOL DEFAULT FALSE;
  DECLARE u, h VARCHAR(512);
  -- the cursor's rows are read before the first statement changes the table
  DECLARE accounts CURSOR FOR
    SELECT User, Host FROM mysql.global_priv
    WHERE IFNULL(JSON_EXTRACT(Priv, '$.is_role'), 'false') <> 'true'
      AND (User = '' OR (User = 'root' AND IFNULL(JSON_VALUE(Priv, '$.authentication_string'), '') = ''));
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = TRUE;
  OPEN accounts;
  each_account: LOOP
    FETCH accounts INTO u, h;
    IF done THEN LEAVE each_account; END IF;
    IF u = '' THEN
      EXECUTE IMMEDIATE CONCAT('DROP USER ', QUOTE(u), '@', QUOTE(h));
    ELSE
      EXECUTE IMMEDIATE CONCAT('ALTER USER ', QUOTE(u), '@', QUOTE(h), ' IDENTIFIED BY ', QUOTE(@pw));
    END IF;
  END LOOP;
  CLOSE accounts;
END//
DELIMITER ;
SET @pw = NULL;
SQL
    if [ "$fresh" = 1 ]; then
      # TCP clients from 127.0.0.1 match this account when the server does not resolve names.
      printf "CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY %s;\n" "$(mariadb_sql_string "$pw")"
      printf "GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;\n"
    fi
  } | mariadb --defaults-file=<(mariadb_client_options "$login") --socket="$sock" -uroot --batch
}

# mariadb_stop DIR [SECONDS [kill]]: graceful stop by the PID in the pid file, waiting for the
# exit (60 s unless given); with "kill", a server still running then is killed.
mariadb_stop() {
  local dir="$1" pidfile="$1/mysqld.pid" wait="${2:-60}" force="${3:-}"
  if ! mariadb_pid_alive "$pidfile"; then return 0; fi
  local pid; pid=$(cat "$pidfile")
  kill -TERM "$pid"
  for _ in $(seq 1 $((wait * 10))); do
    mariadb_process_alive "$pid" || return 0
    sleep 0.1
  done
  if [ "$force" = kill ]; then
    echo "server $pid did not stop within $wait s; killed" >&2
    kill -KILL "$pid" 2>/dev/null || true
  else
    echo "server $pid did not stop within $wait s" >&2
  fi
  return 1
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
