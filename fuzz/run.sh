#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with the fuzz preset and runs each for a bounded
# time, starting from the seed corpus in fuzz/corpus/<target>. Exits non-zero
# when a target finds a crash, a failed check, a leak or a hang; the input
# that caused it is kept as build/fuzz/artifacts/<target>-crash-<hash> (or
# -timeout-, -oom-, -leak-), and can be replayed with
#   build/fuzz/fuzz/tagweft_fuzz_<target> <that file>
#
# Usage: fuzz/run.sh [SECONDS] [--merge]
#   SECONDS  time per target, default 30
#   --merge  afterwards, add the inputs that found new coverage to
#            fuzz/corpus (minimised by libFuzzer); without it the tree is
#            left as it is and the run works on a scratch copy
#
# TAGWEFT_FUZZ_BUILD_DIR chooses another build directory for the same
# configuration; TAGWEFT_FUZZ_JOBS=N fuzzes each target with N processes
# at once (libFuzzer's fork mode; default 1).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
merge=no
for arg in "$@"; do
    case $arg in
        --merge) merge=yes ;;
        ''|*[!0-9]*) echo "usage: $0 [SECONDS] [--merge]" >&2; exit 2 ;;
        *) seconds=$arg ;;
    esac
done
jobs=${TAGWEFT_FUZZ_JOBS:-1}
parallel=""
[ "$jobs" -gt 1 ] && parallel="-fork=$jobs"

if [ -n "${TAGWEFT_FUZZ_BUILD_DIR:-}" ]; then
    build=$TAGWEFT_FUZZ_BUILD_DIR
    cmake --preset fuzz -B "$build" >/dev/null
    cmake --build "$build" --parallel 4
else
    build=build/fuzz
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz
fi

# Without coverage inside the library the fuzzer would only be guided by the
# harnesses: refuse to run blind.
library=$build/src/libtagweft.a
instrumented=$(nm "$library" 2>/dev/null | grep -c __sanitizer_cov || true)
if [ "$instrumented" -eq 0 ]; then
    echo "$library is not instrumented for coverage (-fsanitize=fuzzer-no-link)" >&2
    exit 1
fi

# The longest input each target needs: a header of 10 bytes, a text and a
# second string; longer texts come from the stretch byte (pack: from a first
# byte of 0xFF).
declare -A max_len=([exports]=4096 [differential]=4096 [implementations]=4096 [pack]=4096)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts=$build/artifacts
mkdir -p "$artifacts"

status=0
for target in exports differential implementations pack; do
    echo "=== fuzzing $target for ${seconds}s"
    corpus=$scratch/$target
    cp -R "fuzz/corpus/$target" "$corpus"
    if ! "$build/fuzz/tagweft_fuzz_$target" "$corpus" \
        -dict=fuzz/tagweft.dict \
        -max_len="${max_len[$target]}" \
        -max_total_time="$seconds" \
        -timeout=10 \
        -rss_limit_mb=2048 \
        -print_final_stats=1 \
        $parallel \
        -artifact_prefix="$artifacts/$target-" \
        > "$scratch/$target.log" 2>&1; then
        tail -n 60 "$scratch/$target.log" >&2
        echo "=== $target: FAILED (artifacts in $artifacts)" >&2
        status=1
        continue
    fi
    # The last progress line: executions, coverage and corpus size.
    grep -E '^#[0-9]+' "$scratch/$target.log" | tail -n 1 || true
    if [ "$merge" = yes ]; then
        "$build/fuzz/tagweft_fuzz_$target" -merge=1 -max_len="${max_len[$target]}" \
            "fuzz/corpus/$target" "$corpus" > "$scratch/$target-merge.log" 2>&1
        echo "=== $target: corpus merged into fuzz/corpus/$target"
    fi
done
exit $status
