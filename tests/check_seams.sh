#!/bin/sh
# The game code reaches the operating system only through platform/: no SDL, POSIX or libcurl
# header may be included anywhere else (tests, tools and fuzz/bench drivers may use POSIX), and
# the calls that make one run differ from the next, or act behind the platform's back, are
# refused by name: the wall clock, opening a file, ending the process, the environment and
# commands through a shell.
cd "$1" || exit 2
GAME="host sim shell updater launcher setup"
status=0

bad=$(grep -rnE '#\s*include\s*[<"](SDL|curl/|unistd\.h|dlfcn\.h|dirent\.h|pthread\.h|sys/|fcntl\.h|png\.h)' \
      $GAME 2>/dev/null | grep -vE '/(tests|fuzz|bench)/')
if [ -n "$bad" ]; then
    echo "system headers outside platform/:"
    echo "$bad"
    status=1
fi

# Files that may call a refused symbol, one a line: "<file> <name> <why>". <name> is the name
# given to refuse below. None is needed today; a new one needs a reason as good as the rule's.
EXCEPTIONS=""

# refuse <name> <extended regex> <what to use instead>
refuse() {
    hits=$(grep -rnE "$2" $GAME 2>/dev/null | grep -vE '^[^:]+/(tests|fuzz|bench)/' |
           grep -vE '^[^:]+:[0-9]+:\s*//')
    [ -z "$hits" ] && return 0
    found=0
    for file in $(echo "$hits" | cut -d: -f1 | sort -u); do
        if echo "$EXCEPTIONS" | grep -qE "^$file $1 "; then continue; fi
        [ $found = 0 ] && echo "$1 outside platform/ (use $3):"
        echo "$hits" | grep -F "$file:"
        found=1
    done
    return $found
}

refuse wall-clock '\b(std::)?time\(' 'pf::WallClockSeconds: headless runs count from a fixed epoch' || status=1
refuse local-time '\b(localtime|gmtime|ctime|asctime|mktime)(_r)?\(' 'pf::WallClockTime or pf::WallClockText' || status=1
refuse system-time '\b(gettimeofday|clock_gettime)\(' 'pf::TimeMs, pf::PerfCounter or pf::WallClockSeconds' || status=1
refuse chrono-clock '\b(system_clock|steady_clock|high_resolution_clock)\b' 'pf::TimeMs or pf::PerfCounter' || status=1
refuse file-open '\b(std::)?f?(re)?open\(' 'pf::OpenFile: game names are found without regard to case' || status=1
refuse file-stream '\b(std::)?[io]?fstream\b' 'pf::OpenFile or pf::ReadWholeFile' || status=1
refuse exit '\b(std::)?(_|quick_)?[eE]xit\(' 'pf::ExitProgram: the exit hook sees every exit' || status=1
refuse environment '\b(std::)?(getenv|setenv|unsetenv|putenv)\(' 'pf::GetEnv or pf::SetEnv' || status=1
refuse shell-command '\b(std::)?popen\(' 'pf::StartProgram: a program and its arguments, never a shell' || status=1
exit $status
