#!/bin/sh
# How busy other programs keep the processors a measurement is about to use: samples /proc/stat
# over a short wait (while the measurement itself is not running) and prints one "busy_<cpu> <%>"
# line per processor of the list. A band thread that shares its processor with another program
# draws little or nothing of a scene, and the others draw its band at the scene's end, so a
# many-thread figure taken beside other work measures the neighbours as much as the renderer.
#   tools/framebench/cpubusy.sh <cpus> [seconds]   (cpus as taskset takes them: "3", "7-14", "0,2-4")
#   tools/framebench/cpubusy.sh --list <cpus>      (only the processors the list names)
list() {
    echo "$1" | awk -F, '{
        if (NF == 0) { print "no cpu list" > "/dev/stderr"; exit 2 }
        for (i = 1; i <= NF; i++) {
            n = split($i, r, "-")
            if ($i !~ /^[0-9]+(-[0-9]+)?$/ || (n == 2 && r[2] + 0 < r[1] + 0)) { print "bad cpu list: " $0 > "/dev/stderr"; exit 2 }
        }
        for (i = 1; i <= NF; i++) {
            n = split($i, r, "-")
            for (c = r[1]; c <= (n == 2 ? r[2] : r[1]); c++) printf "%s%d", (out++ ? " " : ""), c
        }
        print ""
    }'
}
if [ "$1" = "--list" ]; then
    list "$2"
    exit $?
fi
cpus=$(list "$1") || exit 2
wait_s=${2:-0.1}
[ -r /proc/stat ] || exit 0
a=$(grep '^cpu[0-9]' /proc/stat)
sleep "$wait_s"
b=$(grep '^cpu[0-9]' /proc/stat)
# Fields after the name: user nice system idle iowait irq softirq steal ...; idle and iowait
# are the processor's own time off.
printf '%s\n--\n%s\n' "$a" "$b" | awk -v cpus="$cpus" '
    /^--$/ { second = 1; next }
    {
        t = 0
        for (i = 2; i <= 9; i++) t += $i
        if (second) { tot[$1] = t - tot[$1]; off[$1] = $5 + $6 - off[$1] } else { tot[$1] = t; off[$1] = $5 + $6 }
    }
    END {
        n = split(cpus, c, " ")
        for (i = 1; i <= n; i++) {
            k = "cpu" c[i]
            if (k in tot && tot[k] > 0) printf "busy_%d %.0f\n", c[i], 100 * (tot[k] - off[k]) / tot[k]
        }
    }'
