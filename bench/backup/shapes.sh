#!/usr/bin/env bash
# The backup's archiver work on three shapes of the same data in one run, against pigz and gzip:
#   [BEFORE_DLL=DLL] [PHASES=0] bench/backup/shapes.sh [BUILD] [SIZE_MB]    (defaults: build/windows, 227)
# Shapes: the mixed data folder as one BACKUP entry ("folder"), one database-like file of SIZE_MB
# ("onefile"), the same folder over up to 29 folder entries and *.CFG ("entries30", split as run.sh
# splits it). For each, the archiver's calls as the setup engine makes them (one add per entry into
# the work archive in the temp folder, then the convert into a self-extractor) through UNLHA32.DLL
# under Wine (bench_backup.exe calls), with the CPU seconds of every call; `tar | pigz -6 -p 2` and
# `tar | gzip -6` over the same bytes on the host; then, unless PHASES=0, the archiver core natively
# phase by phase with the CPU of each thread (backup_phases.cpp).
# The machine may be shared: the ratios are given in CPU seconds (user + kernel) as well as wall
# seconds, and the CPU pressure over the run is printed. CPU of the Wine side is what the bench
# program's own process reports (10 ms steps), without the wineserver's.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build/windows}" && pwd)
size_mb=${2:-227}
support=$repo/tests/support
for tool in gzip pigz g++ tar; do
  command -v "$tool" >/dev/null || { echo "shapes.sh: $tool is missing (apt-get install $tool)" >&2; exit 2; }
done
cmake --build "$build" -j2 --target bench_backup >/dev/null

