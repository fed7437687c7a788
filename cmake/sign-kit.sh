#!/usr/bin/env bash
# Signs the programs and DLLs of the release kit with Authenticode (osslsigncode), when given a
# certificate; run by `cmake --install` and by cpack (cmake/SignKit.cmake) once the kit is laid.
#
#   sign-kit.sh SOURCE_DIR FILE...     FILE: every .exe and .dll the install laid
#
#   VARNEL_SIGN_CERT       the code-signing certificate with its private key, a PFX (PKCS#12) file;
#                          unset: nothing is signed and the kit says so
#   VARNEL_SIGN_PASSWORD   its password (empty when unset)
#   VARNEL_SIGN_TIMESTAMP  optional: URL of an RFC 3161 time-stamp server, so the signatures stay
#                          valid after the certificate expires
#
# The certificate never lives in the repository: one inside SOURCE_DIR is refused. A certificate
# that is given but cannot sign stops the install (exit 1), so a half-signed kit never passes.
# The self-extractor inside UNLHA32.DLL is not signed on its own: each PC appends a backup archive
# to it, and a signature followed by appended data no longer verifies.
set -euo pipefail
source_dir=${1:?usage: sign-kit.sh SOURCE_DIR FILE...}
shift
say() { printf 'kit: %s\n' "$*"; }

if [ -z "${VARNEL_SIGN_CERT:-}" ]; then
  say "NOT signed: no certificate given (set VARNEL_SIGN_CERT to a PFX file and VARNEL_SIGN_PASSWORD)"
  exit 0
fi
cert=$(realpath -e -- "$VARNEL_SIGN_CERT" 2>/dev/null) || { say "the certificate $VARNEL_SIGN_CERT does not exist" >&2; exit 1; }
repo=$(realpath -e -- "$source_dir")
case $cert/ in
  "$repo"/*) say "the certificate $cert lies in the repository; keep it outside" >&2; exit 1 ;;
esac
command -v osslsigncode >/dev/null || { say "osslsigncode is missing (apt-get install osslsigncode)" >&2; exit 1; }

timestamp=()
[ -n "${VARNEL_SIGN_TIMESTAMP:-}" ] && timestamp=(-ts "$VARNEL_SIGN_TIMESTAMP")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for file in "$@"; do
  # The password goes through a pipe, never on a command line that others can read.
  if ! printf '%s' "${VARNEL_SIGN_PASSWORD:-}" |
       osslsigncode sign -pkcs12 "$cert" -readpass - -h sha256 -n "Varnel installer" "${timestamp[@]}" \
         -in "$file" -out "$file.signing" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$file.signing"
    say "could not sign $file" >&2
    exit 1
  fi
  chmod --reference="$file" "$file.signing"
  mv -f "$file.signing" "$file"
done
say "signed $# programs and DLLs with $(basename "$cert")"
