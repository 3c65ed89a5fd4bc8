#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The benchmark on Linux x86-64 and on both Windows widths (under wine, which
# runs their code natively) on this machine, and a table of their times side
# by side: each Windows time over the Linux one, marked '!' beyond 1.3 for the
# 64-bit DLL and 1.6 for the 32-bit one. Builds the Release presets it needs
# (bench, bench-windows-x64, bench-windows-x86) in build/.
#
# It runs in rounds (--rounds=N, 3 unless told). In each, the three
# platforms' benchmarks run at the same time, each on a processor of its own
# (taskset), once with the implementation the library chooses and once with
# TAGWEFT_SCAN=scalar, one repetition each; each round moves every platform
# to the next processor. Run together, the three see the same spells of
# other work and the same clock speed of a machine that others share, which
# runs taken in turn do not: there a minute's spell falls on one platform
# only. Where fewer than three processors may be used, the platforms run in
# turn, starting one further on every round. Each time is the least over the
# rounds. Other arguments go to every run (say --min-time=0.002 --rounds=1
# for a quick look). Each platform's own summary, from the same times, goes
# to build/compare/<platform>.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=3
args=()
for a in "$@"; do
    case $a in
        --rounds=*) rounds=${a#--rounds=} ;;
        *) args+=("$a") ;;
    esac
done

presets=(bench bench-windows-x64 bench-windows-x86)
labels=(linux x64 x86)
for preset in "${presets[@]}"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
done

# wine's server and services for each Windows build, started here, on every
# processor this script may use, and kept until it ends. Started by the
# first benchmark run instead, they would inherit its processor: their
# start-up (a few seconds) and whatever they do later would then run on a
# processor a benchmark is timed on. A server still running from an earlier
# program, whose services may be bound to one processor, is given a few
# seconds to end and then ended.
wine_launchers=(build/bench-windows-x64/run-under-wine build/bench-windows-x86/run-under-wine)
for launcher in "${wine_launchers[@]}"; do
    # A new build's prefix is made first, by a program of its own.
    if [ ! -d "$(dirname "$launcher")/wineprefix" ]; then
        "$launcher" cmd /c exit </dev/null >/dev/null 2>&1 || true
    fi
    timeout 10 "$launcher" --server -w || "$launcher" --server -k || true
    TAGWEFT_WINE_PERSIST=600 "$launcher" cmd /c exit </dev/null >/dev/null 2>&1
done
trap 'for launcher in "${wine_launchers[@]}"; do "$launcher" --server -k || true; done' EXIT
sleep 5

