#!/usr/bin/env bash
# Builds dist/tovik_<version>_<arch>.deb (the program's folder in /opt/tovik, a menu entry and
# /usr/bin/tovik) from a Release build in build-deb, then checks its files and runs lintian.
# With --install-check it then installs the package with apt-get, starts the installed
# program once and purges the package again (packaging/deb/install-check.sh: root or sudo,
# for CI and throwaway machines).
# Heavy steps run under nice with at most $TOVIK_DEB_JOBS (default 2) jobs.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${TOVIK_DEB_BUILD:-$ROOT/build-deb}"
JOBS="${TOVIK_DEB_JOBS:-2}"
MAINTAINER="${TOVIK_DEB_MAINTAINER:-The Tovik developers <tovik@example.org>}"
PREFIX=/opt/tovik
PKGDIR="$ROOT/packaging/deb"
NICE=(nice -n 19)
log() { echo "=== deb: $*"; }
die() { echo "deb.sh: $*" >&2; exit 1; }
umask 022

install_check=""
for arg in "$@"; do
    case "$arg" in
    --install-check) install_check=1 ;;
    *) die "unknown argument $arg (only --install-check)" ;;
    esac
done

"$ROOT/scripts/install-deps.sh" deb

version=$(sed -n 's/^project(tovik VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
[ -n "$version" ] || die "no version in CMakeLists.txt"
arch=$(dpkg --print-architecture)
deb="$ROOT/dist/tovik_${version}_${arch}.deb"

# Debian's hardening flags, as a package built by debhelper would get them.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
log "configuring $BUILD"
mkdir -p "$BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVIK_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
    -DCMAKE_MODULE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" \
    >"$BUILD/configure.log" 2>&1 || { tail -40 "$BUILD/configure.log"; die "configure failed"; }
log "building"
"${NICE[@]}" cmake --build "$BUILD" -j"$JOBS" --target tovik tovik_keychain

stage="$BUILD/pkg/root"
rm -rf "$BUILD/pkg"
mkdir -p "$stage/DEBIAN" "$ROOT/dist"
# The install script writes tovik.desktop to the prefix itself, past DESTDIR: so the folder is
# installed into the staging tree directly, and its entry is written for /opt/tovik below.
cmake --install "$BUILD" --prefix "$stage$PREFIX" >/dev/null
# Stripped as dh_strip does it.
strip --remove-section=.comment --remove-section=.note "$stage$PREFIX/tovik"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$stage$PREFIX/tovik-keychain.so"

# Both entries name /opt/tovik; its name needs none of the escapes install-desktop-entry.cmake
# makes.
sed -e "s|@TOVIK_EXEC@|$PREFIX/tovik|" -e "s|@TOVIK_INSTALL_DIR@|$PREFIX|g" \
    "$ROOT/data/tovik.desktop.in" >"$stage$PREFIX/tovik.desktop"
# The menu entry also carries words a menu's search finds it by.
mkdir -p "$stage/usr/share/applications"
{
    cat "$stage$PREFIX/tovik.desktop"
    echo 'Keywords=shutdown;restart;reboot;logoff;sleep;hibernate;timer;schedule;'
    echo 'Keywords[ja]=シャットダウン;再起動;ログオフ;スリープ;休止状態;タイマー;予約;'
} >"$stage/usr/share/applications/tovik.desktop"
mkdir -p "$stage/usr/bin"
ln -s "$PREFIX/tovik" "$stage/usr/bin/tovik"
# The marker keeps each user's files, root's too, in the user's own folder, never beside the
# program.
: >"$stage$PREFIX/tovik.installed"

doc="$stage/usr/share/doc/tovik"
install -D -m 644 "$PKGDIR/copyright" "$doc/copyright"
# A native package's changelog: one entry for this version, dated by the last commit.
date=$(git -C "$ROOT" log -1 --format=%aD 2>/dev/null || date -R)
printf 'tovik (%s) stable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
    "$version" "$version" "$MAINTAINER" "$date" | gzip -9n >"$doc/changelog.gz"
mkdir -p "$stage/usr/share/man/man1"
sed "s/@VERSION@/$version/" "$PKGDIR/tovik.1" | gzip -9n >"$stage/usr/share/man/man1/tovik.1.gz"
install -D -m 644 "$PKGDIR/lintian-overrides" "$stage/usr/share/lintian/overrides/tovik"

find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f ! -perm -u+x -exec chmod 644 {} +
find "$stage" -type f -perm -u+x -exec chmod 755 {} +
chmod 644 "$stage$PREFIX"/*.so

# Depends: what the binaries link (dpkg-shlibdeps reads a control stub), and what they load by
# name at run time: the X11 platform plugin and libcurl (mail). Recommends: libXss (the idle
# time under X11), a Japanese font and Qt's Japanese texts.
shlib=$(mktemp -d)
trap 'rm -rf "$shlib"' EXIT
mkdir -p "$shlib/debian"
printf 'Source: tovik\n\nPackage: tovik\nArchitecture: any\n' >"$shlib/debian/control"
linked=$(cd "$shlib" && dpkg-shlibdeps -O "-e$stage$PREFIX/tovik" "-e$stage$PREFIX/tovik-keychain.so" |
    sed -n 's/^shlibs:Depends=//p')
[ -n "$linked" ] || die "dpkg-shlibdeps found no dependencies"
depends="$linked, qt6-qpa-plugins, libcurl4"
recommends="libxss1, fonts-ipafont-gothic | fonts-japanese-gothic, qt6-translations-l10n"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@MAINTAINER@/$MAINTAINER/" \
    -e "s/@INSTALLED_SIZE@/$size/" -e "s/@DEPENDS@/$depends/" -e "s/@RECOMMENDS@/$recommends/" \
    "$PKGDIR/control.in" >"$stage/DEBIAN/control"
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\n' | LC_ALL=C sort |
    xargs md5sum >DEBIAN/md5sums)
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

rm -f "$deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
log "wrote $deb ($(du -h "$deb" | cut -f1))"
echo "Depends: $depends"

"$PKGDIR/check.sh" "$deb"
log "lintian"
# Errors fail the build; warnings are shown.
lintian --fail-on error --info --display-info "$deb"
log "lintian: no errors"

if [ -n "$install_check" ]; then
    "$PKGDIR/install-check.sh" "$deb"
fi
