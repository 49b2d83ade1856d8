#!/usr/bin/env bash
# Fuzzes the command-line reading with libFuzzer. Arguments go to the fuzzer;
# without any it runs for five minutes. The test command runs a short round.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}-fuzz
cmake -S . -B "$build" -DCLOCK_FUZZ_BUILD=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target clock_parameter_fuzz >/dev/null
corpus="$build/corpus"
mkdir -p "$corpus"
[ $# -gt 0 ] || set -- -max_total_time=300
"$build/clock_parameter_fuzz" "$corpus" tests/fuzz/seeds -artifact_prefix="$build/" -print_final_stats=1 "$@" 2>&1 |
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+ +DONE)|invariant|ERROR|SUMMARY' || true
test "${PIPESTATUS[0]}" -eq 0
