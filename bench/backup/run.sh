#!/usr/bin/env bash
# Backup and restore at the size of a real data folder (on demand, not in CI):
#   [SHAPE=mixed|onefile|entries30|manyfiles] [BEFORE_DLL=DLL] bench/backup/run.sh [BUILD] [SIZE_MB]
#   (defaults: build/windows, 1024)
# SHAPE: the mixed folder in eight BACKUP entries (default), one database-like file of SIZE_MB in
# one entry, the mixed folder over 30 BACKUP entries, or two folders A and B of MANY_FILES small
# files each (default 100000; SIZE_MB is then unused).
# Lays the data (bench/backup/gen_data.cpp; kept in BUILD between runs) below D:\ of the build
# tree's Wine prefix, then, ROUNDS times (default 2), for the build's UNLHA32.DLL ("after") and,
# with BEFORE_DLL, for that one too ("before"), each beside the same Stagehand.exe:
#   - an automatic Stagehand.exe run whose list backs up the data (one BACKUP line per entry) into
#     D:\BKBENCH_OUT\BKBENCH.EXE, and the same run again with that archive present, which skips
#     the backup: the backup step is the difference of the two (both after one unmeasured run that
#     skips the backup, so that neither pays for starting Wine cold); the first also shows when the
#     archiver's work files came and went; peak working sets of both;
#     with SHAPE=manyfiles instead: the archiver's calls one by one as the setup engine makes them,
#     the add of A into a new work archive, the add of B into the same archive, the convert;
#   - RESTORE_ROUNDS times (default 1; 0: none), for each archiver: the unattended restore by its archive
#     (/s /d) under Wine, the system's own copy of the restored tree into a new folder under Wine
#     (xcopy), and `lhasa x` of the archive on the host, each checked against the data;
#   - once per round (not with manyfiles): `tar | gzip -6`, `tar | pigz -6 -p 2` and `jlha a` over
#     the same files on the host;
# and prints times, sizes, ratios and peak working sets. With PROFILE=1 (default) it then profiles
# the backup: the archiver core natively phase by phase (backup_phases.cpp), the archiver's calls
# one by one under Wine, and reading the files under Wine; STRACE=1 adds the system calls of the
# Wine side (its log takes about 9 MB per MB of data: use it with a small SIZE_MB).
# On a shared machine wall times mostly measure the wait for a core, so the CPU seconds of each
# program are printed too; those of Wine programs and their wineserver are sampled from the host.
# Needs gzip, jlha (jlha-utils) and lhasa; about 8 x SIZE_MB of free disk.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$repo/build/windows}" && pwd)
size_mb=${2:-1024}
rounds=${ROUNDS:-2}
restore_rounds=${RESTORE_ROUNDS:-1}
many=${MANY_FILES:-100000}
support=$repo/tests/support

shape=${SHAPE:-mixed}
case $shape in mixed | onefile | entries30 | manyfiles) ;; *) echo "run.sh: SHAPE is mixed, onefile, entries30 or manyfiles" >&2; exit 2 ;; esac
for count in "$rounds" "$many"; do
  [[ $count =~ ^[1-9][0-9]*$ ]] || { echo "run.sh: ROUNDS and MANY_FILES are counts from 1" >&2; exit 2; }
done
[[ $restore_rounds =~ ^[0-9]+$ ]] || { echo "run.sh: RESTORE_ROUNDS is a count (0: no restores)" >&2; exit 2; }
# The archivers compared, each with its own copy of the medium and of the bench program beside it.
labels=(after)
dlls=("$build/bench/backup/UNLHA32.DLL")
if [ -n "${BEFORE_DLL:-}" ]; then
  [ -f "$BEFORE_DLL" ] || { echo "run.sh: BEFORE_DLL $BEFORE_DLL is no file" >&2; exit 2; }
  labels+=(before)
  dlls+=("$(cd "$(dirname "$BEFORE_DLL")" && pwd)/$(basename "$BEFORE_DLL")")
fi
if ! command -v pigz >/dev/null && [ "$(id -u)" = 0 ]; then
  apt-get install -y -qq pigz >/dev/null 2>&1 || { apt-get update -qq && apt-get install -y -qq pigz >/dev/null; }
