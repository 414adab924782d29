// The launcher program: its arguments, joined by blanks, are the command line of its entries.
#include <string>

#include "launcher/launcher.h"

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return LauncherMain(line.c_str(), LauncherRunProgram, nullptr);
}