host=$build/bench/backup/host
work=$build/bench/backup/work
drive_d=$build/drives/d
mkdir -p "$host" "$work" "$drive_d/BKSHAPES" "$drive_d/BKSHAPES_OUT"
g++ -std=c++20 -O2 "$here/gen_data.cpp" -o "$host/gen_data"
core=$repo/archiver/core
g++ -std=c++20 -O2 -DNDEBUG -pthread -I"$core" "$here/backup_phases.cpp" "$core"/*.cpp -o "$host/backup_phases"

# The data (D:\BKSHAPES\BKBENCH and D:\BKSHAPES\ONE), made again only when the size or generator changed.
stamp="$size_mb $(sha1sum "$here/gen_data.cpp" | cut -c1-40)"
if [ "$(cat "$drive_d/BKSHAPES/stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$drive_d/BKSHAPES/BKBENCH" "$drive_d/BKSHAPES/ONE"
  echo "generating the data ($stamp)..."
  "$host/gen_data" "$drive_d/BKSHAPES/BKBENCH" "$size_mb" >/dev/null
  "$host/gen_data" "$drive_d/BKSHAPES/ONE" "$size_mb" onefile >/dev/null
  echo "$stamp" >"$drive_d/BKSHAPES/stamp"
fi
data=$drive_d/BKSHAPES/BKBENCH
# The 30-entry split of run.sh: starting from the seven folders, a folder whose parts still fit in
# 29 entries is split into its parts (the least deep, then the widest first).
parts=(DB LEDGER LOGS DOCS IMAGES SCANS FORMS)
while :; do
  widest="" most=1 shallowest=99
  for p in "${parts[@]}"; do
    [ -d "$data/$p" ] || continue
    n=$(find "$data/$p" -mindepth 1 -maxdepth 1 | wc -l)
    depth=$(tr -cd / <<<"$p" | wc -c)
    [ "$n" -gt 1 ] && [ $((${#parts[@]} - 1 + n)) -le 29 ] || continue
    if [ "$depth" -lt "$shallowest" ] || { [ "$depth" -eq "$shallowest" ] && [ "$n" -gt "$most" ]; }; then
      widest=$p most=$n shallowest=$depth
    fi
  done
  [ -n "$widest" ] || break
  mapfile -t children < <(cd "$data" && find "$widest" -mindepth 1 -maxdepth 1 | sort)
  rest=()
  for p in "${parts[@]}"; do [ "$p" = "$widest" ] || rest+=("$p"); done
  parts=("${rest[@]}" "${children[@]}")
done
split=()
for p in "${parts[@]}"; do split+=("${p//\//\\}"); done
split+=('*.CFG')

labels=(after)
dlls=("$build/bench/backup/UNLHA32.DLL")
if [ -n "${BEFORE_DLL:-}" ]; then
  labels+=(before)
  dlls+=("$(cd "$(dirname "$BEFORE_DLL")" && pwd)/$(basename "$BEFORE_DLL")")
fi
for i in "${!labels[@]}"; do
  mkdir -p "$build/bench/backup/shapes_${labels[$i]}"
  cp "$build/bench/backup/bench_backup.exe" "$build/bench/backup/shapes_${labels[$i]}/"
  cp "${dlls[$i]}" "$build/bench/backup/shapes_${labels[$i]}/UNLHA32.DLL"
done

stall_us() { awk '$1 == "some" { sub("total=", "", $5); print $5 }' /proc/pressure/cpu 2>/dev/null || echo 0; }
t0=$(date +%s.%N) s0=$(stall_us)
results=$work/shapes.txt
: >"$results"
for shape in folder onefile entries30; do
  case $shape in
    folder) base='D:\BKSHAPES' entries=(BKBENCH) tarred=(-C "$drive_d/BKSHAPES" BKBENCH) ;;
    onefile) base='D:\BKSHAPES\ONE' entries=(MAIN.DB) tarred=(-C "$drive_d/BKSHAPES/ONE" MAIN.DB) ;;
    entries30) base='D:\BKSHAPES\BKBENCH' entries=("${split[@]}") tarred=(-C "$drive_d/BKSHAPES" BKBENCH) ;;
  esac
  for d in "${labels[@]}"; do
    (cd "$build" && "$support/wine-run.sh" "$build" "T:\\bench\\backup\\shapes_$d\\bench_backup.exe" calls "$base" \
      'D:\BKSHAPES_OUT' BKSHAPE "${entries[@]}") | tr -d '\r' >"$work/calls_${shape}_$d.txt"
    rm -f "$drive_d/BKSHAPES_OUT/BKSHAPE.EXE"
    awk -v shape="$shape" -v d="$d" '
      $1 == "call" && $2 == "add" { aw += $7; ac += $9 + $11; nadd++ }
      $1 == "call" && $2 == "convert" { cw = $7; cc = $9 + $11; bytes = $13 }
      $1 == "call" && $0 !~ / code 0 / { bad = 1 }
      END { printf "%s %s entries %d add_wall %.2f add_cpu %.2f convert_wall %.2f convert_cpu %.2f bytes %d%s\n",
              shape, d, nadd, aw, ac, cw, cc, bytes, bad ? " FAILED" : "" }' "$work/calls_${shape}_$d.txt" >>"$results"
  done
  for tool in "pigz -6 -p 2" "gzip -6"; do
    /usr/bin/time -f "%e %U %S" -o "$work/time.txt" bash -c "tar -cf - $(printf '%q ' "${tarred[@]}") | $tool >'$work/shape.gz'"
    read -r wall user sys <"$work/time.txt"
    echo "$shape ${tool%% *} wall $wall cpu $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') bytes $(stat -c %s "$work/shape.gz")" >>"$results"
  done
  rm -f "$work/shape.gz"
done
t1=$(date +%s.%N) s1=$(stall_us)
"$support/harness.sh" stop "$build"

echo "three shapes of ${size_mb} MB, the archiver's calls under Wine (adds + convert) against the host's compressors"
awk '
  $2 == "pigz" || $2 == "gzip" { w[$1, $2] = $4; c[$1, $2] = $6; b[$1, $2] = $8; next }
  { row[++n] = $0 }
  END {
    printf "%-10s %-6s %7s %8s %8s %8s %8s | %8s %8s | %8s %8s | %8s %9s %8s %9s\n", "shape", "dll", "entries", "add s", "add CPU",
      "conv s", "conv CPU", "pigz2 s", "pigz CPU", "gzip s", "gzip CPU", "/pigz2 s", "/pigz2 CPU", "/gzip s", "/gzip CPU"
    for (i = 1; i <= n; i++) {
      split(row[i], f, " ")
      s = f[1]; wall[s, f[2]] = f[6] + f[10]
      printf "%-10s %-6s %7d %8.2f %8.2f %8.2f %8.2f | %8.2f %8.2f | %8.2f %8.2f | %8.2f %9.2f %8.2f %9.2f%s\n", s, f[2], f[4], f[6], f[8],
        f[10], f[12], w[s, "pigz"], c[s, "pigz"], w[s, "gzip"], c[s, "gzip"], (f[6] + f[10]) / w[s, "pigz"],
        (f[8] + f[12]) / c[s, "pigz"], (f[6] + f[10]) / w[s, "gzip"], (f[8] + f[12]) / c[s, "gzip"], (row[i] ~ /FAILED/ ? "  FAILED" : "")
      if (s == "folder") dlls[++nd] = f[2]
    }
    # The same bytes over many entries against one entry: what each further add costs.
    for (k = 1; k <= nd; k++)
      if (wall["folder", dlls[k]] > 0 && wall["entries30", dlls[k]] > 0)
        printf "%s: entries30 / folder %.2f (wall, adds + convert)\n", dlls[k], wall["entries30", dlls[k]] / wall["folder", dlls[k]]
  }' "$results"
awk -v s0="$s0" -v s1="$s1" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "CPU pressure over the run: some task waited for a core %.0f%% of the %.0f s\n", (s1 - s0) / 1e4 / (t1 - t0), t1 - t0 }'
echo "(wall seconds of a shared machine mostly measure the wait for a core: compare CPU seconds)"

if [ "${PHASES:-1}" = 1 ]; then
  echo
  echo "the archiver core natively, phase by phase (CPU of each thread after 'threads')"
  for shape in folder onefile entries30; do
    echo "-- $shape"
    case $shape in
      folder) "$host/backup_phases" "$drive_d/BKSHAPES" "$work" BKBENCH ;;
      onefile) "$host/backup_phases" "$drive_d/BKSHAPES/ONE" "$work" MAIN.DB ;;
      entries30) "$host/backup_phases" "$data" "$work" "${parts[@]}" '*.CFG' | grep -v '^phase \(list\|append\|flush\)\.' ;;
    esac
  done
fi
