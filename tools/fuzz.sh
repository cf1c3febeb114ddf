#!/usr/bin/env bash
# Builds the fuzz tree (clang; every library instrumented with coverage,
# AddressSanitizer and UBSan) and runs each fuzzer for SECONDS, one at a
# time at low priority, starting from its seeds in fuzz/corpus/NAME/.
# Prints the runs, the coverage reached and the findings of each.
#
#   tools/fuzz.sh SECONDS [fuzz_NAME...]     (default: every fuzzer built)
#
# Every fuzz/fuzz_NAME.cpp registered with qm_fuzzer() is found without
# listing it here. New inputs go to build-fuzz/fuzz-work/NAME/corpus, crash
# inputs to build-fuzz/fuzz-work/NAME/findings; the exit code is 1 when
# anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-}
if [[ ! "$secs" =~ ^[0-9]+$ ]] || ((secs == 0)); then
  echo "usage: tools/fuzz.sh SECONDS [fuzz_NAME...]" >&2
  exit 2
fi
shift
build=${QM_FUZZ_BUILD:-build-fuzz}
tools/install-deps.sh
CXX=clang++ cmake -S . -B "$build" -DQM_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target fuzzers

names=("$@")
if ((${#names[@]} == 0)); then
  for exe in "$build"/bin/fuzz_*; do
    [[ -x "$exe" ]] && names+=("$(basename "$exe")")
  done
  for src in fuzz/fuzz_*.cpp; do
    n=$(basename "$src" .cpp)
    [[ -x "$build/bin/$n" ]] || echo "warning: $src has no fuzzer target (add qm_fuzzer($n ...) to fuzz/CMakeLists.txt)" >&2
  done
fi

work="$build/fuzz-work"
report=()
status=0
for n in "${names[@]}"; do
  dir="$work/$n"
  mkdir -p "$dir/corpus" "$dir/findings"
  seeds=()
  if [[ -d "fuzz/corpus/$n" ]]; then
    seeds=("fuzz/corpus/$n")
  else
    echo "warning: no seeds in fuzz/corpus/$n" >&2
  fi
  echo "== $n: ${secs}s"
  # An input that takes longer than a few seconds is a hang: reported as a
  # finding, not left to use up the run.
  nice -n 19 "$build/bin/$n" -max_total_time="$secs" -timeout=5 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1 || true
  runs=$(grep -o 'number_of_executed_units: *[0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*$' || true)
  cov=$(grep -o ' cov: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*' || true)
  ft=$(grep -o ' ft: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*' || true)
  found=$(find "$dir/findings" -type f | wc -l)
  ((found == 0)) || status=1
  line=$(printf '%-20s runs %12s   cov %6s   ft %6s   findings %d' "$n" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$found")
  echo "$line"
  find "$dir/findings" -type f -printf '    %p\n'
  report+=("$line")
done
echo
echo "Fuzzing summary (${secs}s each; logs in $work/NAME/log):"
printf '%s\n' "${report[@]}"
exit $status
