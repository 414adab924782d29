#!/bin/sh
# The reference frame drawn by `soft` and by Mesa's llvmpipe (the peer program, built here from
# its source into the build tree; Debian: libosmesa6-dev), taking turns on the same processors.
#   tools/framebench/refframe_vs_llvmpipe.sh <build> <peer-llvmpipe.c> <cpus> <threads> [rounds]
# cpus is a taskset list ("3" for one pinned core, "0-7" for eight); threads is both renderers'
# thread count. Prints each round and the ratios of the best and of the median frame times.
build=$(cd "$1" && pwd) || exit 2
peer_src=$2
cpus=$3
threads=$4
rounds=${5:-5}
peer="$build/peer/peer-llvmpipe"
mkdir -p "$build/peer"
if [ ! -x "$peer" ] || [ "$peer_src" -nt "$peer" ]; then
    gcc -O2 "$peer_src" -o "$peer" -lOSMesa -lGL || exit 2
fi
here=$(cd "$(dirname "$0")" && pwd) || exit 2
out=$(mktemp) || exit 2
trap 'rm -f "$out"' EXIT
i=0
while [ $i -lt "$rounds" ]; do
    sh "$here/cpubusy.sh" "$cpus" >> "$out"
    KRV_SOFT_THREADS=$threads taskset -c "$cpus" "$build/bin/sim_graphics_bench" \
        --benchmark_filter=ReferenceFrame 2>/dev/null | tr ' ' '\n' | sed -n 's/^\(t[1n]_[a-z]*_ms\|fill_median_ms\)=/soft_\1 /p' >> "$out"
    LP_NUM_THREADS=$threads taskset -c "$cpus" "$peer" 3000 50 2>/dev/null |
        sed -n 's/.*best \([0-9.]*\) ms.*median \([0-9.]*\) ms.*/peer_best \1\npeer_median \2/p' >> "$out"
    i=$((i + 1))
done
awk -f "$here/rounds.awk" -v threads="$threads" -v cpus="$cpus" -f /dev/stdin "$out" <<'EOF'
    END {
        k = threads == 1 ? "soft_t1" : "soft_tn"
        printf "cpus %s, %d threads: soft best %.3f ms, median %.3f ms; llvmpipe best %.3f ms, median %.3f ms\n", cpus, threads,
            least(v[k "_best_ms"]), med(v[k "_median_ms"]), least(v["peer_best"]), med(v["peer_median"])
        printf "ratio of the best: %.3f; ratio of the medians: %.3f; soft one thread: best %.3f ms, median %.3f ms\n",
            least(v[k "_best_ms"]) / least(v["peer_best"]), med(v[k "_median_ms"]) / med(v["peer_median"]),
            least(v["soft_t1_best_ms"]), med(v["soft_t1_median_ms"])
        if (busy() != "")
            printf "other programs on these processors between rounds (busy %%, median/max): %s\n", busy()
    }
EOF
