#!/bin/sh
# cpubusy.sh reads taskset's processor lists and prints one figure a processor.
here=$(cd "$(dirname "$0")" && pwd) || exit 2
fail=0
check() {  # list, expected expansion ("" for a refused list)
    got=$(sh "$here/cpubusy.sh" --list "$1" 2>/dev/null)
    rc=$?
    if [ -z "$2" ]; then
        [ $rc -ne 0 ] && [ -z "$got" ] || { echo "list '$1': accepted as '$got'"; fail=1; }
    else
        [ $rc -eq 0 ] && [ "$got" = "$2" ] || { echo "list '$1': '$got' (rc $rc), expected '$2'"; fail=1; }
    fi
}
check 3 "3"
check 7-14 "7 8 9 10 11 12 13 14"
check 0,2-4,9 "0 2 3 4 9"
check 10-10 "10"
check 5-2 ""
check 1,x ""
check "" ""
check 2- ""
# Processor 0 is always there: one line, a share between 0 and 100. The kernel counts time in
# ticks of 10 ms: a shorter wait may see none, and then there is no share to print.
out=$(sh "$here/cpubusy.sh" 0 0.3)
echo "$out" | awk 'NR == 1 && $1 == "busy_0" && $2 >= 0 && $2 <= 100 { ok = 1 } END { exit !(ok && NR == 1) }' ||
    { echo "cpubusy.sh 0: '$out'"; fail=1; }
exit $fail
