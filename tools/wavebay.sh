#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine and either starts Varnix Wavebay or
# runs every test.
#
#   tools/wavebay.sh start   install what is missing, build an optimised binary, start it
#   tools/wavebay.sh test    install what is missing, build the sanitizer test build, run all tests
#
# Run as root, or as a user who may use sudo: only apt-get runs with privileges.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

# Let ccache reuse objects between checkouts in different folders.
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1

build_packages=(build-essential cmake ninja-build pkg-config ccache juce-modules-source libglib2.0-dev libfontconfig-dev libx11-dev fonts-dejavu-core)
test_packages=(libgtest-dev libx11-dev libxtst-dev xvfb xauth x11-utils dbus
               sox ffmpeg sndfile-programs libsndfile1-dev mediainfo
               clang libfuzzer-14-dev libclang-rt-14-dev python3 time
               jackd2 libasound2-plugins alsa-utils)

say() { printf 'wavebay: %s\n' "$*" >&2; }

install_missing() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            say "these packages are missing and this user cannot install them: ${missing[*]}"
            say "run this command as root, or install them with apt-get first"
            exit 1
        fi
    fi

    say "installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure_and_build FOLDER TARGET [CMAKE OPTIONS...]; TARGET "all" builds everything.
configure_and_build() {
    local folder="$1" target="$2"; shift 2
    cmake -S "$here" -B "$here/build/$folder" -G Ninja "$@"
    cmake --build "$here/build/$folder" --parallel "$jobs" --target "$target"
}

has_display() {
    [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1
}

start() {
    install_missing "${build_packages[@]}" x11-utils
    configure_and_build release varnix-wavebay -DCMAKE_BUILD_TYPE=Release -DWAVEBAY_BUILD_TESTS=OFF
    if ! has_display; then
        say "Varnix Wavebay is a desktop program and needs a graphical display, but none was found"
        say "(DISPLAY is not set, or its X server cannot be reached)."
        say "Start it from a desktop session, or try it headless under Xvfb:"
        say "    apt-get install xvfb xauth imagemagick"
        say "    xvfb-run -a -s '-screen 0 1600x1200x24' $here/build/release/bin/varnix-wavebay &"
        say "and look at it with: import -display :99 -window root screenshot.png (use the display xvfb-run chose)"
        exit 1
    fi
    exec "$here/build/release/bin/varnix-wavebay"
}

run_tests() {
    install_missing "${build_packages[@]}" "${test_packages[@]}"
    run_model_tests
    configure_and_build test all -DCMAKE_BUILD_TYPE=Debug -DWAVEBAY_SANITIZE=ON -DWAVEBAY_WERROR=ON
    # Every test runs with an X display of its own; the real windows and the
    # program itself are tested on it.
    (cd "$here/build/test" &&
        xvfb-run -a -s '-screen 0 1920x1200x24 -nolisten tcp' \
            ctest --output-on-failure --parallel "$jobs" --timeout 600)
    run_fuzzers
}

# The models (formats, app services, library models, edit) and their tests,
# built against a JUCE library without its GUI modules, where including a GUI
# header does not compile, and run with no display at all: this keeps the
# models free of windows.
run_model_tests() {
    configure_and_build models all -DCMAKE_BUILD_TYPE=Debug -DWAVEBAY_SANITIZE=ON -DWAVEBAY_WERROR=ON \
        -DWAVEBAY_MODELS_ONLY=ON
    (cd "$here/build/models" &&
        env -u DISPLAY -u WAYLAND_DISPLAY ctest --output-on-failure --parallel "$jobs" --timeout 600)
}

# Builds the fuzz targets with clang and libFuzzer under AddressSanitizer and
# runs each for a bounded time, seeded from the shared corpus when present.
# The test command uses a fixed random seed, so that its result is repeatable;
# run fuzz/run.sh by hand (without WAVEBAY_FUZZ_SEED) to explore further.
run_fuzzers() {
    WAVEBAY_FUZZ_SEED="${WAVEBAY_FUZZ_SEED:-1}" bash "$here/fuzz/run.sh"
}

case "${1:-}" in
    start) start ;;
    test)  run_tests ;;
    *)     say "usage: $0 start|test"; exit 2 ;;
esac
