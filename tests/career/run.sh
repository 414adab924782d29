#!/bin/sh
# Runs the front end headless on a fresh copy of the built data with one event script of
# tests/career: run.sh <source> <build> <script name> [overlay]. Nobody is on the roster yet,
# unless the overlay (a folder whose files are laid over the data) brings a KRVREG.CFG. The run
# folder stays in <build>/career-<name>/run (its PNGs for a look); the output is in stdout.txt
# beside it. Prints the folder <build>/career-<name>.
src=$(cd "$1" && pwd) || exit 2
build=$(cd "$2" && pwd) || exit 2
out="$build/career-$3"
rm -rf "$out"
mkdir -p "$out/run" "$out/lock"
cp -r "$build/data/." "$out/run/"
rm -f "$out/run/KRVREG.CFG" "$out/run"/*star.bwd
if [ -n "$4" ]; then cp -r "$4/." "$out/run/" || exit 2; fi
(cd "$out/run" && KRV_INSTANCE_DIR="$out/lock" KRV_HEADLESS=1 KRV_SCRIPT="$src/tests/career/$3.krs" \
    timeout 120 "$build/bin/korva" > "$out/stdout.txt" 2>&1)
echo "$out"
