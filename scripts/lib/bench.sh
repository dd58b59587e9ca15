# Shared by the benchmark scripts; sourced, not run.

# time_run <log> <command...>: runs under /usr/bin/time -v; prints "<wall seconds> <peak RSS kB>
# <CPU seconds>" (user and system, which a loaded machine changes less than the wall time).
# The wall clock comes from date: /usr/bin/time counts in 10 ms steps, coarse beside runs of
# a fraction of a second.
time_run() {
  local log=$1 start end; shift
  start=$(date +%s%N)
  if ! /usr/bin/time -v -o "$log" "$@" > /dev/null 2>> "$log.err"; then
    echo "failed: $*" >&2; cat "$log.err" >&2; exit 1
  fi
  end=$(date +%s%N)
  awk -F': ' -v ms=$(( (end - start) / 1000000 )) '
    /Maximum resident set size/ { rss = $2 }
    /User time \(seconds\)|System time \(seconds\)/ { cpu += $2 }
    END { printf "%.3f %d %.3f\n", ms / 1000, rss, cpu }' "$log"
}
