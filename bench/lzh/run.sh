#!/usr/bin/env bash
# LZH compression benchmark (on demand, not in CI): our -lh5- writer against jlha (another -lh5-
# writer, Debian jlha-utils) and gzip -6, on the same ~20 MB mixed corpus in one run. Prints
# sizes, times and ratios; memory is the peak resident size. lhasa then checks our archive.
#   bench/lzh/run.sh [WORKDIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=${1:-$(mktemp -d)}
corpus=$work/corpus
mkdir -p "$corpus"

# Corpus: C headers, a program binary, already-compressed data, Shift-JIS text.
if [ ! -f "$work/.corpus-ready" ]; then
  mkdir -p "$corpus/include" "$corpus/bin" "$corpus/compressed" "$corpus/sjis"
  (cd /usr/include && find . -name '*.h' -type f -printf '%s %p\n' | sort -k2) >"$work/headers.all"
  awk '{ s += $1; if (s > 8000000) exit; print $2 }' "$work/headers.all" >"$work/headers.list"
  (cd /usr/include && xargs -a "$work/headers.list" cp --parents -t "$corpus/include")
  cp "$(readlink -f "$(command -v cmake)")" "$corpus/bin/cmake"
  find /usr/share/doc -name '*.gz' -type f | sort >"$work/gz.list"
  xargs -a "$work/gz.list" cat >"$work/gz.cat"
  head -c 2000000 "$work/gz.cat" >"$corpus/compressed/docs.gz.cat"
  for i in $(seq 1 400); do
    printf '第%d条 この規程は、被保険者の資格の取得及び喪失に関する事務の取扱いについて定める。\n' "$i"
    printf '保険者番号 %08d、氏名 山田 太郎、住所 東京都千代田区%d丁目。\n' "$((i * 7919 % 100000000))" "$i"
  done | iconv -f UTF-8 -t CP932 >"$corpus/sjis/kitei.txt"
  for i in $(seq 1 12); do cat "$corpus/sjis/kitei.txt"; seq $((i * 1000)) $((i * 1000 + 3000)) | iconv -t CP932; done >"$corpus/sjis/big.txt"
  touch "$work/.corpus-ready"
fi
total=$(find "$corpus" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')

# Our writer, built with the host compiler and optimisation (no sanitizers).
core=$repo/archiver/core
g++ -std=c++20 -O2 -DNDEBUG -I"$core" "$here/lzhpack.cpp" "$core"/crc16.cpp "$core"/huffman.cpp "$core"/lh5_encoder.cpp \
  "$core"/lh5_decoder.cpp "$core"/lzh_header_read.cpp "$core"/lzh_header_write.cpp "$core"/lzh_archive.cpp "$core"/lzh_archive_copy.cpp "$core"/lzh_pieces.cpp \
  -o "$work/lzhpack"

measure() {  # name, output file, command...  -> prints "name size seconds peak_kib"
  local name=$1 out=$2
  shift 2
  rm -f "$out"
  /usr/bin/time -f '%e %M' -o "$work/$name.time" "$@" >/dev/null 2>"$work/$name.err" || { cat "$work/$name.err" >&2; exit 1; }
  echo "$name $(stat -c %s "$out") $(cat "$work/$name.time")"
}

results=$work/results.txt
: >"$results"
measure ours "$work/ours.lzh" "$work/lzhpack" "$work/ours.lzh" "$corpus" >>"$results"
measure jlha "$work/jlha.lzh" bash -c "cd '$corpus' && jlha aq '$work/jlha.lzh' \$(find . -type f | sed 's|^\./||')" >>"$results"
measure gzip "$work/gzip.tar.gz" bash -c "tar -C '$corpus' -cf - . | gzip -6 >'$work/gzip.tar.gz'" >>"$results"

awk -v total="$total" '
  { size[$1] = $2; time[$1] = $3; rss[$1] = $4 }
  END {
    printf "corpus: %d bytes\n", total
    printf "%-6s %12s %8s %9s %10s\n", "tool", "bytes", "ratio", "seconds", "peak KiB"
    split("ours jlha gzip", order, " ")
    for (i = 1; i <= 3; i++) { t = order[i]; printf "%-6s %12d %7.2f%% %9.2f %10d\n", t, size[t], 100 * size[t] / total, time[t], rss[t] }
    printf "size ours/jlha: %.3f (target <= 1)\n", size["ours"] / size["jlha"]
    printf "speed jlha/ours: %.2fx (target >= 1.5)\n", time["jlha"] / time["ours"]
    printf "speed gzip/ours: %.2fx (target >= 1)\n", time["gzip"] / time["ours"]
  }' "$results"

# Our archive must read back with an independent reader.
lhasa t "$work/ours.lzh" | tail -1
