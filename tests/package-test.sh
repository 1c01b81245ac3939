#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package from a Release build of the program alone, has
# lintian check it (no error and no warning), installs it into an empty root
# with dpkg, runs "nibblet -?" from there, validates the desktop entry, and
# removes it again: nothing may be left.
#   package-test.sh SOURCE_DIR WORK_DIR
set -eu
source=$1
work=$2
fail() { echo "package test: $*" >&2; exit 1; }

build=$work/build
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Release \
      -DNIBBLET_TESTS=OFF -DNIBBLET_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/nibblet_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/nibblet_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb"

# Debian's own check, pedantic: any error or warning fails. Overrides would
# be in the package, each with a comment that says why; it has none.
command -v lintian >/dev/null || fail "lintian is not installed"
lintian -I -E --pedantic "$deb" >"$work/lintian.txt" 2>&1 || {
    cat "$work/lintian.txt" >&2
    fail "lintian could not check $deb"
}
if grep -E '^(E|W): ' "$work/lintian.txt" >&2; then
    fail "lintian found errors or warnings (above)"
fi
# Its notes on hardening are mere information, but the Release build has
# every hardening flag: one missing is a fault of the build.
if grep -E ' hardening-' "$work/lintian.txt" >&2; then
    fail "the programs lack hardening (above)"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6dbus6 libsystemd0 libc6 fonts-dejavu-core; do
    case "$depends" in
        *"$library"*) ;;
        *) fail "Depends lacks $library: $depends" ;;
    esac
done

# An empty root with a dpkg database of its own. The libraries come from
# the machine: the package is checked, not its dependencies.
root=$work/root
rm -rf "$root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="fakeroot"; fi
# dpkg's word on the dependencies it was told to ignore goes to a log.
dpkg_root() {
    $as_root dpkg --root="$root" --log=/dev/null --force-depends --force-not-root \
        --force-script-chrootless "$@" >"$work/dpkg.log" 2>&1 || {
        cat "$work/dpkg.log" >&2
        fail "dpkg $*"
    }
}
listing() { (cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | sort); }
before=$(listing)

dpkg_root -i "$deb"
for file in usr/bin/nibblet usr/lib/nibblet/Nibblet usr/lib/nibblet/open-with \
            usr/share/applications/QZ.Nibblet.desktop \
            usr/share/dbus-1/services/QZ.Nibblet.service \
            usr/share/icons/hicolor/scalable/apps/nibblet.svg \
            usr/share/doc/nibblet/copyright usr/share/doc/nibblet/changelog.gz \
            usr/share/doc/nibblet/readme.txt usr/share/man/man1/nibblet.1.gz; do
    [ -e "$root/$file" ] || fail "not installed: /$file"
done
# The Info menu opens readme.txt from the program's folder.
[ "$(readlink -f "$root/usr/lib/nibblet/readme.txt")" = \
  "$(readlink -f "$root/usr/share/doc/nibblet/readme.txt")" ] ||
    fail "the program's folder does not lead to the readme"
for binary in Nibblet open-with; do
    file -L "$root/usr/lib/nibblet/$binary" | grep -q ', stripped' ||
        fail "$binary is not stripped"
done
help=$("$root/usr/bin/nibblet" -?) || fail "nibblet -? failed"
expected=$(printf 'Nibblet V1.2 (-? for help)\n   -?        This Help-Message\n   FILE...   Opens the files, in the Nibblet of this desktop or a new one')
[ "$help" = "$expected" ] || fail "nibblet -? printed: $help"
grep -qx 'Exec=/usr/lib/nibblet/nibblet %F' "$root/usr/share/applications/QZ.Nibblet.desktop" ||
    fail "the desktop entry does not start /usr/lib/nibblet/nibblet"
report=$(desktop-file-validate "$root/usr/share/applications/QZ.Nibblet.desktop" 2>&1) ||
    fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"

dpkg_root -r nibblet
after=$(listing)
[ "$before" = "$after" ] || fail "left behind after removal:
$(printf '%s\n' "$after" | grep -vxF "$before")"
echo "package test: $(basename "$deb") installs, runs and goes without a trace"
