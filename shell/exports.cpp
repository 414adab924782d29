// The shell library's exports live in the core (shell/framework); this unit only gives the shared
// library a source of its own.
namespace krv {
int ShellExportsAnchor() {
    return 0;
}
}  // namespace krv
