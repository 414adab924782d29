// Video options: the render plug-in choice kept in rend.cfg for the shell and handed to the
// sim in dllfile.ini, and the "Video Options" dialog's procedure.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "sim/graphics/display/plugin.h"

namespace krv {

constexpr int32_t kRenderRecordSize = 256;
constexpr int32_t kRenderListCapacity = 32;

void LoadRenderConfig();
int32_t SaveRenderConfig();  // 1, or 0 when a file cannot be written
int32_t RunRenderDialog(void* instance, pf::Window w);

// The record and the plug-in list of the run.
const char* RenderChoice();
int32_t RenderPluginCount();
const RasterPluginEntry* RenderPlugin(int32_t index);
void SetRenderPluginsForTest(const RasterPluginEntry* entries, int32_t count);

// The dialog's steps: the entry selected when it opens (the record's name, compared without
// case, else 0; -1 for an empty list), a selection change (copies at once), OK and Cancel.
int32_t RenderDialogInitialSelection();
void RenderDialogSelectionChanged(int32_t index);
int32_t RenderDialogOk(int32_t selection);  // 1
int32_t RenderDialogCancel();              // 0

void ResetRenderConfigState();

}  // namespace krv
