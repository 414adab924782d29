// Keeps the shell core a valid archive while its folders are still filling.
namespace krv {
int ShellCoreAnchor() {
    return 0;
}
}  // namespace krv
