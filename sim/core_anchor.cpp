// Keeps the sim core a valid archive while its folders are still filling.
namespace krv {
int SimCoreAnchor() {
    return 0;
}
}  // namespace krv
