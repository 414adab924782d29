// The shell's content generator: the two MPack databases and the movies, into the data folder.
#include "tools/content/common/content.h"
#include "tools/content/shell/shell_content.h"

int main(int argc, char** argv) {
    return krvc::RunGenerator("content_shell", argc, argv, krvc::MakeShellContent);
}
