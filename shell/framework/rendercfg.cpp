// rend.cfg, dllfile.ini and the plug-in choice.
#include "shell/framework/rendercfg.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "shell/framework/framedialog.h"

namespace krv {

namespace {

// Keeps the name of the chosen render plug-in and the list of plug-ins found, both in the one
// Render object that the functions below share. LoadRenderConfig fills it and has to run before
// the dialog, which reads the list and changes the record through Choose. The dialog works in
// memory; the two files are written by SaveRenderConfig.
struct RenderConfigState {
    char record[kRenderRecordSize] = {};
    RasterPluginEntry list[kRenderListCapacity] = {};
    int32_t count = 0;
};
RenderConfigState Render;

// A longer name is cut to 255 characters, so the record keeps a closing zero and SaveRenderConfig
// can use strlen on it.
void Choose(const char* file) {
    // The whole record is written to rend.cfg: what follows the name is zero, not leftovers.
    char name[kRenderRecordSize] = {};
    std::snprintf(name, sizeof name, "%s", file);
    std::memcpy(Render.record, name, sizeof Render.record);
}

}  // namespace

void LoadRenderConfig() {
    bool found = false;
    std::vector<uint8_t> bytes;
    if (pf::ReadWholeFile("rend.cfg", &bytes)) {
        std::memset(Render.record, 0, sizeof Render.record);
        std::memcpy(Render.record, bytes.data(), std::min(bytes.size(), sizeof Render.record));
        // A file of 256 bytes or more fills the record and may leave no terminator, so the last
        // byte is forced to zero.
        Render.record[kRenderRecordSize - 1] = 0;
        found = true;
    }
    Render.count = ListRasterPlugins(Render.list, kRenderListCapacity);
    if (Render.count < 0) Render.count = 0;
    // First start: the first plug-in the list offers (a fixed name might name none here).
    if (!found) Choose(Render.count > 0 ? Render.list[0].file : "");
}

// rend.cfg gets all 256 bytes, dllfile.ini just the name without its zero. If the second write
// fails, rend.cfg has already been replaced.
int32_t SaveRenderConfig() {
    if (!pf::ReplaceFile("rend.cfg", Render.record, sizeof Render.record)) return 0;
    return pf::ReplaceFile("dllfile.ini", Render.record, std::strlen(Render.record)) ? 1 : 0;
}

int32_t RenderDialogInitialSelection() {
    if (Render.count == 0) return -1;
    for (int32_t i = 0; i < Render.count; ++i)
        if (strcasecmp(Render.list[i].file, Render.record) == 0) return i;
    return 0;
}

void RenderDialogSelectionChanged(int32_t index) {
    if (index < 0 || index >= Render.count) return;
    Choose(Render.list[index].file);
}

// Applies the selection again: the dialog may have opened on entry 0 as a fallback while the
// record still names a plug-in that is not in the list.
int32_t RenderDialogOk(int32_t selection) {
    RenderDialogSelectionChanged(selection);
    return 1;
}

int32_t RenderDialogCancel() {
    return 0;
}

int32_t RunRenderDialog(void*, pf::Window) {
    FrameDialog d;
    d.title = "Video Options";
    d.text = WrapDialogText("Select a 3D Driver from the list below for Vantari to use during game play. ");
    for (int32_t i = 0; i < Render.count; ++i) d.list.push_back(Render.list[i].description);
    d.selection = RenderDialogInitialSelection();
    d.on_select = [](int32_t i) { RenderDialogSelectionChanged(i); };
    d.buttons = {"OK", "Cancel"};
    // A result of 0 is the first button, OK; any other counts as Cancel.
    return RunFrameDialog(&d) == 0 ? RenderDialogOk(d.selection) : RenderDialogCancel();
}

const char* RenderChoice() {
    return Render.record;
}
int32_t RenderPluginCount() {
    return Render.count;
}
const RasterPluginEntry* RenderPlugin(int32_t index) {
    return index >= 0 && index < Render.count ? &Render.list[index] : nullptr;
}

void SetRenderPluginsForTest(const RasterPluginEntry* entries, int32_t count) {
    Render.count = std::min(count, kRenderListCapacity);
    for (int32_t i = 0; i < Render.count; ++i) Render.list[i] = entries[i];
}

void ResetRenderConfigState() {
    Render = RenderConfigState{};
}

}  // namespace krv
