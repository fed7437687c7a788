#!/bin/bash
# bench/fuzz/run.sh [SECONDS] [TARGET...]
# Builds every fuzz target (or the named ones) with coverage (its own tree, build/fuzz-bench), runs
# each for SECONDS (default 60) from its seed corpora, and prints per target: executions per second, the line
# coverage of the parser files it targets (llvm-cov), and any finding. Lines a target leaves
# uncovered are listed in build/fuzz-bench/bench-work/<target>/uncovered.txt.
set -euo pipefail
seconds=${1:-60}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || { echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2; }
shift || true
wanted=("$@")
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/fuzz-bench

tool() {
  local name
  for name in "$1" "$1-14" "$1-15" "$1-16" "$1-13"; do
    if command -v "$name" >/dev/null; then echo "$name"; return 0; fi
  done
  return 1
}
if ! tool llvm-profdata >/dev/null || ! tool llvm-cov >/dev/null || ! command -v clang++ >/dev/null; then
  if [[ $(id -u) -ne 0 ]]; then echo "llvm-profdata, llvm-cov and clang are needed (Debian: llvm clang)" >&2; exit 1; fi
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq llvm clang >/dev/null
fi
profdata=$(tool llvm-profdata)
cov=$(tool llvm-cov)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake --preset native -B "$build" "${launcher[@]}" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
manifest=$build/tests/fuzz/fuzz_targets.tsv
chosen() {
  local w
  [[ ${#wanted[@]} -eq 0 ]] && return 0
  for w in "${wanted[@]}"; do [[ $1 == "$w" ]] && return 0; done
  return 1
}
targets=()
while IFS= read -r t; do chosen "$t" && targets+=("$t"); done < <(cut -f1 "$manifest")
[[ ${#targets[@]} -gt 0 ]] || { echo "no such fuzz target: ${wanted[*]}" >&2; exit 2; }
cmake --build "$build" -j2 --target fuzz_lzh_seeds "${targets[@]}" >/dev/null

# Consecutive line numbers as ranges: 3 4 5 9 -> 3-5 9
ranges() { awk 'NR==1{s=$1;p=$1;next} $1==p+1{p=$1;next} {printf "%s ", (s==p?s:s"-"p); s=$1; p=$1} END{if(NR) printf "%s", (s==p?s:s"-"p)}'; }

printf '%-26s %10s %9s  %s\n' target "exec/s" "lines" finding
status=0
while IFS=$'\t' read -r name program maxlen seedlist coverlist; do
  chosen "$name" || continue
  work=$build/bench-work/$name
  rm -rf "$work"
  mkdir -p "$work/corpus"
  IFS=, read -r -a seeds <<<"$seedlist"
  IFS=, read -r -a cover <<<"$coverlist"
  existing=()
  for s in "${seeds[@]}"; do [[ -d $s ]] && existing+=("$s"); done
  set +e
  LLVM_PROFILE_FILE="$work/%p.profraw" "$program" -seed=1 -max_total_time="$seconds" -max_len="$maxlen" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/corpus" "${existing[@]}" >"$work/log" 2>&1
  rc=$?
  set -e
  execs=$(awk '/stat::average_exec_per_sec/{print $2}' "$work/log" | tail -1)
  lines="-"
  if compgen -G "$work/*.profraw" >/dev/null; then
    "$profdata" merge -sparse "$work"/*.profraw -o "$work/merged.profdata"
    lines=$("$cov" report "$program" -instr-profile="$work/merged.profdata" "${cover[@]}" | awk '$1=="TOTAL"{print $10}')
    "$cov" report "$program" -instr-profile="$work/merged.profdata" "${cover[@]}" >"$work/coverage.txt"
    "$cov" export -format=lcov "$program" -instr-profile="$work/merged.profdata" "${cover[@]}" >"$work/coverage.lcov"
    : >"$work/uncovered.txt"
    for f in "${cover[@]}"; do
      missed=$(awk -v f="$f" '/^SF:/{on=($0=="SF:" f)} on && /^DA:/{split(substr($0,4),a,","); if (a[2]==0) print a[1]}' \
        "$work/coverage.lcov" | sort -n | ranges)
      [[ -n $missed ]] && echo "${f#"$root"/}: $missed" >>"$work/uncovered.txt"
    done
  fi
  finding="none"
  artifacts=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \
    -o -name 'slow-unit-*' \) -printf '%f ' 2>/dev/null)
  if [[ $rc -ne 0 || -n $artifacts ]]; then
    status=1
    why=$(grep -m1 -E 'rule broken|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$work/log" || true)
    finding="${artifacts:-exit $rc} ${why}"
  fi
  printf '%-26s %10s %9s  %s\n' "$name" "${execs:--}" "$lines" "$finding"
done <"$manifest"
echo "Per-file coverage and uncovered lines: $build/bench-work/<target>/{coverage.txt,uncovered.txt}"
exit $status
