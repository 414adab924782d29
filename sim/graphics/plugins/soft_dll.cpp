// libsoft.so: the software rasteriser as a plug-in file; frames go to the platform presenter.
#include "platform/display.h"
#include "sim/graphics/plugins/plugin_exports.h"
#include "sim/graphics/plugins/soft_core.h"

namespace {
void PresentFrame(const uint16_t* pixels, int width, int height, int pitch) {
    pf::PresentLent16(pixels, width, height, pitch, pf::PixelKind::Rgb565);
}
}  // namespace

KRV_PLUGIN_ENTRIES(SOFT)

KRV_PLUGIN_EXPORT int32_t FirstDevice(RasterDeviceBlock* block) {
    const int32_t r = SOFT_FirstDevice(block);
    SOFT_SetPresenter(PresentFrame);
    return r;
}

KRV_PLUGIN_EXPORT void CoveredSpecks(const RasterSpeck* specks, int32_t count, uint32_t* answers) {
    SOFT_CoveredSpecks(specks, count, answers);
}