fi
for tool in gzip pigz jlha lhasa g++; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 2; }
done
cmake --build "$build" -j2 --target bench_backup >/dev/null

work=$build/bench/backup/work
host=$build/bench/backup/host
drive_d=$build/drives/d
out=$drive_d/BKBENCH_OUT
restored=$drive_d/BKBENCH_RESTORE
copied=$drive_d/BKBENCH_COPY
bench='T:\bench\backup\bench_backup.exe'
entries=(DB LEDGER LOGS DOCS IMAGES SCANS FORMS '*.CFG')
mkdir -p "$work" "$host" "$drive_d"
echo "disk before: $(df -h --output=avail "$build" | tail -1 | tr -d ' ') free where the build tree lies"
# How much other work competes for the cores (Linux pressure stall information): wall times of a
# loaded machine are longer than CPU times by about this share.
cpu_pressure() { awk '$1 == "some" { print $0 }' /proc/pressure/cpu 2>/dev/null || echo "not available"; }
echo "CPU pressure before (share of time some task waited for a core): $(cpu_pressure)"
# Its running total in microseconds, for the share over the whole rounds.
stall_us() { awk '$1 == "some" { sub("total=", "", $5); print $5 }' /proc/pressure/cpu 2>/dev/null || echo 0; }

# Host programs, optimised as the Windows build is (Release).
g++ -std=c++20 -O2 "$here/gen_data.cpp" -o "$host/gen_data"

# The data, made again only when its size, its kind or its generator changed.
if [ "$shape" = manyfiles ]; then
  data=$drive_d/BKMANY
  stamp_file=$build/bench/backup/many.stamp
  stamp="$many manyfiles $(sha1sum "$here/gen_data.cpp" | cut -c1-40)"
else
  data=$drive_d/BKBENCH
  stamp_file=$build/bench/backup/data.stamp
  kind=folder
  [ "$shape" = onefile ] && kind=onefile
  stamp="$size_mb $kind $(sha1sum "$here/gen_data.cpp" | cut -c1-40)"
fi
if [ "$(cat "$stamp_file" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$data" "$stamp_file"
  echo "generating the data folder ($stamp)..."
  case $shape in
    manyfiles) "$host/gen_data" "$data" manyfiles "$many" >/dev/null ;;
    onefile) "$host/gen_data" "$data" "$size_mb" onefile >/dev/null ;;
    *) "$host/gen_data" "$data" "$size_mb" >/dev/null ;;
  esac
  echo "$stamp" >"$stamp_file"
fi
if [ "$shape" = onefile ]; then
  entries=(MAIN.DB)
elif [ "$shape" = manyfiles ]; then
  entries=(A B)
elif [ "$shape" = entries30 ]; then
  # 29 folder entries, then *.CFG: the same files as the eight entries. Starting from the seven
  # folders, a folder whose parts still fit in 29 entries is split into its parts (the least deep,
  # then the widest first), until none fits. (Stagehand.exe takes 30 BACKUP lines, no more.)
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
  entries=()
  for p in "${parts[@]}"; do entries+=("${p//\//\\}"); done
  entries+=('*.CFG')
fi
rm -f "$data/Version.dat"
files=$(find "$data" -type f | wc -l)
bytes=$(find "$data" -type f -printf '%s\n' | awk '{s += $1} END {print s}')

# For each archiver: a medium (the programs and a list whose only work is the backup) and a copy
# of the bench program with that UNLHA32.DLL beside it, for its calls one by one.
for i in "${!labels[@]}"; do
  d=${labels[$i]}
  mkdir -p "$build/bench/backup/medium_$d" "$build/bench/backup/calls_$d"
  cp "$build/bench/backup/Stagehand.exe" "$build/bench/backup/medium_$d/"
  cp "${dlls[$i]}" "$build/bench/backup/medium_$d/UNLHA32.DLL"
  cp "$build/bench/backup/bench_backup.exe" "$build/bench/backup/calls_$d/"
  cp "${dlls[$i]}" "$build/bench/backup/calls_$d/UNLHA32.DLL"
  {
    printf '[SETUP]\r\nTITLE=bench\r\nHOLDER=BKBENCH\\\r\nBACKUPNAME=BKBENCH\r\nBACKUPPATH=BKBENCH_OUT\\\r\n'
    for e in "${entries[@]}"; do printf 'BACKUP=%s\r\n' "$e"; done
    printf '[COMMANDS]\r\n'
  } >"$build/bench/backup/medium_$d/Stagehand.lst"
