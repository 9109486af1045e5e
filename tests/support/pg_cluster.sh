#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests.
#
#   pg_cluster.sh start STATE_DIR   initdb + start on a free loopback port; writes
#                                   STATE_DIR/url (postgresql://...) and STATE_DIR/datadir
#   pg_cluster.sh stop STATE_DIR    stops it and removes its data
#   pg_cluster.sh halt STATE_DIR    stops it, keeping the data (resume with "resume")
#   pg_cluster.sh resume STATE_DIR  starts it again on the same port
#
# The server refuses to run as root, so as root the cluster belongs to the unprivileged
# user "nobody" and lives in a directory of its own under /tmp. Authentication is "trust" on
# 127.0.0.1 only: nothing but the tests can reach it, and it is gone afterwards.
set -euo pipefail

action=${1:?start, stop, halt or resume}
state=${2:?state directory}

bindir=${VELKOR_PG_BINDIR:-}
if [ -z "$bindir" ]; then
  for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && bindir=$d
  done
fi
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  if [ "${VELKOR_SKIP_PG:-}" = 1 ]; then
    echo "pg_cluster: no PostgreSQL server; skipped (VELKOR_SKIP_PG=1)"
    exit 0
  fi
  echo "pg_cluster: no PostgreSQL server found (install postgresql, or set VELKOR_PG_BINDIR)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd / && setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@")
  else
    "$@"
  fi
}

start_on() {  # datadir port -> 0 when it runs
  as_owner "$bindir/pg_ctl" -D "$1" -l "$1/server.log" -w -t 30 \
    -o "-c listen_addresses=127.0.0.1 -c port=$2 -c unix_socket_directories=''" start >/dev/null
}

case "$action" in
  start)
    mkdir -p "$state"
    data=$(mktemp -d /tmp/velkor-pg.XXXXXX)
    [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$data"
    chmod 700 "$data"
    as_owner "$bindir/initdb" -D "$data/db" -U velkor --auth=trust --encoding=UTF8 \
      --locale=C.UTF-8 >"$state/initdb.log" 2>&1 || {
      cat "$state/initdb.log" >&2
      exit 1
    }
    cat >>"$data/db/postgresql.conf" <<'CONF'
max_connections = 300
fsync = on
shared_buffers = 64MB
CONF
    # A free port: another program may take one between the check and the start, so a few
    # tries.
    # Ports below the ephemeral range, so that no server of a test that picked port 0 and
    # restarts on it later finds its port taken.
    low=$(awk '{print $1}' /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
    [ "$low" -gt 12000 ] || low=32768
    for _ in $(seq 1 20); do
      port=$((10000 + RANDOM % (low - 10000)))
      if start_on "$data/db" "$port" 2>/dev/null; then
        echo "$data" >"$state/datadir"
        echo "$port" >"$state/port"
        echo "postgresql://velkor@127.0.0.1:$port/postgres" >"$state/url"
        exit 0
      fi
    done
    echo "pg_cluster: the server did not start" >&2
    cat "$data/db/server.log" >&2 || true
    rm -rf "$data"
    exit 1
    ;;
  halt | stop)
    [ -f "$state/datadir" ] || exit 0
    data=$(cat "$state/datadir")
    mode=fast
    as_owner "$bindir/pg_ctl" -D "$data/db" -m "$mode" -w -t 30 stop >/dev/null 2>&1 || true
    if [ "$action" = stop ]; then
      rm -rf "$data"
      rm -f "$state/datadir" "$state/url" "$state/port"
    fi
    ;;
  resume)
    data=$(cat "$state/datadir")
    start_on "$data/db" "$(cat "$state/port")"
    ;;
  *)
    echo "pg_cluster: unknown action $action" >&2
    exit 2
    ;;
esac
