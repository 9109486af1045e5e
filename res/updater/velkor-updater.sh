#!/bin/sh
# Velkor updater: waits for the client to end, replaces its executable with the new build the
# client downloaded next to it, and starts the client again.
#
#   velkor-updater PID PROGRAM_DIR PROFILE_DIR [CLIENT_ARG...]
#
#   PID          the client process to wait for
#   PROGRAM_DIR  the client's directory, holding "<PName>" and the new build "<PName>.CRS"
#   PROFILE_DIR  the directory of Cfg.dat, whose key PName in [System] names the executable
#   CLIENT_ARG   the arguments the client is started again with
#
# The updater is installed next to the client and is never fetched from a server. The client
# starts it only after the new build's signature has verified against the client's built-in
# key and the build has started and reported a newer version. Nothing is touched unless the
# client has ended and both names check out.
set -u

if [ $# -lt 3 ]; then
    echo "usage: $0 PID PROGRAM_DIR PROFILE_DIR [CLIENT_ARG...]" >&2
    exit 2
fi
pid=$1
dir=$2
profile=$3
shift 3

# Wait for the client to end (60 s at most).
tries=0
while kill -0 "$pid" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ]; then
        echo "the client ($pid) is still running" >&2
        exit 1
    fi
    sleep 0.1
done

# PName from [System]; section and key names are matched without regard to case, as INI
# files are. The name itself is plain ASCII, so the file's GBK encoding does not matter.
name=$(awk '
    { sub(/\r$/, "") }
    /^[ \t]*\[/ { section = tolower($0); gsub(/[ \t]/, "", section); next }
    section == "[system]" {
        eq = index($0, "=")
        if (eq == 0) next
        key = substr($0, 1, eq - 1); gsub(/^[ \t]+|[ \t]+$/, "", key)
        if (tolower(key) != "pname") next
        value = substr($0, eq + 1); gsub(/^[ \t]+|[ \t]+$/, "", value)
        print value
        exit
    }' "$profile/Cfg.dat" 2>/dev/null)
case "$name" in
    "" | */* | . | ..)
        echo "no usable PName in $profile/Cfg.dat" >&2
        exit 1
        ;;
esac

exe=$dir/$name
new=$dir/$name.CRS
if [ ! -s "$new" ]; then
    echo "no new build at $new" >&2
    exit 1
fi

# The new build takes the old executable's mode (above all its run bit), then its place.
if [ -e "$exe" ]; then
    chmod --reference="$exe" "$new" || exit 1
else
    chmod 755 "$new" || exit 1
fi
mv -f "$new" "$exe" || exit 1

cd "$dir" || exit 1
setsid "$exe" "$@" </dev/null >/dev/null 2>&1 &
exit 0
