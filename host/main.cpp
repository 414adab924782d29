// korva's process entry: the arguments become the one command-line text the host expects.
#include <string>

#include "host/host.h"

int main(int argc, char** argv) {
    std::string cmdline = JoinCommandLine(argc, argv);
    // The exit status a parent sees is the low byte of the result (0x1FF ends as 255, -1 as 255).
    return HostMain(nullptr, nullptr, cmdline.c_str(), 10);
}
