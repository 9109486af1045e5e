#!/bin/sh
# Runs a command with an unlocked desktop keyring of its own; meant to run under
# dbus-run-session, so the keyring lives on a session bus that ends with it.
set -u
home="$(mktemp -d)"
export HOME="$home" XDG_DATA_HOME="$home/data"
printf 'velkor-test' | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >/dev/null 2>&1 &
keyring=$!
for _ in $(seq 1 100); do
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null |
        grep -q true && break
    sleep 0.1
done
status=0
VELKOR_REQUIRE_KEYRING=1 "$@" || status=$?
kill "$keyring" 2>/dev/null
wait "$keyring" 2>/dev/null
rm -rf "$home"
exit "$status"
