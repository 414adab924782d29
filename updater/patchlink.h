// The online updater's one export. A caller (the game's front end or an installer) gives its
// window (or none), a product name or the "http://" address of a version file, and the
// installed version; every newer patch is downloaded and the patch launcher started.
#pragma once

#include <cstdint>

#include "platform/window.h"

#define PATCHLINK_EXPORT __attribute__((visibility("default")))

// The launcher's process id, -1 when it could not be started, 0 when none was started.
extern "C" PATCHLINK_EXPORT int32_t DownloadPatch(pf::Window owner, const char* product,
                                                  double installed_version);
