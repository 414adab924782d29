// The frame's display switches and installed pipeline functions, as a fresh library has them.
#include "sim/graphics/scene/render_settings.h"

namespace krv {

RenderSettingsRecord RenderSettings;

void ResetRenderSettings() {
    RenderSettings = RenderSettingsRecord{};
    RenderSettings.textures_on = 1;
    RenderSettings.render_flags = 1;
    RenderSettings.lines_off = 1;
    RenderSettings.points_off = 1;
    RenderSettings.sky_on = 1;
    RenderSettings.ground_on = 1;
    RenderSettings.plain_background = 1;
}

}  // namespace krv
