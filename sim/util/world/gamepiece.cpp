// The gamepiece and gamething tables and the class-operation sweeps.
#include "sim/util/world/gamepiece.h"

#include <cstring>

#include "sim/units/collide.h"
#include "sim/units/units.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {

Gamepiece* GamepieceTable[kGamepieceSlots];
int32_t NumGamepieces = 0;
int32_t UserGpIdx = 0;
Gamething GamethingTable[kGamethingSlots];
int32_t NumGamethings = 0;
PilotControls PlayerControls;
int32_t MovingGamepiece = -1;
uint32_t MovePassSerial = 0;

// Pool pieces follow each other without gaps: every record keeps the next one aligned.
size_t GamepieceRecordSize(bool player) {
    size_t bytes = player ? sizeof(Gamepiece) : sizeof(Gamepiece) + sizeof(PilotControls);
    return (bytes + 7) & ~size_t(7);
}

void ResetGamepieceState() {
    std::memset(GamepieceTable, 0, sizeof GamepieceTable);
    NumGamepieces = 0;
    UserGpIdx = 0;
    MovingGamepiece = -1;  // the pass serial goes on counting: nothing copied before is current
    std::memset(&PlayerControls, 0, sizeof PlayerControls);
    for (int i = 0; i < kGamethingSlots; ++i) ZeroGamething(i);
    NumGamethings = 0;
}

int AllocGamepiece(int32_t index) {
    if (index < 0 || index >= kGamepieceSlots) return 0;
    size_t bytes = GamepieceRecordSize(index == UserGpIdx);
    void* block = static_malloc(int32_t(bytes), MakeTag("AGP"));
    GamepieceTable[index] = static_cast<Gamepiece*>(block);
    return block ? 1 : 0;
}

void InitGamepieceRecord(Gamepiece* gp) {
    std::memset(gp, 0, sizeof *gp);
    gp->detail_level = -1;
    gp->shown_gait = gp->gait = -1;
    gp->step_sound = -1;
    gp->ground_spot = -1;
    gp->last_collided = -1;
    gp->killer = -1;
    gp->target_ref = gp->nav_ref = kNoTarget;
    gp->body_detail_ref = -1;
    gp->anim_sound = -1;
    StartIntInterp(&gp->aim_range_raw, 50000, 50000, 0.2);
    StartIntInterp(&gp->aim_range_smoothed, 50000, 50000, 20.0);
}

void CreateGamepiece(int32_t index, GamepieceCreateOp create) {
    if (index < 0 || index >= kGamepieceSlots) return;
    GamepieceTable[index] = nullptr;
    if (!AllocGamepiece(index)) return;
    Gamepiece* gp = GamepieceTable[index];
    InitGamepieceRecord(gp);
    gp->index = index;
    gp->controls = index == UserGpIdx ? &PlayerControls : reinterpret_cast<PilotControls*>(gp + 1);
    gp->driver = index == UserGpIdx ? 0 : 2;
    std::memset(gp->controls, 0, sizeof(PilotControls));
    if (create) create(index, gp);
}

void ZeroGamething(int32_t index) {
    if (index < 0 || index >= kGamethingSlots) return;
    Gamething& t = GamethingTable[index];
    std::memset(&t, 0, sizeof t);
    t.object = -1;
    t.affiliation = -1;
}

void ZeroGamethings() {
    for (int i = 0; i < kGamethingSlots; ++i) ZeroGamething(i);
    NumGamethings = 0;
}

namespace {
int32_t SweepEnd() {
    return NumGamepieces < kGamepieceSlots ? NumGamepieces : kGamepieceSlots;
}
}  // namespace

// Each sweep reads the operation and the class data at the time of the call, so an operation
// a unit replaces takes effect for the units after it in the same sweep.
void FirstClassFunctions() {
    for (int32_t i = 0; i < SweepEnd(); ++i)
        if (Gamepiece* gp = GamepieceTable[i]; gp && gp->reset && gp->class_data) gp->reset(gp);
}

KRV_FRAME_CODE int32_t NextMovingGamepiece(int32_t from) {
    for (int32_t i = from < 0 ? 0 : from; i < SweepEnd(); ++i)
        if (const Gamepiece* gp = GamepieceTable[i]; gp && gp->move && gp->class_data) return i;
    return -1;
}

KRV_FRAME_CODE void MoveGamepieces() {
    if (++MovePassSerial == 0) MovePassSerial = 1;
    for (int32_t i = 0; i < SweepEnd(); ++i)
        if (Gamepiece* gp = GamepieceTable[i]; gp && gp->move && gp->class_data) {
            // The terrain the next one walked on, asked for while this one moves.
            PrefetchUnitTerrain(NextMovingGamepiece(i + 1));
            MovingGamepiece = i;
            gp->move(gp->class_data);
        }
    MovingGamepiece = -1;
}

KRV_FRAME_CODE void UpdateGamepieceSystems() {
    // The units' aim, targets and bearings read the trigonometry tables all through this pass,
    // and the frame's drawing has pushed them out of the cache: fetch them all at once.
    PrefetchTrigTables();
    // Each unit's own records are asked for a few units ahead of its turn.
    constexpr int32_t kThinkAhead = 4;
    for (int32_t i = 0; i < kThinkAhead && i < SweepEnd(); ++i) PrefetchUnitThinking(i);
    for (int32_t i = 0; i < SweepEnd(); ++i) {
        if (i + kThinkAhead < SweepEnd()) PrefetchUnitThinking(i + kThinkAhead);
        if (Gamepiece* gp = GamepieceTable[i]; gp && gp->think && gp->class_data) gp->think(gp->class_data);
    }
}

KRV_FRAME_CODE void RunPlayerCommands() {
    if (UserGpIdx < 0 || UserGpIdx >= kGamepieceSlots) return;
    if (Gamepiece* gp = GamepieceTable[UserGpIdx]; gp && gp->commands && gp->class_data)
        gp->commands(gp->class_data);
}

void DrawPlayerCockpit() {
    if (UserGpIdx < 0 || UserGpIdx >= kGamepieceSlots) return;
    if (Gamepiece* gp = GamepieceTable[UserGpIdx]; gp && gp->hud && gp->class_data) gp->hud(gp->class_data);
}

void LastClassFunctions() {
    for (int32_t i = 0; i < SweepEnd(); ++i)
        if (Gamepiece* gp = GamepieceTable[i]; gp && gp->remove) gp->remove(gp->class_data);
}

void* PlayerClassData() {
    if (UserGpIdx < 0 || UserGpIdx >= kGamepieceSlots) return nullptr;
    Gamepiece* gp = GamepieceTable[UserGpIdx];
    return gp ? gp->class_data : nullptr;
}

}  // namespace krv
