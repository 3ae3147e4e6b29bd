#!/usr/bin/env bash
# A throwaway PostgreSQL 15 server for the tests, started and stopped by the ctest fixture
# "pgserver" (tests/CMakeLists.txt); no system service is used.
#   tools/pgserver.sh start DIR   initdb into a fresh folder under /tmp, start the server on a Unix
#                                 socket in that folder and on a free loopback port, and write
#                                 DIR/admin.conninfo: the superuser's libpq conninfo
#   tools/pgserver.sh stop DIR    stop that server and remove its folder
# The folder is under /tmp, not DIR, since a Unix socket's path must stay under 107 bytes. As root
# the folder belongs to the postgres user and the server runs as that user: initdb refuses root.
# Local socket connections of the superuser are trusted; every other role logs in with
# scram-sha-256, so the tests' players really give passwords.
set -euo pipefail
bin=/usr/lib/postgresql/15/bin
action="${1:-}"
dir="${2:-}"
if [ -z "$dir" ] || { [ "$action" != start ] && [ "$action" != stop ]; }; then
  echo "usage: tools/pgserver.sh start|stop DIR" >&2
  exit 2
fi

as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop() {
  local folder pid
  [ -f "$dir/folder" ] || return 0
  folder=$(cat "$dir/folder")
  rm -f "$dir/folder" "$dir/admin.conninfo"
  case "$folder" in /tmp/veldmap-pg.*) ;; *) return 0 ;; esac
  if [ -f "$folder/data/postmaster.pid" ]; then
    pid=$(head -n 1 "$folder/data/postmaster.pid")
    as_server "$bin/pg_ctl" stop -D "$folder/data" -m fast -w -t 30 >/dev/null 2>&1 || true
    if [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null; then
      kill -9 "$pid" 2>/dev/null || true
    fi
  fi
  rm -rf "$folder"
}

if [ "$action" = stop ]; then
  stop
  exit 0
fi

[ -x "$bin/initdb" ] || { echo "pgserver: $bin/initdb is missing (postgresql-15)" >&2; exit 1; }
# A server a broken run left behind goes first.
stop
mkdir -p "$dir"
folder=$(mktemp -d /tmp/veldmap-pg.XXXXXX)
echo "$folder" > "$dir/folder"
# Others reach the socket; the data folder itself stays the server's alone.
chmod 755 "$folder"
superuser=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  superuser=postgres
  chown postgres: "$folder"
fi
as_server "$bin/initdb" -D "$folder/data" -U "$superuser" -A trust -E UTF8 \
  --locale=C.UTF-8 --no-sync >"$folder/initdb.log" 2>&1 ||
  { cat "$folder/initdb.log" >&2; stop; exit 1; }
as_server tee "$folder/data/pg_hba.conf" >/dev/null <<EOF
local all $superuser trust
local all all scram-sha-256
host all all 127.0.0.1/32 scram-sha-256
EOF

# A free port: one nobody listens on now; should another take it first, the next is tried.
# No fsync (a test server outlives no machine crash: a killed server loses nothing committed
# either way); room for a whole map's push in memory and between checkpoints.
started=
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then continue; fi
  if as_server "$bin/pg_ctl" start -D "$folder/data" -w -t 60 -l "$folder/server.log" \
      -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$folder \
          -c fsync=off -c max_connections=200 -c password_encryption=scram-sha-256 \
          -c shared_buffers=256MB -c max_wal_size=2GB" \
      >/dev/null 2>&1; then
    started=1
    break
  fi
  echo "pgserver: attempt $attempt on port $port failed" >&2
done
if [ -z "$started" ]; then
  cat "$folder/server.log" >&2 || true
  stop
  exit 1
fi
echo "host=$folder port=$port user=$superuser dbname=postgres" > "$dir/admin.conninfo"
echo "pgserver: $(cat "$dir/admin.conninfo")"
