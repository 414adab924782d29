#!/bin/sh
# The dedu lab (tests/lab/lab.krs): a user variant built from the player's Rampart within the
# lab's mass and criticals rules is saved as mek/ram00usr.mek, accepted for the player, and
# handed to the sim by instant action's launch (userstar.bwd names it).
run=$(sh "$(dirname "$0")/lab/run.sh" "$1" "$2" lab | tail -1)
. "$(dirname "$0")/lab/checks.sh"
fail=0
check_run_ended "$run"
check_png_sequence "$run" l01_lab l01b_tip l02a_tip l02_customize l02b_named l03_heat_sink l03b_internal l04_placed l04a_armour l04e_section l04b_weapons l04c_type l04d_equipment l05_saved \
    l06_instant
grep -q "msgbox.*Invalid Walkframe" "$run/../stdout.txt" && { echo "the lab refused the variant"; fail=1; }
mek="$run/mek/ram00usr.mek"
[ -s "$mek" ] || { echo "no mek/ram00usr.mek: the variant was not saved"; fail=1; }
# The name typed in the lab is the variant's name in the file's trailer.
grep -qi "raven" "$mek" 2>/dev/null || { echo "the saved variant is not named raven"; fail=1; }
grep -q "ram00usr" "$run/userstar.bwd" 2>/dev/null || { echo "userstar.bwd does not name ram00usr"; fail=1; }
[ $fail = 0 ] || cat "$run/../stdout.txt"
exit $fail
