#!/usr/bin/env bash
# Installs what is needed, builds, then runs the main job: the reference board server with
# demo data and a live feed on loopback, and the client connected to it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

PORT=${VELKOR_PORT:-8600}
DATA_DIR=${XDG_DATA_HOME:-$HOME/.local/share}/velkor
mkdir -p "$DATA_DIR"

# What the server hands out for a software update: the client just built and its signature,
# made with the key pair the build generated (build/update-key/, never committed). A build
# with a release key has no private key here: then no signature is served, and a client
# offered that update refuses it.
UPDATE_DIR=build/update
mkdir -p "$UPDATE_DIR"
cp build/bin/velkor "$UPDATE_DIR/velkor"
rm -f "$UPDATE_DIR/velkor.sig" "$UPDATE_DIR/Update.exe"
SIGNING_KEY=build/update-key/update-signing.pem
if [ -f "$SIGNING_KEY" ]; then
  openssl pkeyutl -sign -rawin -inkey "$SIGNING_KEY" -in "$UPDATE_DIR/velkor" \
    -out "$UPDATE_DIR/velkor.sig"
fi

build/bin/velkor-board-server --listen "127.0.0.1:$PORT" --db "$DATA_DIR/demo-board.db" \
  --seed demo --simulate 10 --access-log "$DATA_DIR/access.log" --update-dir "$UPDATE_DIR" &
SERVER_PID=$!
trap 'kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null' EXIT

# Wait until the server answers the host probe.
for _ in $(seq 1 100); do
  curl -fsS "http://127.0.0.1:$PORT/vexor/client/checkhost.htm" >/dev/null 2>&1 && break
  sleep 0.1
done

export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running the client under Xvfb"
  xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/velkor --host "127.0.0.1:$PORT" "$@"
else
  build/bin/velkor --host "127.0.0.1:$PORT" "$@"
fi