# Run from the output folder, so that the Windows programs read and write
# their files there by relative names; wine's own messages go to stderr.
out=build/compare
mkdir -p "$out"
rm -f "$out"/*.times
programs=(../bench/benchmarks/tagweft_bench
    "../bench-windows-x64/run-under-wine ../bench-windows-x64/bin/tagweft_bench.exe"
    "../bench-windows-x86/run-under-wine ../bench-windows-x86/bin/tagweft_bench.exe")
# The processors this script may use, from its affinity list ("0-3,8").
processors=()
if command -v taskset >/dev/null; then
    list=$(taskset -pc $$ | sed 's/.*: //')
    for part in ${list//,/ }; do
        for ((c = ${part%-*}; c <= ${part#*-}; ++c)); do processors+=("$c"); done
    done
fi
# One platform's two runs of a round, on processor $2 when given.
run() {
    local i=$1 pin=()
    [ -n "${2-}" ] && pin=(taskset -c "$2")
    (cd "$out" &&
        ${pin[@]+"${pin[@]}"} ${programs[$i]} --times-only --repetitions=1 ${args[@]+"${args[@]}"} \
            >"${labels[$i]}.$round.times" &&
        TAGWEFT_SCAN=scalar ${pin[@]+"${pin[@]}"} ${programs[$i]} --times-only --repetitions=1 \
            ${args[@]+"${args[@]}"} >"${labels[$i]}.$round.scalar.times")
}
for ((round = 0; round < rounds; ++round)); do
    if ((${#processors[@]} >= 3)); then
        echo "=== round $((round + 1)) of $rounds: the three platforms at once" >&2
        pids=()
        for i in 0 1 2; do
            run "$i" "${processors[$(((i + round) % ${#processors[@]}))]}" &
            pids+=($!)
        done
        for pid in "${pids[@]}"; do wait "$pid"; done
    else
        for turn in 0 1 2; do
            i=$(((round + turn) % 3))
            echo "=== round $((round + 1)) of $rounds: ${presets[$i]}" >&2
            run "$i"
        done
    fi
done
# The least time of every benchmark over the files given, compared as
# numbers: the Windows programs end their lines with a carriage return, and
# a field that holds one is a string to awk, which would give the time that
# sorts first as text (10.4 before 5.6).
least() { awk '{ v = $2 + 0 } !($1 in t) || v < t[$1] { t[$1] = v } END { for (k in t) print k, t[k] }' "$@" | sort; }
for i in 0 1 2; do
    label=${labels[$i]}
    least "$out/$label".*[0-9].times >"$out/$label.times"
    least "$out/$label".*[0-9].scalar.times >"$out/$label.scalar.times"
    (cd "$out" && ${programs[$i]} --report="$label.times" --report-scalar="$label.scalar.times" >"$label.txt")
done

# The table: every call of the library at 32,766 bytes and on the tiny
# texts (the 2,048-byte runs are there for the growth of time per byte),
# then the benchmark's own yardsticks and reference kernels, not held to the
# bounds; GetFileTS asks the file system, which wine emulates, and is not
# held either.
awk -v x64_bound=1.3 -v x86_bound=1.6 '
FNR == 1 { file++ }
{ t[file, $1] = $2; if (file == 1) names[++n] = $1 }
function cell(r, b, held) {
    if (r == "") return sprintf(" %9s", "-")
    return sprintf(" %8.2f%s", r, held && r > b ? "!" : " ")
}
function row(name, held,    l, a, b, ra, rb, e) {
    l = t[1, name]; a = t[2, name]; b = t[3, name]
    ra = (a != "" && l > 0) ? a / l : ""
    rb = (b != "" && l > 0) ? b / l : ""
    printf "%-28s %12.1f %12s %12s%s%s\n", name, l, a == "" ? "-" : sprintf("%.1f", a),
        b == "" ? "-" : sprintf("%.1f", b), cell(ra, x64_bound, held), cell(rb, x86_bound, held)
    if (!held) return
    split(name, part, "/"); e = part[1]
    rows++
    if (ra != "" && ra > x64_bound) over64++
    if (rb != "" && rb > x86_bound) over86++
    if (ra != "" && (!(e in top64) || ra > top64[e])) { top64[e] = ra; at64[e] = part[2] }
    if (rb != "" && (!(e in top86) || rb > top86[e])) { top86[e] = rb; at86[e] = part[2] }
    if (!(e in seen)) { seen[e] = 1; order[++exports] = e }
    if (part[2] == "typical" || (part[2] == "tiny0" && !(e in typical))) { typical[e] = name }
}
function library(name) {
    return name !~ /\/small$/ && name !~ /^(strlen|fused-)/ && name !~ /^GetFileTS/
}
END {
    printf "%-28s %12s %12s %12s %9s %9s\n", "benchmark (ns per call)", "Linux x86-64", "Windows x64",
        "Windows x86", "x64÷Lin", "x86÷Lin"
    for (i = 1; i <= n; i++) if (library(names[i])) row(names[i], 1)
    print ""
    print "Not held to the bounds: the yardsticks and the reference kernels (the benchmark'\''s own"
    print "code) and GetFileTS (the file system). strlen/<input> is the yardstick: glibc'\''s strlen on"
    print "Linux, the reference kernels'\'' vector strlen on Windows, where the C runtime'\''s (msvcrt)"
    print "goes byte by byte under wine; strlen-runtime is the C runtime'\''s, strlen-vector the"
    print "reference kernels'\''."
    for (i = 1; i <= n; i++)
        if (names[i] !~ /\/small$/ && !library(names[i])) row(names[i], 0)
    print ""
    print "Each export on typical text (WEP: beside the empty text), and its highest ratios:"
    printf "%-20s %12s %12s %12s  %-22s %-22s\n", "export", "Linux typ.", "x64 typ.", "x86 typ.",
        "x64÷Lin highest", "x86÷Lin highest"
    for (i = 1; i <= exports; i++) {
        e = order[i]; k = typical[e]
        printf "%-20s %12s %12s %12s  %-22s %-22s\n", e,
            k == "" ? "-" : sprintf("%.1f", t[1, k]), k == "" || t[2, k] == "" ? "-" : sprintf("%.1f", t[2, k]),
            k == "" || t[3, k] == "" ? "-" : sprintf("%.1f", t[3, k]),
            e in top64 ? sprintf("%.2f%s %s", top64[e], top64[e] > x64_bound ? "!" : "", at64[e]) : "-",
            e in top86 ? sprintf("%.2f%s %s", top86[e], top86[e] > x86_bound ? "!" : "", at86[e]) : "-"
    }
    printf "\n%d of %d rows beyond 1.3x on Windows x64, %d beyond 1.6x on Windows x86.\n", over64, rows, over86
}' "$out/linux.times" "$out/x64.times" "$out/x86.times"
