#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build/fuzz and runs each for a bounded time,
# seeded from the WAV, BWF and RF64 files of ../shared/corpus when it is there
# and from the chunk-keeping seeds that fuzz/formats/chunk_seeds.py makes.
# Then the WAV target reads (and rewrites) one file with a 64 MiB iXML chunk,
# the most the reader keeps of a chunk, within the same memory limit.
#
#   bash fuzz/run.sh                        about 60 seconds of fuzzing
#   WAVEBAY_FUZZ_SECONDS=600 bash fuzz/run.sh
#   WAVEBAY_FUZZ_SEED=1 bash fuzz/run.sh     the same sequence of inputs as another run with seed 1
#
# Exits non-zero when a fuzzer finds a crash, a leak, a timeout or an
# out-of-memory input, and prints where the reproducer was saved. A reproducer
# runs again with: build/fuzz/wav-reader-fuzz PATH
#
# Needs clang, libfuzzer-14-dev, libclang-rt-14-dev, cmake, pkg-config, python3
# and the packages of the main build (tools/wavebay.sh test installs all of them).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$root/build/fuzz"
shared="$root/../shared"
seconds="${WAVEBAY_FUZZ_SECONDS:-60}"
jobs="$(nproc 2>/dev/null || echo 2)"
seed=()
[ -n "${WAVEBAY_FUZZ_SEED:-}" ] && seed=(-seed="$WAVEBAY_FUZZ_SEED")

say() { printf 'fuzz: %s\n' "$*" >&2; }

for tool in clang clang++ cmake python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        say "$tool is missing: apt-get install clang libfuzzer-14-dev libclang-rt-14-dev cmake python3 (or run tools/wavebay.sh test)"
        exit 1
    fi
done

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

# Let ccache reuse objects between checkouts in different folders.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR=1

say "building the fuzz targets in $build"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$jobs"

work="$(mktemp -d "${TMPDIR:-/tmp}/wavebay-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Seeds are copied into a working corpus that the fuzzer may add to; the
# shared corpus itself is only ever read.
corpus="$work/corpus"
mkdir -p "$corpus"
seeded=0

if [ -d "$shared/corpus" ]; then
    while IFS= read -r -d '' file; do
        seeded=$((seeded + 1))
        cp "$file" "$corpus/$(printf '%04d' "$seeded")-$(basename "$file")"
    done < <(find "$shared/corpus/generated" "$shared/corpus/external" -type f \
                  \( -iname '*.wav' -o -iname '*.rf64' -o -iname '*.bwf' \) -print0 2>/dev/null | sort -z)
    say "seeded with $seeded files from $shared/corpus"
else
    if command -v sox >/dev/null 2>&1; then
        sox -n -r 8000 -c 1 -b 16 "$corpus/tiny.wav" synth 0.01 sine 440
        say "$shared is absent: seeded with one tiny WAV file made with sox"
    else
        say "$shared is absent and sox is missing: starting from an empty corpus"
    fi
fi

# Files whose chunks a rewrite must keep: thousands of tiny chunks, empty and
# odd-sized ones, one that runs past the end of the file, iXML that is not XML
# or not UTF-8, and chunks around a data chunk that comes before the format.
python3 "$here/formats/chunk_seeds.py" seeds "$corpus"
say "seeded with the chunk-keeping files of fuzz/formats/chunk_seeds.py"

asan_options="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
ubsan_options="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_fuzzer() {
    local target="$1" dict="$2"
    local artifacts log status=0
    artifacts="$build/artifacts/$target-$(date +%Y%m%d-%H%M%S)"
    log="$build/$target.log"
    mkdir -p "$artifacts"

    say "running $target for ${seconds}s (log: $log)"
    ASAN_OPTIONS="$asan_options" UBSAN_OPTIONS="$ubsan_options" \
        "$build/$target" "$corpus" \
            -dict="$dict" \
            -max_total_time="$seconds" \
            -rss_limit_mb=2048 \
            -max_len=1048576 \
            -timeout=10 \
            -print_final_stats=1 \
            "${seed[@]}" \
            -artifact_prefix="$artifacts/" \
            >"$log" 2>&1 || status=$?

    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb|new_units_added)' "$log" >&2 || true
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 >&2 || true

    local found=()
    while IFS= read -r -d '' artifact; do
        found+=("$artifact")
    done < <(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) -print0)

    if [ "$status" -ne 0 ] || [ ${#found[@]} -gt 0 ]; then
        [ ${#found[@]} -gt 0 ] || rmdir "$artifacts" 2>/dev/null || true
        say "$target FAILED (exit $status); the end of its log:"
        tail -n 80 "$log" >&2
        for artifact in "${found[@]}"; do
            say "reproducer: $artifact"
            say "  run it again with: $build/$target $artifact"
        done
        return 1
    fi

    rmdir "$artifacts" 2>/dev/null || true
    say "$target: no crash, leak or timeout"
}

# One file with a 64 MiB iXML chunk, larger than the fuzzer's inputs may grow:
# read, rewritten and rewritten with the time reference moved (which parses
# the iXML) within the fuzzer's memory limit. libFuzzer's leak check, which
# would run the input a second time, is left to the fuzzing run above.
run_large_ixml() {
    local target=wav-reader-fuzz
    local file="$work/large-ixml.wav" log="$build/$target-large-ixml.log" status=0
    local timer=()
    [ -x /usr/bin/time ] && timer=(/usr/bin/time -v)

    python3 "$here/formats/chunk_seeds.py" large-ixml "$file"
    say "running $target on a file with a 64 MiB iXML chunk (log: $log)"

    ASAN_OPTIONS="$asan_options" UBSAN_OPTIONS="$ubsan_options" \
        "${timer[@]}" "$build/$target" "$file" -rss_limit_mb=2048 -timeout=300 -detect_leaks=0 \
            >"$log" 2>&1 || status=$?

    grep -E '^Executed .* in [0-9]+ ms' "$log" >&2 || true

    if [ ${#timer[@]} -gt 0 ]; then
        grep -E 'Maximum resident set size|Elapsed \(wall clock\)' "$log" >&2 || true
    else
        say "its peak memory is not shown: /usr/bin/time is missing (apt-get install time)"
    fi

    rm -f "$file"

    if [ "$status" -ne 0 ]; then
        say "$target FAILED on the 64 MiB iXML file (exit $status); the end of its log:"
        tail -n 80 "$log" >&2
        say "  make it again with: python3 $here/formats/chunk_seeds.py large-ixml FILE"
        return 1
    fi

    say "$target: the 64 MiB iXML file reads and rewrites within 2048 MB"
}

failed=0
run_fuzzer wav-reader-fuzz "$here/formats/wav.dict" || failed=1
run_large_ixml || failed=1
exit "$failed"
