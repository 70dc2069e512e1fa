#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program or the tests.
#   ./build.sh run                                the desktop program
#   ./build.sh run [verkleinern options] FOLDER   the command line, no display needed
#   ./build.sh test
set -euo pipefail
caller_dir=$PWD
project_dir=$(cd "$(dirname "$0")" && pwd)
cd "$project_dir"

# fonts-liberation gives the window the metrics of the fonts it was laid out with,
# fonts-dejavu-core wider ones for its test;
# dpkg-dev and file let cpack compute the package's dependencies, and appstream
# and desktop-file-utils check the installed desktop files, lintian the
# package; parallel runs the README's recipe for big libraries in the tests;
# imagemagick, webp (img2webp), apngasm, ffmpeg, libjxl-tools (djxl) and
# libavif-bin (avifenc, avifdec) make and decode animations for the tests,
# apart from our codecs.
packages=(g++ cmake ninja-build pkg-config libjpeg62-turbo-dev libpng-dev libheif-dev libavif-dev libwebp-dev libjxl-dev
          liblcms2-dev libglib2.0-dev libgtest-dev qt6-base-dev fonts-liberation fonts-dejavu-core dpkg-dev file appstream desktop-file-utils parallel lintian
          imagemagick webp ffmpeg apngasm libjxl-tools libavif-bin)

# clang-14 and libclang-rt-14-dev (libFuzzer) build the fuzz targets.
packages+=(clang-14 libclang-rt-14-dev)

install_missing() {
    local missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
    done
    if ((${#missing[@]})); then
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

build() {  # build DIR [cmake options]
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir"
}

fuzz_briefly() {  # fuzz_briefly DIR SECONDS: every fuzz target in DIR for SECONDS
    local dir=$1 seconds=$2 target name found passed=0
    for target in "$dir"/fuzz/*_fuzz; do
        name=$(basename "$target" _fuzz)
        # New inputs and crashes go into the build folder; the saved inputs
        # are only read, so the repository stays as it is.
        found=$dir/found/$name
        rm -rf "$found"
        mkdir -p "$found/corpus"
        if ! LSAN_OPTIONS=suppressions=$project_dir/tests/support/lsan_suppressions.txt "$target" -max_total_time="$seconds" -timeout=60 -artifact_prefix="$found/" \
                "$found/corpus" "tests/fixtures/$name" >"$found/log" 2>&1; then
            tail -n 60 "$found/log" >&2
            echo "${name}_fuzz failed; its input and log are in $found" >&2
            return 1
        fi
        echo "${name}_fuzz, $seconds s: $(grep -a 'DONE' "$found/log" | tail -n 1)"
        passed=$((passed + 1))
    done
    echo "fuzz: $passed passed, 0 failed"
}

command=${1:-}
shift || true
case "$command" in
run)
    install_missing
    build build/release -DCMAKE_BUILD_TYPE=Release -DFV_TESTS=OFF
    # Folders on the command line are meant from where the user stands.
    cd "$caller_dir"
    if (($# == 0)); then
        exec "$project_dir/build/release/src/ui/fotos-verkleinern"
    fi
    exec "$project_dir/build/release/src/cli/verkleinern" "$@"
    ;;
test)
    install_missing
    build build/release -DCMAKE_BUILD_TYPE=Release -DFV_TESTS=ON
    ctest --test-dir build/release --output-on-failure -j "$(nproc)"
    # Memory faults in the codecs show only under the sanitizers.
    build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFV_TESTS=ON -DFV_SANITIZE=ON
    ctest --test-dir build/asan --output-on-failure -j "$(nproc)"
    # Races between the workers show only under ThreadSanitizer: the run's
    # tests alone, each once with 1 and once with 4 workers, and no Qt.
    build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFV_TESTS=ON -DFV_TSAN=ON -DFV_GUI=OFF -DFV_BENCHMARKS=OFF
    ctest --test-dir build/tsan --output-on-failure -j "$(nproc)"
    # The fuzz targets build only with clang, which warns of things g++ lets
    # pass; a short run of each over its saved inputs shows that nothing
    # crashes early.
    build build/fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS=-Werror -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DFV_FUZZ=ON -DFV_TESTS=OFF -DFV_GUI=OFF -DFV_BENCHMARKS=OFF
    fuzz_briefly build/fuzz 15
    ;;
*)
    echo "usage: $0 run | $0 run [verkleinern options] FOLDER | $0 test" >&2
    exit 2
    ;;
esac
