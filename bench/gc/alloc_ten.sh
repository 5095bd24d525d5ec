#!/bin/sh
# Allocation + collection of 1M objects against Lua 5.4 in ten fresh processes
# (each process runs bench_gc's throughput benchmark once, each side judged on
# its fastest of three rounds by turns): the ratio of each run, then the worst
# of them. SPD_GC_ROUNDS=1 times one round each.
# Usage: bench/gc/alloc_ten.sh path/to/bench_gc [runs]
bench=${1:?path to bench_gc}
runs=${2:-10}
worst=""
worstCpu=""
i=1
while [ "$i" -le "$runs" ]; do
  line=$("$bench" --benchmark_filter=AllocCollectVsLua 2>/dev/null | grep '^allocation + collection')
  ratio=$(printf '%s\n' "$line" | sed -n 's/.*ratio Lua\/ours \([0-9.]*\).*/\1/p')
  cpu=$(printf '%s\n' "$line" | sed -n 's/.*processor time .*ratio \([0-9.]*\)$/\1/p')
  printf 'run %d: %s\n' "$i" "$line"
  if [ -z "$ratio" ]; then
    echo "run $i: no result" >&2
    exit 1
  fi
  if [ -n "$cpu" ] && { [ -z "$worstCpu" ] || awk -v a="$cpu" -v b="$worstCpu" 'BEGIN { exit !(a < b) }'; }; then worstCpu=$cpu; fi
  if [ -z "$worst" ] || awk -v a="$ratio" -v b="$worst" 'BEGIN { exit !(a < b) }'; then worst=$ratio; fi
  i=$((i + 1))
done
echo "worst ratio Lua/ours of $runs runs: $worst (wall time), $worstCpu (processor time)"