done

# From the build tree, which Wine knows as T:, so the programs start in a folder it can name.
# The first argument is the program's Windows path.
wine_run() { (cd "$build" && "$support/wine-run.sh" "$build" "$@") | tr -d '\r'; }
# CPU of a Wine program from the host (Wine tells no other process's CPU times): its Linux process
# is found by name (at most 15 characters) and prefix, and its user + system ticks are sampled
# every 0.1 s, with those of the prefix's wineserver since the program appeared, into the file
# $2 as "program_seconds server_seconds", until the program ends.
# The sampler forks nothing while the program runs (no command substitution, no awk, no sleep
# program): a fork and an exec every 0.1 s took a tenth of a core from the two the backup uses.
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
# User + system ticks of /proc/$1 into REPLY; false when there is no such process.
cpu_ticks() {
  local stat
  [ -n "$1" ] || return 1  # /proc//stat is the system's own
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  set -- ${stat##*) }
  [ $# -ge 13 ] || return 1
  REPLY=$((${12} + ${13}))
}
seconds() { printf -v "$2" '%d.%02d' $(($1 / ticks)) $(($1 % ticks * 100 / ticks)); }  # ticks, variable
# A third figure is the CPU of the program's busiest thread (each thread's last sample): beside the
# program's total it shows how much of the work one thread did.
watch_cpu() {
  local pid="" server s0=0 s t task busiest pause a b c
  local -A threads=()
  : >"$2"
  until pid=$(prefix_pid "$1"); do sleep 0.05; done
  server=$(prefix_pid wineserver64 || prefix_pid wineserver || true)
  cpu_ticks "$server" && s0=$REPLY
  exec {pause}<> <(:)  # read -t on it waits without a sleep program
  while cpu_ticks "$pid"; do
    t=$REPLY s=$s0
    cpu_ticks "$server" && s=$REPLY
    for task in /proc/"$pid"/task/[0-9]*; do
      cpu_ticks "$pid/task/${task##*/}" && threads[${task##*/}]=$REPLY
    done
    busiest=0
    for task in "${threads[@]}"; do [ "$task" -gt "$busiest" ] && busiest=$task; done
    seconds "$t" a
    seconds $((s - s0)) b
    seconds "$busiest" c
    printf '%s %s %s\n' "$a" "$b" "$c" >"$2"
    read -r -t 0.1 -u "$pause" || true
  done
}
watched_run() {  # process name, cpu file, program, its arguments... (output on stdout)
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
fail() { echo "run.sh: $*" >&2; exit 1; }
# A results line: "kind KIND" and the key value pairs given, "-" for a value not measured.
record() {
  printf 'kind %s' "$1"
  shift
  while [ $# -gt 1 ]; do printf ' %s %s' "$1" "${2:--}"; shift 2; done
  printf '\n'
} >>"$results"
# Checksums of the data files, paths lower-cased: lhasa writes the names of an archive made on
# Windows in lower case.
checksums() { (cd "$1" && find . -type f ! -name Version.dat -print0 | sort -z | xargs -0 md5sum | tr 'A-Z' 'a-z' | sort -k2); }
same_data() { checksums "$1" | cmp -s - "$work/data.md5"; }
checksums "$data" >"$work/data.md5"
if [ "$shape" = onefile ]; then
  names=MAIN.DB
elif [ "$shape" != manyfiles ]; then
  names=$(cd "$data" && find DB LEDGER LOGS DOCS IMAGES SCANS FORMS -type f | sort; cd "$data" && ls ./*.CFG | sed 's|^\./||')
fi
archive_name=BKBENCH.EXE
[ "$shape" = manyfiles ] && archive_name=BKMANY.EXE

results=$work/results.txt
: >"$results"
cpu() { awk -v f="$2" '{ print $f }' "$work/$1"; }
host_cpu() { awk '{ print $3 + $4 }' "$work/$1"; }

# The backup step by Stagehand.exe with archiver $2 in round $1; its archive goes to $out/$2.
backup_round() {
  local r=$1 d=$2 tag=$1.$2 medium="T:\\bench\\backup\\medium_$2"
  # A Wine program started after some idle seconds reached its backup about 0.3 s later than one
  # started right after another (seen here), which would count against the backup run alone: so
  # the run without the backup (an archive of that name present) goes once, unmeasured, first.
  touch "$out/$archive_name"
  wine_run "$bench" backup "$medium" 'D:\' 'C:\bkbench_result.ini' 'D:\BKBENCH_OUT' BKBENCH >/dev/null
  rm -f "$out/$archive_name" "$data/Version.dat"
  watched_run Stagehand.exe "$work/backup_cpu.$tag" "$bench" \
    backup "$medium" 'D:\' 'C:\bkbench_result.ini' 'D:\BKBENCH_OUT' BKBENCH >"$work/backup.$tag"
  watched_run Stagehand.exe "$work/startup_cpu.$tag" "$bench" \
    backup "$medium" 'D:\' 'C:\bkbench_result.ini' 'D:\BKBENCH_OUT' BKBENCH >"$work/startup.$tag"
  rm -f "$data/Version.dat"
  [ "$(value had_archive "$work/startup.$tag")" = 1 ] || fail "the second run did not find the archive ($d)"
  mkdir -p "$out/$d"
  mv "$out/$archive_name" "$out/$d/"
  record backup round "$r" dll "$d" archive "$(stat -c %s "$out/$d/$archive_name")" \
    backup_run "$(value run_seconds "$work/backup.$tag")" startup_run "$(value run_seconds "$work/startup.$tag")" \
    backup_cpu "$(cpu "backup_cpu.$tag" 1)" backup_server "$(cpu "backup_cpu.$tag" 2)" \
    startup_cpu "$(cpu "startup_cpu.$tag" 1)" startup_server "$(cpu "startup_cpu.$tag" 2)" \
    backup_busiest "$(cpu "backup_cpu.$tag" 3)" \
    watched_from "$(awk '$1 == "work_archive" { split($2, s, "-"); print s[1] }' "$work/backup.$tag")" \
    watched_to "$(value archive_in_place "$work/backup.$tag")" \
    peak_backup "$(value peak_mb "$work/backup.$tag")" peak_startup "$(value peak_mb "$work/startup.$tag")"
}

# The archiver calls of the backup of A and then B, one by one, with archiver $2 in round $1.
many_round() {
  local r=$1 d=$2 tag=$1.$2
  watched_run bench_backup.exe "$work/calls_cpu.$tag" "T:\\bench\\backup\\calls_$d\\bench_backup.exe" \
    calls 'D:\BKMANY' 'D:\BKBENCH_OUT' BKMANY "${entries[@]}" >"$work/calls.$tag"
  mkdir -p "$out/$d"
  mv "$out/$archive_name" "$out/$d/"
  # call add|convert LABEL code C wall W user U kernel K archive_bytes N
  calls_of() { awk -v what="$1" -v label="$2" '$1 == "call" && $2 == what && $3 == label { print $7, $9 + $11, $13 }' "$work/calls.$tag"; }
  local a b c
  read -r -a a <<<"$(calls_of add A)"
  read -r -a b <<<"$(calls_of add B)"
  read -r -a c <<<"$(calls_of convert BKMANY)"
  record many round "$r" dll "$d" archive "$(stat -c %s "$out/$d/$archive_name")" \
    calls_cpu "$(cpu "calls_cpu.$tag" 1)" calls_busiest "$(cpu "calls_cpu.$tag" 3)" \
    first_add "${a[0]-}" first_cpu "${a[1]-}" second_add "${b[0]-}" second_cpu "${b[1]-}" \
    convert "${c[0]-}" work_bytes "${b[2]-}" peak "$(value calls_peak_mb "$work/calls.$tag")"
}

# Restore $3 of round $1 by archiver $2: the self-extractor, the platform's copy of what it wrote,
# and lhasa x, each checked against the data.
restore_round() {
  local r=$1 d=$2 tag=$1.$3.$2
  rm -rf "$restored" "$copied"
  watched_run "$archive_name" "$work/restore_cpu.$tag" "$bench" \
    restore "D:\\BKBENCH_OUT\\$d\\$archive_name" 'D:\BKBENCH_RESTORE' >"$work/restore.$tag"
  same_data "$restored" || fail "the restore by the self-extracting archive ($d) differs from the data"
  watched_run xcopy.exe "$work/copy_cpu.$tag" "$bench" copy 'D:\BKBENCH_RESTORE' 'D:\BKBENCH_COPY' >"$work/copy.$tag"
  same_data "$copied" || fail "the platform's copy of the restored tree differs from the data"
  rm -rf "$restored" "$copied" "$work/lhasa"
  mkdir -p "$work/lhasa"
  (cd "$work/lhasa" && timed "$work/lhasa.$tag" lhasa xq "$out/$d/$archive_name")
  same_data "$work/lhasa" || fail "lhasa's restore of the archive ($d) differs from the data"
  rm -rf "$work/lhasa"
  record restore round "$r" dll "$d" \
    restore "$(value restore_seconds "$work/restore.$tag")" restore_cpu "$(cpu "restore_cpu.$tag" 1)" \
    restore_server "$(cpu "restore_cpu.$tag" 2)" restore_start "$(value start_seconds "$work/restore.$tag")" \
    restore_peak "$(value restore_peak_mb "$work/restore.$tag")" \
    copy "$(value copy_seconds "$work/copy.$tag")" copy_cpu "$(cpu "copy_cpu.$tag" 1)" copy_server "$(cpu "copy_cpu.$tag" 2)" \
    lhasa "$(cut -d' ' -f1 "$work/lhasa.$tag")" lhasa_cpu "$(host_cpu "lhasa.$tag")"
}

host_round() {
  local r=$1
  rm -f "$work/gzip.tar.gz" "$work/pigz.tar.gz" "$work/jlha.lzh"
  (cd "$data" && timed "$work/gzip.$r" bash -c "tar -cf - \$(cat) | gzip -6 >'$work/gzip.tar.gz'" <<<"$names")
  (cd "$data" && timed "$work/pigz.$r" bash -c "tar -cf - \$(cat) | pigz -6 -p 2 >'$work/pigz.tar.gz'" <<<"$names")
  (cd "$data" && timed "$work/jlha.$r" bash -c "xargs jlha aq '$work/jlha.lzh'" <<<"$names")
  record host round "$r" \
    gzip "$(cut -d' ' -f1 "$work/gzip.$r")" gzip_cpu "$(host_cpu "gzip.$r")" gzip_bytes "$(stat -c %s "$work/gzip.tar.gz")" \
    pigz "$(cut -d' ' -f1 "$work/pigz.$r")" pigz_cpu "$(host_cpu "pigz.$r")" pigz_bytes "$(stat -c %s "$work/pigz.tar.gz")" \
    jlha "$(cut -d' ' -f1 "$work/jlha.$r")" jlha_cpu "$(host_cpu "jlha.$r")" jlha_bytes "$(stat -c %s "$work/jlha.lzh")" \
    jlha_files "$(lhasa l "$work/jlha.lzh" | tail -1 | awk '{print $2}')"
  rm -f "$work/gzip.tar.gz" "$work/pigz.tar.gz" "$work/jlha.lzh"
}

stall0=$(stall_us) t0=$(date +%s.%N)
had_data_folder=0
[ -d "$drive_d/VORNICK_SYS" ] && had_data_folder=1
for round in $(seq 1 "$rounds"); do
  echo "round $round of $rounds..."
  rm -rf "$out" && mkdir -p "$out"
  for d in "${labels[@]}"; do
    if [ "$shape" = manyfiles ]; then many_round "$round" "$d"; else backup_round "$round" "$d"; fi
  done
  for k in $(seq 1 "$restore_rounds"); do
    for d in "${labels[@]}"; do restore_round "$round" "$d" "$k"; done
  done
  [ "$shape" = manyfiles ] || host_round "$round"
done
[ "$had_data_folder" = 1 ] || rmdir "$drive_d/VORNICK_SYS" 2>/dev/null || true

echo
{
  awk -v s="$(($(stall_us) - stall0))" -v t="$(awk -v t0="$t0" -v t1="$(date +%s.%N)" 'BEGIN { print t1 - t0 }')" \
    'BEGIN { printf "CPU pressure during the rounds: some task waited for a core %.0f%% of the %.0f s\n", s / 1e4 / t, t }'
  echo "  (the last minutes: $(cpu_pressure))"
  for i in "${!labels[@]}"; do echo "${labels[$i]}: ${dlls[$i]} (md5 $(md5sum <"${dlls[$i]}" | cut -c1-12))"; done
} | tee "$work/summary.txt"
awk -v files="$files" -v bytes="$bytes" -v rounds="$rounds" -v rrounds="$restore_rounds" -v shape="$shape" \
  -v nentries="${#entries[@]}" -v labels="${labels[*]}" '
  function field(name,   i) { for (i = 3; i < NF; i += 2) if ($i == name) return $(i + 1); return "" }
  # Figures of archiver d by round (B), of the host tools by round (H), of each restore (R).
  # A value not measured is "-" (or missing): it stays "-" in lists, and so does whatever is made from it.
  function none(x) { return x == "-" || x == "" }
  function f2(x) { return none(x) ? "-" : sprintf("%.2f", x) }
  function diff(a, b) { return none(a) || none(b) ? "-" : a - b }
  function q(a, b, f) { return none(a) || none(b) || b <= 0 ? "n/a" : sprintf(f ? f : "%.2f", a / b) }
  function blist(d, name,   r, s) { s = ""; for (r = 1; r <= rounds; ++r) s = s (r > 1 ? " " : "") f2(B[d, name, r]); return s }
  function bmean(d, name,   r, s) { s = 0; for (r = 1; r <= rounds; ++r) { if (none(B[d, name, r])) return "-"; s += B[d, name, r] } return s / rounds }
  function hlist(name,   r, s) { s = ""; for (r = 1; r <= rounds; ++r) s = s (r > 1 ? " " : "") f2(H[name, r]); return s }
  function hmean(name,   r, s) { s = 0; for (r = 1; r <= rounds; ++r) { if (none(H[name, r])) return "-"; s += H[name, r] } return s / rounds }
  function rlist(d, name,   n, s) { s = ""; for (n = 1; n <= nr[d]; ++n) s = s (n > 1 ? " " : "") f2(R[d, name, n]); return s }
  function rmean(d, name,   n, s) { if (!nr[d]) return "-"; s = 0; for (n = 1; n <= nr[d]; ++n) { if (none(R[d, name, n])) return "-"; s += R[d, name, n] } return s / nr[d] }
  function sum(a, b) { return none(a) || none(b) ? "-" : a + b }
  function rratios(d, a, b,   n, s) {
    s = ""; for (n = 1; n <= nr[d]; ++n) s = s (n > 1 ? " " : "") q(R[d, a, n], R[d, b, n]); return s
  }
  function restores(d) {
    if (!nr[d]) { printf "  no restores\n"; return }
    printf "  restore by the self-extracting archive (/s /d) under Wine, each: %s s, mean %s; CPU %s s, wineserver %s s; peak working set %s MB\n",
      rlist(d, "restore"), f2(rmean(d, "restore")), rlist(d, "restore_cpu"), rlist(d, "restore_server"), rlist(d, "restore_peak")
    printf "    for reference, starting that program alone (/s /? refused at once): %s s\n", rlist(d, "restore_start")
    printf "  platform copy of the restored tree under Wine (xcopy /e /i /q /h /k into a new folder): %s s, mean %s; CPU %s s, wineserver %s s\n",
      rlist(d, "copy"), f2(rmean(d, "copy")), rlist(d, "copy_cpu"), rlist(d, "copy_server")
    printf "  lhasa x of the same archive on the host: %s s, mean %s; CPU %s s\n", rlist(d, "lhasa"), f2(rmean(d, "lhasa")), rlist(d, "lhasa_cpu")
    printf "  restore / lhasa x, each:        %s (target <= 1.0 at 1 GiB, in each)\n", rratios(d, "restore", "lhasa")
    printf "  restore / platform copy, each:  %s (target <= 1.2 at many small files, in each)\n", rratios(d, "restore", "copy")
    printf "    in CPU seconds (with the wineserver): restore / copy %s, restore / lhasa x %s\n",
      q(sum(rmean(d, "restore_cpu"), rmean(d, "restore_server")), sum(rmean(d, "copy_cpu"), rmean(d, "copy_server"))),
      q(rmean(d, "restore_cpu"), rmean(d, "lhasa_cpu"))
  }
  $2 == "backup" || $2 == "many" {
    r = field("round"); d = field("dll")
    for (i = 3; i < NF; i += 2) B[d, $i, r] = $(i + 1)
    B[d, "step", r] = diff(B[d, "backup_run", r], B[d, "startup_run", r])
    B[d, "step_cpu", r] = diff(B[d, "backup_cpu", r], B[d, "startup_cpu", r])
    B[d, "step_server", r] = diff(B[d, "backup_server", r], B[d, "startup_server", r])
    B[d, "watched", r] = diff(B[d, "watched_to", r], B[d, "watched_from", r])
    B[d, "peak_rise", r] = diff(B[d, "peak_backup", r], B[d, "peak_startup", r])
    if ($2 == "many") B[d, "second_first", r] = q(B[d, "second_add", r], B[d, "first_add", r]) == "n/a" ? "-" : B[d, "second_add", r] / B[d, "first_add", r]
  }
  $2 == "restore" { d = field("dll"); n = ++nr[d]; for (i = 3; i < NF; i += 2) R[d, $i, n] = $(i + 1) }
  $2 == "host" { r = field("round"); for (i = 3; i < NF; i += 2) H[$i, r] = $(i + 1) }
  END {
    nd = split(labels, dll, " ")
    if (shape == "manyfiles") {
      printf "data: %d files in A and B, %.1f MiB (%d bytes); %d rounds, %d restores each; figures per round (restores: each)\n",
        files, bytes / 1048576, bytes, rounds, rrounds
      for (j = 1; j <= nd; ++j) {
        d = dll[j]
        printf "%s:\n", d
        printf "  first add (A into a new work archive): %s s, mean %s; CPU %s s\n", blist(d, "first_add"), f2(bmean(d, "first_add")),
          blist(d, "first_cpu")
        printf "  second add (B into the same archive):  %s s, mean %s; CPU %s s\n", blist(d, "second_add"), f2(bmean(d, "second_add")),
          blist(d, "second_cpu")
        printf "  second add / first add, each round: %s (target <= 1.2)\n", blist(d, "second_first")
        printf "  CPU of the bench program for all its calls (sampled from the host): %s s, of it its busiest thread %s s\n",
          blist(d, "calls_cpu"), blist(d, "calls_busiest")
        printf "  convert into the self-extracting archive: %s s; work archive %d bytes, self-extracting %d bytes; peak working set %s MB\n",
          blist(d, "convert"), B[d, "work_bytes", 1], B[d, "archive", 1], blist(d, "peak")
        restores(d)
      }
      if (nd == 2)
        printf "after / before: first add %s, second add %s (wall, means)\n", q(bmean("after", "first_add"), bmean("before", "first_add")),
          q(bmean("after", "second_add"), bmean("before", "second_add"))
      exit
    }
    printf "data: %d files, %.1f MiB (%d bytes), shape %s, %d backup entries; %d rounds, %d restores each; figures per round (restores: each) and their mean\n",
      files, bytes / 1048576, bytes, shape, nentries, rounds, rrounds
    printf "gzip -6 (tar | gzip -6) on the host: %s s, mean %s; CPU %s s; %d bytes\n", hlist("gzip"), f2(hmean("gzip")), hlist("gzip_cpu"),
      H["gzip_bytes", 1]
    printf "pigz -6 -p 2 (tar | pigz) on the host: %s s, mean %s; CPU %s s; %d bytes\n", hlist("pigz"), f2(hmean("pigz")), hlist("pigz_cpu"),
      H["pigz_bytes", 1]
    printf "jlha a on the host: %s s, mean %s; CPU %s s; %d bytes (%d files)\n", hlist("jlha"), f2(hmean("jlha")), hlist("jlha_cpu"),
      H["jlha_bytes", 1], H["jlha_files", 1]
    for (j = 1; j <= nd; ++j) {
      d = dll[j]
      printf "%s:\n", d
      printf "  backup step of Stagehand.exe (run less the same run with the backup skipped): %s s, mean %s\n", blist(d, "step"), f2(bmean(d, "step"))
      printf "    whole runs %s s with the backup, %s s without\n", blist(d, "backup_run"), blist(d, "startup_run")
      printf "    work archive first seen to archive in place (looked for every 100 ms): %s s\n", blist(d, "watched")
      printf "    CPU of Stagehand.exe for the step: %s s; of the wineserver: %s s\n", blist(d, "step_cpu"), blist(d, "step_server")
      printf "    CPU of Stagehand.exe for the whole run with the backup: %s s, of it its busiest thread %s s\n", blist(d, "backup_cpu"),
        blist(d, "backup_busiest")
      printf "    archive %d bytes (%.2f%% of the data)\n", B[d, "archive", 1], 100 * B[d, "archive", 1] / bytes
      printf "    peak working set of Stagehand.exe: %s MB with the backup, %s MB at start-up (run without it): rise %s MB\n",
        blist(d, "peak_backup"), blist(d, "peak_startup"), blist(d, "peak_rise")
      restores(d)
      printf "  ratios (of the means):\n"
      printf "    backup step / pigz -6 -p 2: %s (target <= 1.0)\n", q(bmean(d, "step"), hmean("pigz"))
      printf "    backup step / gzip -6:      %s\n", q(bmean(d, "step"), hmean("gzip"))
      printf "    archive size / jlha:        %s (target <= 1.0)\n", q(B[d, "archive", 1], H["jlha_bytes", 1], "%.4f")
      printf "    restore / lhasa x:          %s\n", q(rmean(d, "restore"), rmean(d, "lhasa"))
      printf "    restore / platform copy:    %s\n", q(rmean(d, "restore"), rmean(d, "copy"))
      printf "    backup step / jlha:         %s (for reference)\n", q(bmean(d, "step"), hmean("jlha"))
      printf "    peak rise:                  %s MB (target <= 64)\n", f2(bmean(d, "peak_rise"))
      printf "    in CPU seconds: backup step / gzip -6 %s, / pigz -6 -p 2 %s\n", q(bmean(d, "step_cpu"), hmean("gzip_cpu")),
        q(bmean(d, "step_cpu"), hmean("pigz_cpu"))
    }
    if (nd == 2) {
      printf "after / before (of the means): backup step %s wall, %s CPU; restore %s wall\n",
        q(bmean("after", "step"), bmean("before", "step")), q(bmean("after", "step_cpu"), bmean("before", "step_cpu")),
        q(rmean("after", "restore"), rmean("before", "restore"))
      a = B["after", "archive", 1]; b = B["before", "archive", 1]
      printf "  archive bytes %d / %d = %.4f (%+.2f%%; one file: target within 0.5%% of the one-thread archive)\n", a, b, a / b, 100 * (a / b - 1)
    }
  }' "$results" | tee -a "$work/summary.txt"
echo "CPU pressure after the rounds: $(cpu_pressure)"
echo "(times are wall seconds unless CPU is said; CPU of Wine programs is sampled from the host every 0.1 s;"
echo " the host runs and Wine share two cores with whatever else runs on the machine)"

if [ "${PROFILE:-1}" = 1 ] && [ "$shape" != manyfiles ]; then
  echo
  echo "profile: the archiver core natively, phase by phase, on the same entries (after)"
  core=$repo/archiver/core
  g++ -std=c++20 -O2 -DNDEBUG -pthread -I"$core" "$here/backup_phases.cpp" "$core"/*.cpp -o "$host/backup_phases"
  "$host/backup_phases" "$data" "$work" "${entries[@]}" | tee "$work/phases.txt"
  echo "profile: reading every data file in 64 KiB ReadFile calls under Wine"
  wine_run "$bench" read 'D:\BKBENCH' | tee "$work/wine_read.txt"
  echo "profile: the backup's archiver calls one by one under Wine (UNLHA32.DLL loaded by the bench)"
  mkdir -p "$out"
  watched_run bench_backup.exe "$work/calls_cpu" "$bench" calls 'D:\BKBENCH' 'D:\BKBENCH_OUT' BKPROF "${entries[@]}" |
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
