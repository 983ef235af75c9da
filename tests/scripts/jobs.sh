#!/usr/bin/env bash
# The job count of scripts/run, scripts/test and .ci/run: -j N, -jN and --jobs N are taken out of
# the arguments in any place, the rest keep their order (ctest's own options); without one the
# machine's cores; a count that is not a whole number above 0 is refused. A new build directory
# is configured with Ninja when it is installed, an existing one keeps its generator.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
. "$scripts/jobs-lib.sh"

failed=0
expect() {   # expect "JOBS|ARGS" ARGUMENTS...
  local want=$1; shift
  if ! varnek_parse_jobs "$@" 2>/dev/null; then
    echo "FAIL: [$*] refused, expected $want"; failed=1; return
  fi
  local got="$VARNEK_JOBS|${VARNEK_ARGS[*]+${VARNEK_ARGS[*]}}"
  if [ "$got" != "$want" ]; then echo "FAIL: [$*] gave $got, expected $want"; failed=1; fi
}
refuse() {
  if varnek_parse_jobs "$@" 2>/dev/null; then echo "FAIL: [$*] accepted"; failed=1; fi
}

cores=$(nproc)
expect "$cores|"
expect "2|" -j 2
expect "3|" -j3
expect "4|" --jobs 4
expect "5|" --jobs=5
expect "2|-R charging --output-on-failure" -R charging -j 2 --output-on-failure
expect "$cores|--stop" --stop
refuse -j
refuse -j 0
refuse -j two
refuse -j ''
refuse --jobs=-1

# The generator: Ninja for a new directory (when installed), none named for an existing one.
work=$(mktemp -d "${TMPDIR:-/tmp}/varnek-jobs-XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake() { printf '%s\n' "$@" >"$work/args"; }
varnek_configure /src "$work/new"
if command -v ninja >/dev/null && ! grep -qx Ninja "$work/args"; then
  echo "FAIL: a new build directory is not configured with Ninja"; failed=1
fi
mkdir -p "$work/old" && : >"$work/old/CMakeCache.txt"
varnek_configure /src "$work/old"
if grep -qx -- -G "$work/args"; then
  echo "FAIL: an existing build directory is given a generator"; failed=1
fi
unset -f cmake

[ $failed -eq 0 ] && echo "jobs: every case passed"
exit $failed
