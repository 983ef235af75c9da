# Shared by scripts/run and scripts/test (sourced): the job count and the build's configuration.

# varnek_parse_jobs "$@": takes -j N, -jN or --jobs N out of the arguments. Sets VARNEK_JOBS (the
# machine's cores when not given) and VARNEK_ARGS (the other arguments, in order).
varnek_parse_jobs() {
  VARNEK_JOBS=$(nproc)
  VARNEK_ARGS=()
  while [ $# -gt 0 ]; do
    case "$1" in
      -j|--jobs)
        if [ $# -lt 2 ]; then echo "$1 needs a number of jobs" >&2; return 1; fi
        VARNEK_JOBS=$2; shift 2;;
      -j*) VARNEK_JOBS=${1#-j}; shift;;
      --jobs=*) VARNEK_JOBS=${1#--jobs=}; shift;;
      *) VARNEK_ARGS+=("$1"); shift;;
    esac
  done
  case "$VARNEK_JOBS" in
    ''|*[!0-9]*|0) echo "the number of jobs must be a whole number above 0, not '$VARNEK_JOBS'" >&2
                   return 1;;
  esac
}

# varnek_configure ROOT BUILD: configures the build directory; a new one with Ninja when it is
# installed (it keeps every core busy across the targets), an existing one with the generator it
# was made with.
varnek_configure() {
  local generator=()
  if [ ! -f "$2/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
  fi
  cmake -S "$1" -B "$2" "${generator[@]+"${generator[@]}"}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
}

# varnek_fast_malloc: glibc's allocator takes transparent huge pages for its heap and keeps what it
# took (GLIBC_TUNABLES, added to any the caller has). The compilers, moc, the test programs and
# their servers each fault in a few hundred megabytes; page by page that costs a clean build and
# test run about a fifth of its time where a page fault is dear (a virtual machine). What the
# programs do is unchanged; where the kernel gives no huge pages it changes nothing.
varnek_fast_malloc() {
  local mine=glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=1073741824:glibc.malloc.trim_threshold=1073741824
  export GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}$mine
}
