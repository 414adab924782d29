// Static world objects: cache, geometry cache and the destroyed-installation option.
#pragma once

#include <cstdint>

namespace krv {

// Declares calls that name static objects by an int32_t instance number, and vehicle part models
// by row and detail level. Gamething appears only behind a pointer, so this forward declaration is
// enough. GeoCacheDirty is the one variable exposed, shared by all code that includes the header.
struct Gamething;

void FirstStaticCache();
void UpdateGeoCache();
void SetDestroyedStaticOption(int32_t value);
int32_t GetDestroyedStaticOption();
extern int32_t GeoCacheDirty;

void ReconcileStaticObjects();
void RunStaticCallbacks();
void DestroyStaticFromEvent(Gamething* thing);
int32_t ReplaceStaticObject(int32_t instance);
int ReleaseStaticTree(int32_t instance);
void UnloadStaticGeometry(int32_t instance);
void RemoveStaticCallbacks(int32_t instance);
void NotifyStaticCallbacks(int32_t instance);

// Vehicle part detail levels.
void PickDetailLevels();
int SetVehicleDetail(int32_t index, int32_t level);
int LoadPartModel(int32_t row, int32_t level, struct Segment* memory);
void UnloadPartLevel(int32_t row, int32_t level);
void ForgetSegmentParts(struct Segment* s);

}  // namespace krv
