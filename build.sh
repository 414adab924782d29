#!/bin/sh
# One command to set up, build and play, or to set up, build and test, on Debian 12.
#   ./build.sh play    installs what is missing, builds, starts the game's front end
#   ./build.sh test    installs what is missing, builds, runs every test (release, then the
#                      sanitizer build "debug"), then the fuzz targets briefly
set -eu
cd "$(dirname "$0")"

PACKAGES="build-essential cmake ninja-build pkg-config clang libsdl2-dev libpng-dev \
libcurl4-openssl-dev libavformat-dev libavcodec-dev libavutil-dev libgtest-dev libgmock-dev \
libbenchmark-dev python3 python3-pyftpdlib libfreetype-dev fonts-dejavu-core \
libfluidsynth-dev fluid-soundfont-gm libsndfile1-dev libespeak-ng-dev espeak-ng-data libenet-dev nftables \
xvfb xdotool x11-apps"

install_packages() {
    missing=""
    for p in $PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages:$missing (run as root, or install them)" >&2
        exit 1
    fi
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
}

build() {
    cmake --preset release >/dev/null
    cmake --build --preset release
}

case "${1:-play}" in
play)
    install_packages
    build
    root=$(pwd)
    data=build/release/data
    mkdir -p "$data"
    cd "$data"
    here=$(pwd)
    # Without a display, or with one that cannot be opened, the run goes headless: the front
    # end shows its intro and main menu (a mission: a few seconds of it) and keeps the last frame.
    script="$root/tools/demo/frontend.krs"
    if [ -n "${KRV_MISSION:-}" ]; then script="$root/tools/demo/headless.krs"; fi
    export KRV_FALLBACK_SCRIPT="$script"
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        export KRV_HEADLESS=1
        export KRV_SCRIPT="${KRV_SCRIPT:-$script}"
        echo "play: no display, running headless (script $KRV_SCRIPT)"
    fi
    rm -f last-frame.png
    # The front end by default; KRV_MISSION flies that mission straight through the host's
    # command-line road.
    status=0
    if [ -n "${KRV_MISSION:-}" ]; then
        ../bin/korva "$KRV_MISSION" || status=$?
    else
        ../bin/korva || status=$?
    fi
    echo "play: korva ended with status $status"
    if [ -f last-frame.png ]; then echo "play: the last frame is $here/last-frame.png"; fi
    exit "$status"
    ;;
test)
    install_packages
    build
    ctest --preset release
    # The same tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
    cmake --preset debug >/dev/null
    cmake --build --preset debug
    ctest --preset debug
    if [ -x tools/fuzz.sh ]; then tools/fuzz.sh; fi
    ;;
*)
    echo "usage: $0 [play|test]" >&2
    exit 2
    ;;
esac
