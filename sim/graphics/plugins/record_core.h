// `record`: a renderer plug-in that draws nothing and writes down every call it receives (kind,
// vertices, material, texture hash, state) as text lines that tests compare. It owns a 640 x 480
// RGB565 frame for the 2D layer, so it can stand in for a display plug-in (device type 2).
#pragma once

#include <cstdint>
#include <string>

#include "sim/graphics/display/raster_types.h"

extern "C" {
int32_t RECORD_GetFuncDesc(char* type, int32_t* device, char* description);
int32_t RECORD_GetNumDevice();
int32_t RECORD_CheckFunc(const char* driver);
int32_t RECORD_SetLumaTable(const void* table);
int32_t RECORD_FirstDevice(RasterDeviceBlock* block);
int32_t RECORD_LastDevice();
int32_t RECORD_Render(int32_t kind, RenderContextRecord* context, RasterVertex* vertices, int32_t count,
                      RasterMaterial* material);
int32_t RECORD_RenderRefresh();
int32_t RECORD_GetSocketCaps(void* caps);
int32_t RECORD_SetState(int32_t state, const void* value);
int32_t RECORD_SetTexturePalette(const void* palette);
void* RECORD_LockDisplay(int32_t* pitch);
int32_t RECORD_UnlockDisplay();
int32_t RECORD_RefreshDisplay();
int32_t RECORD_PreloadTexture(RasterMaterial* references, int32_t count);
int32_t RECORD_RenderNoClip(int32_t kind, RenderContextRecord* context, RasterVertex* vertices, int32_t count,
                            RasterMaterial* material);
int32_t RECORD_RestoreDevice();
int32_t RECORD_LostDeviceDisplay();
int32_t RECORD_UpdateTexture(RasterMaterial* reference);
// The stream so far (for a test that loaded the plug-in from its file): a NUL-terminated text
// that stays valid until the next call into the plug-in.
const char* RECORD_StreamText();
void RECORD_ClearStream();
}

const RasterExport* RECORD_Exports();
const std::string& RECORD_Stream();
// Drops the stream and the frame, as at the start of a mission.
void RECORD_Reset();
// FNV-1a over a texture's size, pixels and palette (the stream names textures by it).
uint32_t RECORD_TextureHash(const RasterTexture* t);
