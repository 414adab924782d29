#!/bin/sh
# The seam check itself: a tree with refused calls fails and names each one with its
# replacement; the same calls through the platform, in comments or in tests pass.
check="$1/tests/check_seams.sh"
tree=$(mktemp -d) || exit 2
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/sim/x/tests" "$tree/shell"
cat > "$tree/sim/x/bad.cpp" <<'CODE'
long Seed() { return std::time(nullptr); }
void Stamp() { tm* t = localtime(&now); }
FILE* Open() { return fopen("KRV.LOG", "w"); }
void Quit() { std::exit(1); }
auto Now() { return std::chrono::steady_clock::now(); }
const char* Home() { return getenv("HOME"); }
FILE* Run() { return popen("ls", "r"); }
CODE
cat > "$tree/shell/good.cpp" <<'CODE'
long Seed() { return pf::WallClockSeconds(); }
bool Home(std::string* h) { return pf::GetEnv("HOME", h); }
FILE* Open() { return pf::OpenFile("KRV.LOG", "w"); }
void Quit() { pf::ExitProgram(1); }
// std::exit(1) and fopen() in a comment are no calls
CODE
echo 'void T() { std::exit(0); }' > "$tree/sim/x/tests/t.cpp"
out=$(sh "$check" "$tree")
[ $? = 1 ] || { echo "refused calls passed the check"; exit 1; }
for want in 'bad.cpp:1:' 'bad.cpp:2:' 'bad.cpp:3:' 'bad.cpp:4:' 'bad.cpp:5:' 'bad.cpp:6:' 'bad.cpp:7:' \
    'pf::ExitProgram' 'pf::OpenFile' 'pf::GetEnv' 'pf::StartProgram'; do
    echo "$out" | grep -qF "$want" || { echo "not named: $want"; echo "$out"; exit 1; }
done
if echo "$out" | grep -qE 'good\.cpp|t\.cpp'; then echo "a permitted call was refused:"; echo "$out"; exit 1; fi
rm "$tree/sim/x/bad.cpp"
sh "$check" "$tree" || { echo "a clean tree failed"; exit 1; }
exit 0
