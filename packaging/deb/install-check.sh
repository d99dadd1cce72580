#!/usr/bin/env bash
# Installs a built tovik .deb with apt-get, starts the installed program under a private Xvfb
# with a policy and folders of its own, ends it and purges the package: install-check.sh DEB.
# For CI and throwaway machines: it needs root (or sudo), refuses to run where tovik is
# already installed, and leaves the package removed.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: install-check.sh DEB" >&2; exit 2; }
deb=$(realpath "$1")
# Seconds for each wait; the machine may be busy with other builds.
WAIT="${TOVIK_CHECK_WAIT:-30}"
PREFIX=/opt/tovik
ENTRY=/usr/share/applications/tovik.desktop
# Long past, so nothing the check starts can ever run; and no policy file of the machine's.
MANAGED='2020/06/01 12:00:00,シャットダウン,'
SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)

tmp=$(mktemp -d)
xvfb_pid=""
tovik_pid=""
installed=""
log() { echo "=== install-check: $*"; }
show() {
    for f in tovik.err tovik.out xvfb.log; do
        [ -s "$tmp/$f" ] && { echo "--- $f"; cat "$tmp/$f"; }
    done
    return 0
}
fail() {
    echo "install-check.sh: $*" >&2
    show >&2
    exit 1
}
apt_get() {
    "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -y -q -o DPkg::Lock::Timeout=300 "$@" </dev/null
}
cleanup() {
    set +e
    for pid in $tovik_pid $xvfb_pid; do
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    # The folder was not there before: what a failed run left in it goes too.
    [ -n "$installed" ] && apt_get purge tovik >/dev/null 2>&1 && "${SUDO[@]}" rm -rf "$PREFIX"
    rm -rf "$tmp"
}
trap cleanup EXIT
# So that the cleanup also runs when CI stops the check.
trap 'exit 130' INT
trap 'exit 143' TERM HUP

state() { dpkg-query -W -f='${Status}' tovik 2>/dev/null || true; }
absent() { [[ -z $(state) || $(state) == *" not-installed" ]]; }
absent ||
    { echo "install-check.sh: tovik is on this machine ($(state)); purge it first" >&2; exit 1; }
[ ! -e "$PREFIX" ] || { echo "install-check.sh: $PREFIX exists; remove it first" >&2; exit 1; }

log "apt-get install $deb"
start=$SECONDS
installed=1
apt_get install "$deb" >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt-get install failed"; }
[ "$(state)" = "install ok installed" ] || fail "not installed after apt-get: $(state)"
[ "$(readlink -f /usr/bin/tovik)" = "$PREFIX/tovik" ] || fail "/usr/bin/tovik does not lead to $PREFIX/tovik"
[ -x /usr/bin/tovik ] || fail "/usr/bin/tovik is not executable"
[ -f "$ENTRY" ] || fail "no menu entry $ENTRY"
exec_target=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$ENTRY" | head -1)
[ -x "$exec_target" ] || fail "the menu entry starts $exec_target, which is not executable"
[ -f "$PREFIX/tovik.installed" ] || fail "no $PREFIX/tovik.installed"

# Tovik sees only these: its own home, data, runtime and policy folders, a display of its
# own, and bus addresses that lead nowhere, so it can neither reach logind nor the desktop.
home="$tmp/home" data="$tmp/data" config="$tmp/config" runtime="$tmp/runtime"
mkdir -p "$home" "$data" "$config/tovik" "$runtime"
chmod 700 "$runtime"
printf '; install-check.sh\n[Schedule]\nEntry1="%s"\nAllowOwnEntries=false\n' "$MANAGED" \
    >"$config/tovik/policy.ini"
