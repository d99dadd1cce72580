#!/usr/bin/env bash
# Checks the files and fields of a built tovik .deb without installing it: check.sh DEB
set -euo pipefail
deb="$1"
fail() { echo "check.sh: $*" >&2; exit 1; }

list=$(dpkg-deb -c "$deb")
paths=$(awk '{ print $6 }' <<<"$list" | sed 's|^\./|/|; s|/$||' | grep -v '^$' | LC_ALL=C sort)
expected=(
    /opt/tovik/tovik /opt/tovik/tovik-keychain.so /opt/tovik/tovik.png /opt/tovik/tovik.desktop
    /opt/tovik/tovik.installed
    /usr/share/applications/tovik.desktop /usr/bin/tovik
    /usr/share/doc/tovik/copyright /usr/share/doc/tovik/changelog.gz
    /usr/share/man/man1/tovik.1.gz /usr/share/lintian/overrides/tovik
)
for p in "${expected[@]}"; do
    grep -qxF "$p" <<<"$paths" || fail "$p missing"
done
# Nothing outside the program's folder and /usr, and no files a user's run would leave behind.
stray=$(grep -vE '^/(opt|usr)(/|$)' <<<"$paths" || true)
[ -z "$stray" ] || fail "unexpected paths: $stray"
if grep -E '/(schedule\.ini|e-mail\.ini|log|\.lock[^/]*)$' <<<"$paths"; then
    fail "user data in the package"
fi

# Owned by root, the program executable, the symlink pointing into /opt/tovik.
grep -vq 'root/root' <<<"$list" && fail "files not owned by root: $(grep -v 'root/root' <<<"$list")"
grep -qE '^-rwxr-xr-x .* \./opt/tovik/tovik$' <<<"$list" || fail "/opt/tovik/tovik not executable"
grep -qE '\./usr/bin/tovik -> /opt/tovik/tovik$' <<<"$list" || fail "/usr/bin/tovik is no link to /opt/tovik/tovik"
# Without the marker root's files would land in /opt/tovik.
grep -qE '^-rw-r--r-- root/root +0 .* \./opt/tovik/tovik\.installed$' <<<"$list" ||
    fail "/opt/tovik/tovik.installed is not an empty file of mode 644"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
entry="$tmp/usr/share/applications/tovik.desktop"
grep -qx 'Exec=/opt/tovik/tovik' "$entry" || fail "menu entry: Exec is not /opt/tovik/tovik"
grep -qx 'Icon=/opt/tovik/tovik.png' "$entry" || fail "menu entry: Icon is not /opt/tovik/tovik.png"
desktop-file-validate "$entry"

for f in Package Version Architecture Maintainer Depends Description; do
    [ -n "$(dpkg-deb -f "$deb" "$f")" ] || fail "control field $f empty"
done
depends=$(dpkg-deb -f "$deb" Depends)
for d in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 qt6-qpa-plugins libcurl4; do
    grep -qE "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends lacks $d: $depends"
done
echo "check.sh: $(wc -l <<<"$paths") paths, control fields and menu entry as expected"
