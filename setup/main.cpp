// The setup program.
#include <string>

#include "setup/setup.h"

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    SetupMain(line.c_str());
    return 0;
}
