#!/bin/sh
# The full-screen front end's menu bar comes with the mouse at the top edge and goes with it
# (tests/lab/menubar.krs): while it is up the picture stands one bar lower in the client area;
# once it has gone the screen is the one from before, pixel for pixel.
run=$(sh "$(dirname "$0")/lab/run.sh" "$1" "$2" menubar | tail -1)
. "$(dirname "$0")/lab/checks.sh"
fail=0
check_run_ended "$run"
for png in m01_roster m02_bar m03_back; do
    [ -s "$run/$png.png" ] || { echo "no $png.png"; fail=1; }
done
cmp -s "$run/m01_roster.png" "$run/m02_bar.png" && { echo "the bar did not move the picture"; fail=1; }
cmp -s "$run/m01_roster.png" "$run/m03_back.png" || { echo "the picture stayed moved after the bar went"; fail=1; }
[ $fail = 0 ] || cat "$run/../stdout.txt"
exit $fail
