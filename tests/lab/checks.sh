# Shared checks of the lab's scripted runs (sourced): each named PNG of the run folder is there
# and differs from the one before it (each step of the script changed the screen); sets fail=1.
check_png_sequence() {
    run=$1
    shift
    previous=""
    for png in "$@"; do
        f="$run/$png.png"
        if [ ! -s "$f" ]; then echo "no $png.png"; fail=1; continue; fi
        if [ -n "$previous" ] && cmp -s "$f" "$previous"; then echo "$png.png shows the same as the one before"; fail=1; fi
        previous=$f
    done
}

# The run ended by itself (run.sh leaves "timed_out" beside the run folder when it was killed).
check_run_ended() {
    [ -f "$1/../timed_out" ] && { cat "$1/../timed_out"; fail=1; }
    return 0
}
