// Keeps the platform library a valid target while its services are added.
namespace pf {
int PlatformAnchor() { return 0; }
}  // namespace pf
