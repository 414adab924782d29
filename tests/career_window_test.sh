#!/bin/sh
# The career road in a real window, from the main menu into a mission and back to the
# debriefing: korva under Xvfb (no headless backend), driven by the mouse and the keyboard
# through xdotool; every screen is screenshotted (xwd) and compared by regions
# with the headless road's PNG of the same screen (tests/career/window_road.py). The
# screenshots land in <build>/career-window as x_<screen>.png. Skipped (77) without xvfb-run,
# xdotool or xwd, or before the headless road has left its PNGs.
src=$(cd "$1" && pwd) || exit 2
build=$(cd "$2" && pwd) || exit 2
for tool in xvfb-run xdotool xwd python3; do
    command -v "$tool" > /dev/null || { echo "skipped: no $tool"; exit 77; }
done
reference="$build/career-road/run"
[ -s "$reference/s04_clanbase.png" ] || { echo "skipped: the headless road has not run"; exit 77; }
out="$build/career-window"
rm -rf "$out"
mkdir -p "$out/run" "$out/lock"
cp -r "$build/data/." "$out/run/"
rm -f "$out/run/KRVREG.CFG" "$out/run"/*star.bwd
timeout 300 xvfb-run -a -s "-screen 0 800x600x24" \
    python3 "$src/tests/career/window_road.py" "$build/bin/korva" "$out/run" "$out/lock" "$reference"
rc=$?
[ $rc = 0 ] || { echo "korva's output:"; tail -20 "$out/stdout.txt"; }
exit $rc
