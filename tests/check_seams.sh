#!/bin/sh
# The game code reaches the operating system only through platform/: no SDL, POSIX or libcurl
# header may be included anywhere else (tests, tools and fuzz/bench drivers may use POSIX).
cd "$1" || exit 2
bad=$(grep -rnE '#\s*include\s*[<"](SDL|curl/|unistd\.h|dlfcn\.h|dirent\.h|pthread\.h|sys/|fcntl\.h|png\.h)' \
      host sim shell updater launcher setup 2>/dev/null | grep -vE '/(tests|fuzz|bench)/')
if [ -n "$bad" ]; then
    echo "system headers outside platform/:"
    echo "$bad"
    exit 1
fi
exit 0
