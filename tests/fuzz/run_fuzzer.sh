#!/bin/bash
# run_fuzzer.sh PROGRAM WORKDIR [LIBFUZZER OPTIONS...] -- SEED_DIR...
# Runs a fuzz target from a fresh work corpus (new inputs land there, never among the seeds) so
# that every run with the same options sees the same inputs. A finding is saved in WORKDIR.
set -euo pipefail
program=$1 work=$2
shift 2
options=()
while [[ $# -gt 0 && $1 != -- ]]; do options+=("$1"); shift; done
[[ ${1:-} == -- ]] && shift
seeds=()
for d in "$@"; do [[ -d $d ]] && seeds+=("$d"); done
rm -rf "$work"
mkdir -p "$work/corpus"
exec "$program" "${options[@]}" -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "${seeds[@]}"