tovik_env=(env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" XDG_DATA_HOME="$data"
    XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.state"
    XDG_CONFIG_DIRS="$config" XDG_RUNTIME_DIR="$runtime"
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus")
# Without a display: a start the requests below might make by mistake ends at once.
ask() { "${tovik_env[@]}" timeout 60 /usr/bin/tovik "$@"; }

version=$(dpkg-deb -f "$deb" Version)
[ "$(ask --version)" = "Tovik $version" ] || fail "tovik --version: $(ask --version 2>&1), not $version"

before=$(find "$PREFIX" -printf '%P %y %s %m %T@\n' | LC_ALL=C sort)

# -displayfd: Xvfb picks a free display and tells which.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
read -r -t "$WAIT" -u "$fd" display || true
exec {fd}>&-
[ -n "$display" ] || fail "Xvfb gave no display"

log "starting /usr/bin/tovik as $(id -un) on :$display"
"${tovik_env[@]}" DISPLAY=":$display" QT_QPA_PLATFORM=xcb /usr/bin/tovik \
    >"$tmp/tovik.out" 2>"$tmp/tovik.err" &
tovik_pid=$!
deadline=$((SECONDS + WAIT))
alive() { kill -0 "$tovik_pid" 2>/dev/null; }
listening() {
    local s
    for s in "$runtime"/tovik-*; do [ -S "$s" ] && return 0; done
    return 1
}

# Its channel first: a request with nobody listening would start another copy.
until listening; do
    alive || fail "tovik ended at start"
    [ $SECONDS -lt $deadline ] || fail "no channel in $runtime after ${WAIT}s"
    sleep 0.2
done
# Answered once the list is loaded and the policy applied.
until list=$(ask --list 2>&1); do
    alive || fail "tovik ended while asked for its list"
    [ $SECONDS -lt $deadline ] || fail "tovik --list gave no answer in ${WAIT}s: $list"
    sleep 0.5
done
# --list names coming runs only, and the managed entry is past: nothing may be coming.
[ "$list" = "予定なし" ] || fail "tovik --list shows runs: $list"
# The policy forbids own entries, so this is refused for it; without the policy it would be
# refused too (no such program runs), so nothing is ever added.
if probe=$(ask --shutdown --after tovik-install-check-absent 2>&1); then
    fail "tovik took an entry: $probe"
fi
[[ $probe == *管理者の設定により* ]] || fail "the policy in $config was not applied: $probe"
[[ -f $data/tovik/tovik.lock && -d $data/tovik/log ]] ||
    fail "no lock and log folder in $data/tovik: $(ls -A "$data/tovik" 2>&1)"

log "ending tovik (SIGTERM)"
kill -TERM "$tovik_pid"
deadline=$((SECONDS + WAIT))
while alive && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
if alive; then
    kill -KILL "$tovik_pid"
    wait "$tovik_pid" 2>/dev/null || true
    tovik_pid=""
    fail "tovik did not end within ${WAIT}s of SIGTERM"
fi
status=0
wait "$tovik_pid" || status=$?
tovik_pid=""
[ $status -eq 0 ] || fail "tovik ended with status $status after SIGTERM"
kill "$xvfb_pid" 2>/dev/null || true
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""

for f in schedule.ini log/session.txt; do
    [ -f "$data/tovik/$f" ] || fail "no $f in $data/tovik: $(find "$data" 2>&1)"
done
# Managed entries belong to the policy, never to the user's file.
if grep -q '2020/06/01' "$data/tovik/schedule.ini"; then
    fail "the managed entry was written to schedule.ini"
fi
after=$(find "$PREFIX" -printf '%P %y %s %m %T@\n' | LC_ALL=C sort)
[ "$before" = "$after" ] || fail "tovik changed $PREFIX: $(diff <(echo "$before") <(echo "$after"))"

log "apt-get purge tovik"
apt_get purge tovik >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt-get purge failed"; }
installed=""
absent || fail "still installed after purge: $(state)"
for p in "$PREFIX" /usr/bin/tovik "$ENTRY"; do
    [[ ! -e $p && ! -L $p ]] || fail "$p left after purge"
done
log "installed, started, answered, ended and purged in $((SECONDS - start))s"
