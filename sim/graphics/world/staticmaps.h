// What the world loader needs of the static world objects and the vehicle part models: the
// load-time key maps (key to object, to static instance, to part row), static instances and
// placement blocks, and the part-model rows of rep sections.
#pragma once

#include <cstdint>

#include "sim/util/kernel/timedcb.h"

namespace krv {

struct PolyObject;
struct Segment;
struct Gamepiece;

void ResetStaticMapState();
int AllocStaticMaps();  // 1, or 0 when the maps cannot be had
void FreeStaticMaps();
int StaticMapsReady();

int AddGeometryKey(int32_t key, PolyObject* object);  // 0 when the map is full
PolyObject* FindGeometryObject(int32_t key);

// Static instances: -1 none.
int32_t FindStaticInstance(int32_t key);
int32_t AssignStaticInstance(int32_t key);
int32_t CreateStaticObject(int32_t key, int32_t mesh, const int32_t transform[9], int32_t group,
                           int32_t parent, int32_t arg, int32_t mesh_flags, int32_t collision, uint32_t kind);
int GetStaticPosition(int32_t instance, float out[3]);
int LoadStaticObject(int32_t instance, int32_t group);  // 1 loaded
PolyObject* GetStaticPolyObject(int32_t instance);
Segment* GetStaticSegment(int32_t instance);
PolyObject** GetStaticObject(int32_t instance);
int32_t CurrentStaticGroup();
int32_t LookupStaticKey(int32_t key);
void LinkStaticInstallation(int32_t installation, int32_t replacement, int32_t gamething);
TimedCallback* AddStaticCallback(int32_t instance, TimedCallbackFn fn, int32_t period, intptr_t argument);
void SetSceneLightObject(int32_t instance);
int32_t SceneLightObject();
int AllStaticObjectsValid();
int32_t StaticInstanceCount();

// Placement blocks.
void SetStaticGroupTransform(const int32_t values[9]);
void BeginStaticBlock(const uint8_t* record);
void ElseStaticBlock();
void EndStaticBlock();
int InStaticBlock();
void TransformByStaticGroup(float* x, float* y, float* z);

// Part map of the rep sections and the part-model rows.
void ClearPartMap();
int32_t PartMapFind(int32_t key);
int PartMapAdd(int32_t key, int32_t row);
// Level 0 adds a row; a further level sets that level's mesh of the given row.
int32_t AddPartModel(int32_t mesh, float x, float y, float z, int32_t parent_row, int32_t detail, int32_t row,
                     uint32_t kind, int32_t mesh_flags);
Segment* GetPartSegment(int32_t row);
// Unbinds the part-model rows of a dropped or thrown-off segment.
void ReleaseSegmentParts(Segment* s);
void SetPartModelWord(int32_t row, int32_t value);
void AssignPartOwner(Gamepiece* gp);
// Gives the rows the unit owns the kind at every level that has none of its own (bits 4-7 clear),
// so that each mesh a row loads carries it.
void SetPartRowsKind(int32_t owner, uint16_t kind);
int BuildVehicleSegments(Gamepiece* gp);
int32_t PartModelCount();

}  // namespace krv
