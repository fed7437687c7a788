#!/usr/bin/env bash
# Backup and restore at the size of a real data folder (on demand, not in CI):
#   [SHAPE=mixed|onefile|entries30] bench/backup/run.sh [BUILD] [SIZE_MB]      (defaults: build/windows, 1024)
# SHAPE: the mixed folder in eight BACKUP entries (default), one database-like file of SIZE_MB in
# one entry, or the mixed folder over 30 BACKUP entries.
# Lays a data folder of about SIZE_MB MiB (bench/backup/gen_data.cpp; kept in BUILD between runs)
# as the install folder D:\BKBENCH of the build tree's Wine prefix, then, ROUNDS times (default 2):
#   - an automatic Stagehand.exe run whose list backs up the data (eight BACKUP entries) into
#     D:\BKBENCH_OUT\BKBENCH.EXE, and the same run again with that archive present, which skips
#     the backup: the backup step is the difference of the two; the first also shows when the
#     archiver's work files came and went; peak working sets of both;
#   - the unattended restore by that archive (/s /d) under Wine, and `lhasa x` of it on the host;
#   - `tar | gzip -6`, `tar | pigz -6 -p 2` and `jlha a` over the same files on the host;
# and prints times, sizes, ratios and peak working sets. With PROFILE=1 (default) it then profiles
# the backup: the archiver core natively phase by phase (backup_phases.cpp), the archiver's calls
# one by one under Wine, and reading the files under Wine; STRACE=1 adds the system calls of the
# Wine side (its log takes about 9 MB per MB of data: use it with a small SIZE_MB).
# On a shared machine wall times mostly measure the wait for a core, so the CPU seconds of each
# program are printed too; those of Wine programs and their wineserver are sampled from the host.
# Needs gzip, jlha (jlha-utils) and lhasa; about 6 x SIZE_MB of free disk.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build/windows}" && pwd)
size_mb=${2:-1024}
rounds=${ROUNDS:-2}
support=$repo/tests/support

shape=${SHAPE:-mixed}
case $shape in mixed | onefile | entries30) ;; *) echo "run.sh: SHAPE is mixed, onefile or entries30" >&2; exit 2 ;; esac
if ! command -v pigz >/dev/null && [ "$(id -u)" = 0 ]; then
  apt-get install -y -qq pigz >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq pigz >/dev/null; }
fi
for tool in gzip pigz jlha lhasa g++; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 2; }
done
cmake --build "$build" -j2 --target bench_backup >/dev/null

work=$build/bench/backup/work
host=$build/bench/backup/host
medium=$build/bench/backup/medium
drive_d=$build/drives/d
data=$drive_d/BKBENCH
out=$drive_d/BKBENCH_OUT
restored=$drive_d/BKBENCH_RESTORE
entries=(DB LEDGER LOGS DOCS IMAGES SCANS FORMS '*.CFG')
mkdir -p "$work" "$host" "$medium" "$drive_d"
echo "disk before: $(df -h --output=avail "$build" | tail -1 | tr -d ' ') free where the build tree lies"
# How much other work competes for the cores (Linux pressure stall information): wall times of a
# loaded machine are longer than CPU times by about this share.
cpu_pressure() { awk '$1 == "some" { print $0 }' /proc/pressure/cpu 2>/dev/null || echo "not available"; }
echo "CPU pressure before (share of time some task waited for a core): $(cpu_pressure)"

# Host programs, optimised as the Windows build is (Release).
core=$repo/archiver/core
g++ -std=c++20 -O2 "$here/gen_data.cpp" -o "$host/gen_data"
g++ -std=c++20 -O2 -DNDEBUG -I"$core" "$here/backup_phases.cpp" "$core"/crc16.cpp "$core"/huffman.cpp \
  "$core"/lh5_encoder.cpp "$core"/lh5_decoder.cpp "$core"/lzh_header_read.cpp "$core"/lzh_header_write.cpp \
  "$core"/lzh_archive.cpp "$core"/lzh_archive_copy.cpp "$core"/lzh_pieces.cpp -o "$host/backup_phases"

