// Least form of the HUD message lines: nothing is drawn yet, every notice counts as shown. The
// text box draws its lines at the point given, without a backdrop or centring.
#include <cstring>

#include "sim/cockpit/hudmsg.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/graphics/scene/render.h"
#include "sim/util/resources/resource.h"

namespace krv {

int ShowMessage(const char*, int32_t, int32_t, int32_t) {
    return 1;
}

int DrawTextBox(int32_t, int32_t font, const char* text, int32_t x, int32_t y) {
    if (!text) return 0;
    int32_t size = 0;
    const int32_t number = font + ResIndex;
    auto* f = static_cast<const uint8_t*>(GetResource(number, "FONT", &size));
    if (!f || size <= 0) return 0;
    int32_t height = GFX_FontHeight(f, uint32_t(size));
    char line[256];
    for (const char* p = text; *p;) {
        const char* end = std::strchr(p, '\n');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n >= sizeof line) n = sizeof line - 1;
        std::memcpy(line, p, n);
        line[n] = 0;
        GFX_DrawString16(&MainView, x, y, f, uint32_t(size), line, nullptr);
        y += height > 0 ? height : 0;
        if (!end) break;
        p = end + 1;
    }
    ReleaseResource(number, "FONT");
    return 1;
}

}  // namespace krv
