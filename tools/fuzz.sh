#!/usr/bin/env bash
# Fuzzes the command-line reading with libFuzzer. Arguments go to the fuzzer;
# unless they set a limit (-runs=N, -max_total_time=S) it runs for five
# minutes. The test command runs a short round. Installs what it needs first.
# Prints a short summary; exits non-zero when the fuzzer stopped on a broken
# invariant or a crash (its whole output is then in the log it names).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh fuzz
build=${BUILD_DIR:-build}/fuzz
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCLOCK_FUZZ_BUILD=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" -j"$(nproc)" --target clock_parameter_fuzz; } >"$build/build.log" 2>&1; then
    cat "$build/build.log"
    echo "fuzz: the fuzz build failed (log: $build/build.log)" >&2
    exit 1
fi
corpus="$build/corpus"
mkdir -p "$corpus"
# libFuzzer runs until stopped when no limit is set, and reads -runs=-1
# and -max_total_time=0 as no limit; an unknown flag it only warns about.
limited=false
for arg in "$@"; do
    [[ $arg =~ ^-runs=[0-9]+$ || $arg =~ ^-max_total_time=0*[1-9][0-9]*$ ]] && limited=true
done
$limited || set -- "$@" -max_total_time=300
# The verdict is the fuzzer's own exit status, taken before any filtering.
log="$build/fuzz.log"
status=0
"$build/clock_parameter_fuzz" "$corpus" tests/fuzz/seeds -artifact_prefix="$build/" -print_final_stats=1 "$@" \
    >"$log" 2>&1 || status=$?
grep -E '^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+ +DONE)|invariant|ERROR|SUMMARY' "$log" || true
if [ "$status" -ne 0 ]; then
    echo "fuzz: FAILED, the fuzzer exited with $status (full output: $log)" >&2
fi
exit "$status"
