// The setup program.
#include <string>

#include "setup/setup.h"

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    // 1 once the splash was started, 0 when one already shows: the caller can tell them apart.
    return SetupMain(line.c_str());
}
