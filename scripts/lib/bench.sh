# Shared by the benchmark scripts; sourced, not run.

# time_run <log> <command...>: runs under /usr/bin/time -v; prints "<wall seconds> <peak RSS kB>
# <CPU seconds>" (user and system, which a loaded machine changes less than the wall time).
time_run() {
  local log=$1; shift
  if ! /usr/bin/time -v -o "$log" "$@" > /dev/null 2>> "$log.err"; then
    echo "failed: $*" >&2; cat "$log.err" >&2; exit 1
  fi
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; wall = s }
    /Maximum resident set size/ { rss = $2 }
    /User time \(seconds\)|System time \(seconds\)/ { cpu += $2 }
    END { printf "%.3f %d %.3f\n", wall, rss, cpu }' "$log"
}
