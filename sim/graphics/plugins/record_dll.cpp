// librecord.so: the call recorder as a plug-in file, with its stream readable by name.
#include "sim/graphics/plugins/plugin_exports.h"
#include "sim/graphics/plugins/record_core.h"

KRV_PLUGIN_ENTRIES(RECORD)

KRV_PLUGIN_EXPORT int32_t FirstDevice(RasterDeviceBlock* block) {
    return RECORD_FirstDevice(block);
}
KRV_PLUGIN_EXPORT const char* RecordStreamText() {
    return RECORD_StreamText();
}
KRV_PLUGIN_EXPORT void RecordClearStream() {
    RECORD_ClearStream();
}
