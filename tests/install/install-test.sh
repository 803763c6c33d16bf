#!/usr/bin/env bash
# Installs a build tree into a fresh directory and checks what lands there; builds the Debian
# package of the same tree, unpacks it and runs the unpacked program headless on its own
# installed guide.   usage: install-test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d "${VELLOR_TEST_TMP:-/tmp}/install.XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }
app=org.vellor.Vellor

check_tree() {  # check_tree PREFIX
    local p=$1
    for f in bin/vellor bin/vellor-chat bin/vellor-browser share/vellor/resources/AppSettings.yaml \
             share/vellor/resources/Scenes/Main.yaml share/applications/$app.desktop \
             share/metainfo/$app.metainfo.xml; do
        [ -e "$p/$f" ] || fail "$f is missing under $p"
    done
    for size in 16 24 32 48 64 128 256 512; do
        [ -s "$p/share/icons/hicolor/${size}x${size}/apps/$app.png" ] || fail "no ${size}x${size} icon"
    done
    desktop-file-validate "$p/share/applications/$app.desktop" || fail "the desktop entry does not validate"
    appstreamcli validate --no-net --explain "$p/share/metainfo/$app.metainfo.xml" \
        || fail "the AppStream metadata does not validate"
    # The installed program finds the guide installed beside it, not the source tree's.
    "$p/bin/vellor" --version | grep -Fqx "shipped guide: $(cd "$p" && pwd -P)/share/vellor/resources" \
        || fail "$p/bin/vellor does not use its installed guide: $("$p/bin/vellor" --version)"
    # A new guide points to the tutorial installed beside the program.
    local made
    made=$("$p/bin/vellor" new "$(mktemp -d "$work/guide.XXXXXX")") || fail "vellor new failed under $p"
    grep -Fq "The tutorial is $(cd "$p" && pwd -P)/share/doc/vellor/authoring.md." <<<"$made" \
        || fail "vellor new does not point to the installed tutorial: $made"
}

run_headless() {  # run_headless PREFIX
    local p=$1 data
    data=$(mktemp -d "$work/data.XXXXXX")
    (cd "$work" && "$p/bin/vellor" --headless --ads none --data-dir "$data" --script "$src/tests/install/installed.vls") \
        || fail "the program installed under $p did not run the script"
    # --resources still picks another guide.
    rm -rf "$work/own" && "$p/bin/vellor" new "$work/own" >/dev/null || fail "$p/bin/vellor new did not write a guide"
    data=$(mktemp -d "$work/data.XXXXXX")
    (cd "$work" && "$p/bin/vellor" --headless --ads none --resources "$work/own" --data-dir "$data" \
        --script "$src/tests/install/own-guide.vls") || fail "$p/bin/vellor --resources did not run the guide given"
}

# 1. cmake --install into a fresh prefix.
cmake --install "$build" --prefix "$work/tree" >/dev/null
check_tree "$work/tree"
run_headless "$work/tree"

# 2. The Debian package, unpacked into a fresh directory.
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null) || fail "cpack could not build the package"
deb=$(ls "$work"/package/vellor_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "cpack wrote no .deb"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libavcodec libavformat libswscale libsqlite3 libharfbuzz libicu libfreetype libfontconfig fonts-dejavu-core; do
    grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib (Depends: $depends)"
done
# Text is shaped and drawn by the text stack; nothing links SDL2_ttf any more.
! grep -q "libsdl2-ttf" <<<"$depends" || fail "the package still depends on SDL2_ttf (Depends: $depends)"
dpkg -x "$deb" "$work/root"
check_tree "$work/root/usr"
run_headless "$work/root/usr"
echo "install test: tree and package OK ($(basename "$deb"))"
