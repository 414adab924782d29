#!/bin/sh
# The reference frame drawn by two builds of the raster benchmark in turns on the same
# processors (the order alternates each round), so both see the same moments of a busy machine.
#   tools/framebench/refframe_against.sh <bench-a> <bench-b> <cpus> <threads> [rounds]
# bench-a and bench-b are sim_graphics_bench binaries (a copy of the baseline's, say). Prints
# the medians over the rounds of each build's best and median frame times, and B/A; on one
# thread the processor time a frame takes (which waiting for a processor does not inflate), on
# more the time every thread spent drawing its bands against the one-thread frame before it.
a=$1
b=$2
cpus=$3
threads=$4
rounds=${5:-9}
here=$(cd "$(dirname "$0")" && pwd) || exit 2
out=$(mktemp) || exit 2
trap 'rm -f "$out"' EXIT
one() {
    KRV_SOFT_THREADS=$threads taskset -c "$cpus" "$2" --benchmark_filter=ReferenceFrame 2>/dev/null |
        tr ' ' '\n' | sed -n "s/^\(t[1n]_[a-z_]*_ms\|tn_work_median\)=/$1_\1 /p" >> "$out"
}
i=0
while [ "$i" -lt "$rounds" ]; do
    sh "$here/cpubusy.sh" "$cpus" >> "$out"
    if [ $((i % 2)) -eq 0 ]; then one A "$a"; one B "$b"; else one B "$b"; one A "$a"; fi
    i=$((i + 1))
done
awk -f "$here/rounds.awk" -v threads="$threads" -v cpus="$cpus" -f /dev/stdin "$out" <<'EOF'
    END {
        k = threads == 1 ? "t1" : "tn"
        printf "cpus %s, %d threads: A best %.3f median %.3f ms; B best %.3f median %.3f ms\n", cpus, threads,
            med(v["A_" k "_best_ms"]), med(v["A_" k "_median_ms"]), med(v["B_" k "_best_ms"]), med(v["B_" k "_median_ms"])
        printf "B/A: best %.3f, median %.3f\n", med(v["B_" k "_best_ms"]) / med(v["A_" k "_best_ms"]),
            med(v["B_" k "_median_ms"]) / med(v["A_" k "_median_ms"])
        if (threads == 1)
            printf "processor time per frame: A %.3f ms, B %.3f ms, B/A %.3f\n", med(v["A_t1_cpu_median_ms"]),
                med(v["B_t1_cpu_median_ms"]), med(v["B_t1_cpu_median_ms"]) / med(v["A_t1_cpu_median_ms"])
        else if (v["A_tn_work_median"] != "" && v["B_tn_work_median"] != "")
            printf "every thread's drawing of its bands against one thread drawing the frame: A %.2f, B %.2f\n",
                med(v["A_tn_work_median"]), med(v["B_tn_work_median"])
        if (busy() != "")
            printf "other programs on these processors between rounds (busy %%, median/max): %s\n", busy()
    }
EOF
