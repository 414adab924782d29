#!/bin/sh
# A rebuild keeps what the game wrote for the player: the data folder is packed from the build's
# manifests (the options and input kinds made afresh by their generators, as the build runs
# them), the front end changes the option bytes, the player's control map, device bindings and
# rewritten dedu are changed,
# the generators and the packing step run again, and the player's files are still there byte for
# byte, while a damaged shipped file is repaired, a deleted setting comes back and a setting the
# player never touched takes the bytes a changed generator ships.
src=$(cd "$1" && pwd) || exit 2
build=$(cd "$2" && pwd) || exit 2
top=$(mktemp -d) || exit 2
trap 'rm -rf "$top"' EXIT
stage="$top/content"
data="$top/data"
mkdir -p "$data"
fail=0

manifests=""
for m in "$build"/content/*/manifest.txt; do
    kind=$(basename "$(dirname "$m")")
    case $kind in options | input) ;; *) manifests="$manifests $m" ;; esac
done
generate() {
    for kind in options input; do
        (cd "$src/tools/content/$kind" && "$build/bin/content_$kind" "$stage/$kind") > "$top/gen.out" 2>&1 ||
            { echo "content_$kind failed:"; cat "$top/gen.out"; exit 1; }
    done
}
# shellcheck disable=SC2086
pack() {
    "$build/bin/krvpack" --content "$data" $manifests "$stage/options/manifest.txt" "$stage/input/manifest.txt" \
        > "$top/pack.out" 2>&1 || { echo "krvpack failed:"; cat "$top/pack.out"; exit 1; }
}
same() {  # same <file in data> <reference> <what>
    cmp -s "$data/$1" "$2" || { echo "$1: $3"; fail=1; }
}
poke() {  # poke <file> <offset> <byte in octal>: one byte changed in place, as the game saves it
    printf "\\$3" | dd of="$data/$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}

generate
pack
for f in krvdif.cfg inputw.map wubbo/keyboard.cpc wubbo/mouse.cpc mek/kvch1car.mek gamekey.map; do
    same "$f" "$build/data/$f" "the first packing does not ship the build's file"
done

# The player: on the front end's combat variables page heat tracking off and the difficulty
# HARD (the clicks of tests/lab/options.krs), then, as the game writes them, a key bound anew,
# the keyboard's bindings saved as its defaults, the dedu's damage kept after a mission.
mkdir -p "$top/lock"
(cd "$data" && KRV_INSTANCE_DIR="$top/lock" KRV_HEADLESS=1 KRV_SCRIPT="$src/tests/lab/options.krs" \
    timeout 180 "$build/bin/korva" > "$top/game.out" 2>&1)
if cmp -s "$data/krvdif.cfg" "$build/data/krvdif.cfg"; then
    echo "the combat variables page did not change krvdif.cfg:"
    tail -5 "$top/game.out"
    exit 1
fi
printf 'throttle_up {\n\t+ keyboard\tQ\n}\n' >> "$data/inputw.map"
poke wubbo/keyboard.cpc 70 007
poke mek/kvch1car.mek 30 011
mkdir -p "$top/player"
for f in krvdif.cfg inputw.map keyboard.cpc kvch1car.mek; do
    cp "$(find "$data" -name "$f")" "$top/player/$f"
done
# Not the player's: a damaged key-command map, a deleted device default.
printf 'damaged' > "$data/gamekey.map"
rm "$data/wubbo/mouse.cpc"

generate
pack
same krvdif.cfg "$top/player/krvdif.cfg" "the player's option bytes were reset"
same inputw.map "$top/player/inputw.map" "the player's control map was reset"
same wubbo/keyboard.cpc "$top/player/keyboard.cpc" "the player's keyboard bindings were reset"
same mek/kvch1car.mek "$top/player/kvch1car.mek" "the player's dedu was reset"
same gamekey.map "$build/data/gamekey.map" "the damaged file was not repaired"
same wubbo/mouse.cpc "$build/data/wubbo/mouse.cpc" "the deleted setting did not come back"
grep -q "krvdif.cfg is the player's" "$top/pack.out" || { echo "the packing step does not say what it kept"; fail=1; }

# A generator that ships other bytes: a setting still as shipped takes them, the player's stays.
printf 'changed' >> "$stage/input/loose/wubbo/joystick.cpc"
printf 'changed' >> "$stage/options/loose/krvdif.cfg"
pack
same wubbo/joystick.cpc "$stage/input/loose/wubbo/joystick.cpc" "an untouched setting kept the old shipped bytes"
same krvdif.cfg "$top/player/krvdif.cfg" "the player's option bytes gave way to newly shipped ones"
exit $fail
