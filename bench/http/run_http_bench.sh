#!/usr/bin/env bash
# Runs http_bench side by side with curl against the test peers' nginx on loopback and prints
# ours/curl ratios: (a) one 1 GiB download over HTTP and over HTTPS (our client into a sink that
# discards the bytes, curl into /dev/null), wall time and peak RSS; (b) 1000 small GETs through
# our request pool (20 slots, a new connection per request) against curl --parallel
# --parallel-max 20, with and without connection reuse. Each case alternates the two sides
# (ours, curl, ours, curl, ...) and quotes medians of the ratios of the runs paired in turn.
# The HTTPS port offers one TLS 1.3 suite only (TLS_AES_128_GCM_SHA256, which curl is asked for
# as well), so both sides pay for the same cipher; the suites nginx saw are printed at the end.
#
#   bench/http/run_http_bench.sh <Release build folder>
#   RUNS=3: runs of each side per case; CASES=regex: only the cases whose name matches.
set -euo pipefail

build=$(realpath "$1")
bench=$build/bench/http/http_bench
free_ports=$build/sdk/src/http/testing/sonvex_free_ports
peers_sh=$(dirname "$(realpath "$0")")/../../sdk/src/http/testing/http_peers.sh
work=$build/bench-http
runs=${RUNS:-3}
[[ -x $bench && -x $free_ports ]] ||
  { echo "build first: cmake --build $build --target http_bench sonvex_free_ports" >&2; exit 1; }
command -v curl > /dev/null || { echo "curl is missing: bash scripts/install-deps.sh" >&2; exit 1; }

suite=TLS_AES_128_GCM_SHA256
mkdir -p "$work"
# http_bench writes its log file into the temporary folder: keep them here, from this run only.
export TMPDIR=$work/logs
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
rm -f "$work/peers/tls.log"
SONVEX_PEERS_TLS13_SUITE=$suite bash "$peers_sh" start "$work/peers" "$free_ports" > /dev/null
trap 'bash "$peers_sh" stop "$work/peers"' EXIT
# shellcheck disable=SC1091
source "$work/peers/peers.env"
huge=$SONVEX_PEERS_DOCROOT/files/huge.bin
[[ -s $huge && $(stat -c %s "$huge") == 1073741824 ]] || head -c 1073741824 /dev/urandom > "$huge"
ca=$SONVEX_PEERS_CA_FILE
http=http://127.0.0.1:$SONVEX_PEERS_HTTP_PORT
https=https://127.0.0.1:$SONVEX_PEERS_HTTPS_PORT

# 1000 small GETs for curl, from a config file.
small_list=$work/small.curl
: > "$small_list"
for _ in $(seq 1000); do printf 'url = "%s/files/small.txt"\noutput = "/dev/null"\n' "$http" >> "$small_list"; done

# shellcheck source=/dev/null
source "$(dirname "$(realpath "$0")")/../../scripts/lib/bench.sh"

results=()
# bench_case <name> <wall goal> <rss goal|-> -- <ours...> -- <curl...>
bench_case() {
  local name=$1 wall_goal=$2 rss_goal=$3; shift 3
  [[ $name =~ ${CASES:-.} ]] || return 0
  local -a ours=() theirs=(); local side=0
  shift
  for word in "$@"; do
    if [[ $word == "--" ]]; then side=1; continue; fi
    if (( side == 0 )); then ours+=("$word"); else theirs+=("$word"); fi
  done
  local pairs=""
  for _ in $(seq "$runs"); do
    pairs+="$(time_run "$work/ours.log" "${ours[@]}") $(time_run "$work/curl.log" "${theirs[@]}")"$'\n'
  done
  results+=("$name $(printf '%s' "$pairs" | python3 -c '
import statistics, sys
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
med = lambda i: statistics.median(r[i] for r in rows)
ratio = lambda i: statistics.median(r[i] / r[i + 3] for r in rows)
# Each side prints wall, RSS and CPU: ours in fields 0-2, curl in 3-5.
print("%.3f %.3f %.3f %d %d %.3f %.3f" % (med(0), med(3), ratio(0), med(1), med(4), ratio(1), ratio(2)))') \
    $wall_goal $rss_goal")
}

curl_get=(curl --silent --show-error --fail --cacert "$ca" --output /dev/null)
# Throughput goal: ours >= 0.9x curl's, i.e. wall time <= 1/0.9 of curl's.
bench_case "a_1GiB_http" 1.11 1.5 -- "$bench" download "$http/files/huge.bin" -- "${curl_get[@]}" "$http/files/huge.bin"
bench_case "a_1GiB_https" 1.11 1.5 -- "$bench" download "$https/files/huge.bin" "$ca" \
  -- "${curl_get[@]}" --tlsv1.3 --tls13-ciphers "$suite" "$https/files/huge.bin"
bench_case "b_1000_no_reuse" 1.2 - -- "$bench" pool 1000 20 "$http/files/small.txt" \
  -- curl --silent --show-error --fail --parallel --parallel-max 20 -H "Connection: close" -K "$small_list"
bench_case "b_1000_curl_reuse" - - -- "$bench" pool 1000 20 "$http/files/small.txt" \
  -- curl --silent --show-error --fail --parallel --parallel-max 20 -K "$small_list"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors; medians of $runs alternating runs"
if [[ -s $work/peers/tls.log ]]; then
  echo "TLS seen by nginx (requests): $(sort "$work/peers/tls.log" | uniq -c | awk '{ printf "%s %s x%s; ", $2, $3, $1 }')"
fi
# Wall-time ratios ours/curl against their goals (throughput >= 0.9x means wall <= 1.11x), peak
# RSS ratios, and CPU-time ratios (user + system), which other load on the machine moves less.
printf '%-18s %8s %8s %6s %5s | %9s %9s %6s %5s | %6s\n' case ours_s curl_s ratio goal ours_kB curl_kB ratio goal cpu
for line in "${results[@]}"; do
  read -r name ow cw ratio orss crss rratio cratio wgoal rgoal <<< "$line"
  printf '%-18s %8.3f %8.3f %6.2f %5s | %9d %9d %6.2f %5s | %6.2f\n' "$name" "$ow" "$cw" "$ratio" "$wgoal" \
    "$orss" "$crss" "$rratio" "$rgoal" "$cratio"
done