# The data folder, made again only when its size, its kind or its generator changed.
kind=folder
[ "$shape" = onefile ] && kind=onefile
stamp="$size_mb $kind $(sha1sum "$here/gen_data.cpp" | cut -c1-40)"
if [ "$(cat "$build/bench/backup/data.stamp" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$data" "$build/bench/backup/data.stamp"
  echo "generating the data folder ($size_mb MiB, $kind)..."
  if [ "$kind" = onefile ]; then "$host/gen_data" "$data" "$size_mb" onefile >/dev/null; else "$host/gen_data" "$data" "$size_mb" >/dev/null; fi
  echo "$stamp" >"$build/bench/backup/data.stamp"
fi
if [ "$shape" = onefile ]; then
  entries=(MAIN.DB)
elif [ "$shape" = entries30 ]; then
  # 29 entries over the folders (a folder with many parts is split into its parts, the largest
  # first, until there are 29), then *.CFG: the same files as the eight entries.
  mapfile -t parts < <(cd "$data" && find DB LEDGER LOGS DOCS IMAGES SCANS FORMS -mindepth 1 -maxdepth 1 | sort)
  while [ "${#parts[@]}" -lt 29 ]; do
    widest="" most=1
    for p in "${parts[@]}"; do
      [ -d "$data/$p" ] || continue
      n=$(find "$data/$p" -mindepth 1 -maxdepth 1 | wc -l)
      [ "$n" -gt "$most" ] && { widest=$p; most=$n; }
    done
    [ -n "$widest" ] || break
    mapfile -t children < <(cd "$data" && find "$widest" -mindepth 1 -maxdepth 1 | sort)
    [ $((${#parts[@]} - 1 + ${#children[@]})) -le 29 ] || children=("${children[@]:0:$((29 - ${#parts[@]} + 1))}") 
    # What a cut list of children leaves out stays covered by wildcard entries of that folder.
    rest=()
    for p in "${parts[@]}"; do [ "$p" = "$widest" ] || rest+=("$p"); done
    parts=("${rest[@]}" "${children[@]}")
    [ "$(find "$data/$widest" -mindepth 1 -maxdepth 1 | wc -l)" -eq "${#children[@]}" ] || { parts+=("$widest"); break; }
  done
  entries=()
  for p in "${parts[@]}"; do entries+=("${p//\//\\}"); done
  entries+=('*.CFG')
fi
rm -f "$data/Version.dat"
files=$(find "$data" -type f | wc -l)
bytes=$(find "$data" -type f -printf '%s\n' | awk '{s += $1} END {print s}')

# The medium: the programs and a list whose only work is the backup.
cp "$build/bench/backup/Stagehand.exe" "$build/bench/backup/UNLHA32.DLL" "$medium/"
{
  printf '[SETUP]\r\nTITLE=bench\r\nHOLDER=BKBENCH\\\r\nBACKUPNAME=BKBENCH\r\nBACKUPPATH=BKBENCH_OUT\\\r\n'
  for e in "${entries[@]}"; do printf 'BACKUP=%s\r\n' "$e"; done
  printf '[COMMANDS]\r\n'
} >"$medium/Stagehand.lst"

# From the build tree, which Wine knows as T:, so the programs start in a folder it can name.
wine_run() { (cd "$build" && "$support/wine-run.sh" "$build" 'T:\bench\backup\bench_backup.exe' "$@") | tr -d '\r'; }
# CPU of a Wine program from the host (Wine tells no other process's CPU times): its Linux process
# is found by name (at most 15 characters) and prefix, and its user + system ticks are sampled
# every 0.1 s, with those of the prefix's wineserver since the program appeared, into the file
# $2 as "program_seconds server_seconds", until the program ends.
ticks=$(getconf CLK_TCK)
prefix_pid() {
  local p c
  for p in /proc/[0-9]*; do
    read -r c 2>/dev/null <"$p/comm" || continue
    [ "$c" = "${1:0:15}" ] || continue
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$build/wineprefix" && { echo "${p#/proc/}"; return 0; }
  done
  return 1
}
cpu_ticks() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  set -- ${stat##*) }
  echo $((${12} + ${13}))
}
watch_cpu() {
  local pid="" server s0 t s
  : >"$2"
  until pid=$(prefix_pid "$1"); do sleep 0.05; done
  server=$(prefix_pid wineserver64 || prefix_pid wineserver || true)
  s0=$(cpu_ticks "$server" || echo 0)
  while t=$(cpu_ticks "$pid"); do
    s=$(cpu_ticks "$server" || echo "$s0")
    awk -v t="$t" -v s="$((s - s0))" -v hz="$ticks" 'BEGIN { printf "%.2f %.2f\n", t / hz, s / hz }' >"$2"
    sleep 0.1
  done
}
watched_run() {  # program name, cpu file, bench arguments... (output on stdout)
  local name=$1 cpu=$2 watcher
  shift 2
  watch_cpu "$name" "$cpu" &
  watcher=$!
  wine_run "$@"
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
}
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
timed() {  # output file, command... -> "seconds peak_kib user system" in the output file
  local to=$1
  shift
  /usr/bin/time -f '%e %M %U %S' -o "$to" "$@" >/dev/null 2>"$to.err" || { cat "$to.err" >&2; return 1; }
}
# Checksums of the files the backup entries name, paths lower-cased: lhasa writes the names of an
# archive made on Windows in lower case.
checksums() { (cd "$1" && find . -type f ! -name Version.dat -print0 | sort -z | xargs -0 md5sum | tr 'A-Z' 'a-z' | sort -k2); }
same_data() { checksums "$1" | cmp -s - "$work/data.md5"; }
checksums "$data" >"$work/data.md5"
if [ "$shape" = onefile ]; then
  names=MAIN.DB
else
  names=$(cd "$data" && find DB LEDGER LOGS DOCS IMAGES SCANS FORMS -type f | sort; cd "$data" && ls ./*.CFG | sed 's|^\./||')
fi

had_data_folder=0
[ -d "$drive_d/VORNICK_SYS" ] && had_data_folder=1
results=$work/results.txt
: >"$results"
for round in $(seq 1 "$rounds"); do
  echo "round $round of $rounds..."
  rm -rf "$out" && mkdir -p "$out"
  watched_run Stagehand.exe "$work/backup_cpu.$round" \
    backup 'T:\bench\backup\medium' 'D:\' 'C:\bkbench_result.ini' 'D:\BKBENCH_OUT' BKBENCH >"$work/backup.$round"
  watched_run Stagehand.exe "$work/startup_cpu.$round" \
    backup 'T:\bench\backup\medium' 'D:\' 'C:\bkbench_result.ini' 'D:\BKBENCH_OUT' BKBENCH >"$work/startup.$round"
  rm -f "$data/Version.dat"
  [ "$(value had_archive "$work/startup.$round")" = 1 ] || { echo "the second run did not find the archive" >&2; exit 1; }
  archive_bytes=$(stat -c %s "$out/BKBENCH.EXE")

  rm -rf "$restored"
  watched_run BKBENCH.EXE "$work/restore_cpu.$round" restore 'D:\BKBENCH_OUT\BKBENCH.EXE' 'D:\BKBENCH_RESTORE' >"$work/restore.$round"
  same_data "$restored" || { echo "the restore by the self-extracting archive differs from the data" >&2; exit 1; }
  rm -rf "$restored"

  rm -rf "$work/lhasa" && mkdir -p "$work/lhasa"
  (cd "$work/lhasa" && timed "$work/lhasa.$round" lhasa xq "$out/BKBENCH.EXE")
  same_data "$work/lhasa" || { echo "lhasa's restore of our archive differs from the data" >&2; exit 1; }
  rm -rf "$work/lhasa"

  rm -f "$work/gzip.tar.gz" "$work/pigz.tar.gz" "$work/jlha.lzh"
  (cd "$data" && timed "$work/gzip.$round" bash -c "tar -cf - \$(cat) | gzip -6 >'$work/gzip.tar.gz'" <<<"$names")
  (cd "$data" && timed "$work/pigz.$round" bash -c "tar -cf - \$(cat) | pigz -6 -p 2 >'$work/pigz.tar.gz'" <<<"$names")
  (cd "$data" && timed "$work/jlha.$round" bash -c "xargs jlha aq '$work/jlha.lzh'" <<<"$names")
  jlha_files=$(lhasa l "$work/jlha.lzh" | tail -1 | awk '{print $2}')

  cpu() { awk -v f="$2" '{ print $f }' "$work/$1.$round"; }
  host_cpu() { awk '{ print $3 + $4 }' "$work/$1.$round"; }
  {
    printf 'round %s archive %s ' "$round" "$archive_bytes"
    printf 'backup_run %s startup_run %s ' "$(value run_seconds "$work/backup.$round")" "$(value run_seconds "$work/startup.$round")"
    printf 'backup_cpu %s backup_server %s startup_cpu %s startup_server %s ' "$(cpu backup_cpu 1)" "$(cpu backup_cpu 2)" \
      "$(cpu startup_cpu 1)" "$(cpu startup_cpu 2)"
    printf 'watched_from %s watched_to %s ' "$(awk '$1 == "add_temporaries" { split($2, s, "-"); print s[1] }' "$work/backup.$round")" \
      "$(value archive_in_place "$work/backup.$round")"
    printf 'peak_backup %s peak_startup %s ' "$(value peak_mb "$work/backup.$round")" "$(value peak_mb "$work/startup.$round")"
    printf 'restore %s restore_cpu %s restore_server %s restore_start %s restore_peak %s ' \
      "$(value restore_seconds "$work/restore.$round")" "$(cpu restore_cpu 1)" "$(cpu restore_cpu 2)" \
      "$(value start_seconds "$work/restore.$round")" "$(value restore_peak_mb "$work/restore.$round")"
    printf 'lhasa %s lhasa_cpu %s ' "$(cut -d' ' -f1 "$work/lhasa.$round")" "$(host_cpu lhasa)"
    printf 'gzip %s gzip_cpu %s gzip_bytes %s ' "$(cut -d' ' -f1 "$work/gzip.$round")" "$(host_cpu gzip)" "$(stat -c %s "$work/gzip.tar.gz")"
    printf 'pigz %s pigz_cpu %s pigz_bytes %s ' "$(cut -d' ' -f1 "$work/pigz.$round")" "$(host_cpu pigz)" "$(stat -c %s "$work/pigz.tar.gz")"
    printf 'jlha %s jlha_cpu %s jlha_bytes %s jlha_files %s\n' "$(cut -d' ' -f1 "$work/jlha.$round")" "$(host_cpu jlha)" \
      "$(stat -c %s "$work/jlha.lzh")" "$jlha_files"
  } >>"$results"
done
[ "$had_data_folder" = 1 ] || rmdir "$drive_d/VORNICK_SYS" 2>/dev/null || true

echo
awk -v files="$files" -v bytes="$bytes" -v rounds="$rounds" -v shape="$shape" -v nentries="${#entries[@]}" '
  function field(name,   i) { for (i = 1; i < NF; i += 2) if ($i == name) return $(i + 1); return "" }
  function list(name,   r, s) { s = ""; for (r = 1; r <= rounds; ++r) s = s (r > 1 ? " " : "") sprintf("%.2f", v[name, r]); return s }
  function mean(name,   r, s) { s = 0; for (r = 1; r <= rounds; ++r) s += v[name, r]; return s / rounds }
  {
    r = field("round")
    for (i = 3; i < NF; i += 2) v[$i, r] = $(i + 1)
    v["step", r] = v["backup_run", r] - v["startup_run", r]
    v["step_cpu", r] = v["backup_cpu", r] - v["startup_cpu", r]
    v["step_server", r] = v["backup_server", r] - v["startup_server", r]
    v["watched", r] = v["watched_to", r] - v["watched_from", r]
    v["peak_rise", r] = v["peak_backup", r] - v["peak_startup", r]
  }
  END {
    printf "data: %d files, %.1f MiB (%d bytes), shape %s, %d backup entries; %d rounds, each figure per round and its mean\n",
      files, bytes / 1048576, bytes, shape, nentries, rounds
    printf "backup step of Stagehand.exe (run less the same run with the backup skipped): %s s, mean %.2f\n", list("step"), mean("step")
    printf "  whole runs %s s with the backup, %s s without\n", list("backup_run"), list("startup_run")
    printf "  first add temporary seen to archive in place (looked for every 100 ms): %s s\n", list("watched")
    printf "  CPU of Stagehand.exe for the step: %s s; of the wineserver: %s s\n", list("step_cpu"), list("step_server")
    printf "  archive %d bytes (%.2f%% of the data)\n", v["archive", 1], 100 * v["archive", 1] / bytes
    printf "gzip -6 (tar | gzip -6) on the host: %s s, mean %.2f; CPU %s s; %d bytes\n", list("gzip"), mean("gzip"), list("gzip_cpu"),
      v["gzip_bytes", 1]
    printf "pigz -6 -p 2 (tar | pigz) on the host: %s s, mean %.2f; CPU %s s; %d bytes\n", list("pigz"), mean("pigz"), list("pigz_cpu"),
      v["pigz_bytes", 1]
    printf "jlha a on the host: %s s, mean %.2f; CPU %s s; %d bytes (%d files)\n", list("jlha"), mean("jlha"), list("jlha_cpu"),
      v["jlha_bytes", 1], v["jlha_files", 1]
    printf "restore by the self-extracting archive (/s /d) under Wine: %s s, mean %.2f; CPU %s s, wineserver %s s; peak working set %s MB\n",
      list("restore"), mean("restore"), list("restore_cpu"), list("restore_server"), list("restore_peak")
    printf "  for reference, starting that program alone (/s /? refused at once): %s s\n", list("restore_start")
    printf "lhasa x of the same archive on the host: %s s, mean %.2f; CPU %s s\n", list("lhasa"), mean("lhasa"), list("lhasa_cpu")
    printf "peak working set of Stagehand.exe: %s MB with the backup, %s MB at start-up (run without it): rise %s MB\n",
      list("peak_backup"), list("peak_startup"), list("peak_rise")
    printf "ratios (of the means):\n"
    printf "  backup step / pigz -6 -p 2: %.2f (target <= 1.0)\n", mean("step") / mean("pigz")
    printf "  backup step / gzip -6:  %.2f\n", mean("step") / mean("gzip")
    printf "  archive size / jlha:    %.4f (target <= 1.0)\n", v["archive", 1] / v["jlha_bytes", 1]
    printf "  restore / lhasa x:      %.2f (target <= 1.0)\n", mean("restore") / mean("lhasa")
    printf "  backup step / jlha:     %.2f (for reference)\n", mean("step") / mean("jlha")
    printf "  peak rise:              %.1f MB (target <= 64)\n", mean("peak_rise")
    printf "  for reference, in CPU seconds: backup step / gzip -6 %.2f, restore / lhasa x %.2f\n",
      mean("step_cpu") / mean("gzip_cpu"), mean("restore_cpu") / mean("lhasa_cpu")
  }' "$results" | tee "$work/summary.txt"
echo "CPU pressure after the rounds: $(cpu_pressure)"
echo "(times are wall seconds unless CPU is said; CPU of Wine programs is sampled from the host every 0.1 s;"
echo " the host runs and Wine share two cores with whatever else runs on the machine)"

if [ "${PROFILE:-1}" = 1 ]; then
  echo
  echo "profile: the archiver core natively, phase by phase, on the same entries"
  "$host/backup_phases" "$data" "$work" "${entries[@]}" | tee "$work/phases.txt"
  echo "profile: reading every data file in 64 KiB ReadFile calls under Wine"
  wine_run read 'D:\BKBENCH' | tee "$work/wine_read.txt"
  echo "profile: the backup's archiver calls one by one under Wine (UNLHA32.DLL loaded by the bench)"
  mkdir -p "$out"
  watched_run bench_backup.exe "$work/calls_cpu" calls 'D:\BKBENCH' 'D:\BKBENCH_OUT' BKPROF "${entries[@]}" |
    tee "$work/wine_calls.txt"
  echo "  CPU seconds of the bench and of the wineserver during the calls (sampled from the host): $(cat "$work/calls_cpu")"
  rm -f "$out/BKPROF.EXE"
  if [ "${STRACE:-0}" = 1 ]; then
    echo "profile: system calls during the archiver calls under Wine, by process (strace -f, with a wineserver"
    echo "  started under it; between the first and the last access to the data; its times are inflated)"
    "$support/harness.sh" stop "$build"
    display=$("$support/harness.sh" ensure "$build")
    (cd "$build" && DISPLAY=$display WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
      LC_ALL=ja_JP.UTF-8 strace -f -qq -y -o "$work/strace.log" wine 'T:\bench\backup\bench_backup.exe' calls 'D:\BKBENCH' \
      'D:\BKBENCH_OUT' BKPROF "${entries[@]}" >/dev/null)
    rm -f "$out/BKPROF.EXE"
    # Each call by the kind of what it works on: a data, temp or archive file, a pipe or socket
    # (requests to and replies from the Wine server, handles passed), or anything else; the three
    # busiest processes, their ten most frequent calls.
    from=$(grep -n -m1 'BKBENCH/DB' "$work/strace.log" | cut -d: -f1)
    to=$(grep -n 'BKPROF' "$work/strace.log" | tail -1 | cut -d: -f1)
    awk -v from="$from" -v to="$to" '
      NR < from || NR > to { next }
      {
        call = $2; sub(/\(.*/, "", call)
        if (call ~ /^</ || call == "") next
        kind = /<pipe:/ ? "pipe" : /<socket:|<UNIX/ ? "socket" : /BKBENCH|Temp|LHTMP|BKPROF/ ? "file" : "other"
        n[$1 " " call " " kind]++; total[$1]++
      }
      END { for (k in n) { split(k, p, " "); print total[p[1]], p[1], p[2], p[3], n[k] } }' "$work/strace.log" |
      sort -k1,1nr -k5,5nr |
      awk '{ if (!($2 in rank)) rank[$2] = ++procs
             if (rank[$2] <= 3 && ++shown[$2] <= 10)
               printf "  process %s (%d calls in all): %-16s on %-6s %8d\n", $2, $1, $3, $4, $5 }' |
      tee "$work/strace_summary.txt"
    rm -f "$work/strace.log"
  fi
fi
rm -rf "$out" "$work/gzip.tar.gz" "$work/pigz.tar.gz" "$work/jlha.lzh"
"$support/harness.sh" stop "$build"
echo "disk after: $(df -h --output=avail "$build" | tail -1 | tr -d ' ') free; the data folder stays in $data"
