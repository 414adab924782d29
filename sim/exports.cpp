// The sim library's exports live in the core (sim/util); this unit only gives the shared
// library a source of its own.
namespace krv {
int SimExportsAnchor() {
    return 0;
}
}  // namespace krv
