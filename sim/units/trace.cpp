// The per-frame trace.
#include "sim/units/trace.h"

#include <cmath>
#include <cstdio>

#include "platform/files.h"
#include "platform/system.h"
#include "sim/units/ai.h"
#include "sim/units/stars.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {

// Appends one CSV row per existing gamepiece to a file on every traced frame. The open file and
// the frame counter sit in g, shared by the calls: OpenTrace resets both and writes the heading
// row, TraceFrame formats each unit through TraceLine, and CloseTrace ends the run. Headings and
// values are matched by position alone, so a new column goes into this string, the format and the
// argument list at the same place.
const char* const kTraceColumns =
    "frame,gp,player,class,side,x,y,z,heading,speed,health,destroyed,condition,heat,twist,pitch,throttle,"
    "grounded,contacts,jump_fuel,ai_state,ai_target,trigger_pulls,target,nav,lock,enemy_hits,manoeuvre,range";

namespace {
struct TraceState {
    FILE* file = nullptr;
    int32_t frame = 0;
};
TraceState g;
}  // namespace

std::string TraceLine(int32_t frame, const Gamepiece* gp) {
    const VehicleState* vs = GetVehicle(const_cast<Gamepiece*>(gp));
    const AIBlock* ai = GetAIBlock(gp->index);
    char line[512];
    // Ground speed: axis 1 is left out, so falling or jumping adds nothing. Velocities of 3 and 4
    // on axes 0 and 2 give 5.
    const float speed = vs ? std::sqrt(vs->frame_velocity[0] * vs->frame_velocity[0] +
                                       vs->frame_velocity[2] * vs->frame_velocity[2])
                           : 0.0f;
    const bool destroyed =
        (gp->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION)) || (vs && vs->condition == VC_DEAD);
    // Units without a vehicle block or AI block still fill every column. Condition, AI state and
    // manoeuvre use -1 there, because 0 is a real condition (VC_OFF).
    std::snprintf(
        line, sizeof line,
        "%d,%d,%d,%d,%d,%.3f,%.3f,%.3f,%.3f,%.4f,%.3f,%d,%d,%.4f,%.3f,%.3f,%.6f,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%.1f",
        int(frame), int(gp->index), gp->index == UserGpIdx ? 1 : 0, int(gp->class_number),
        int(GetGamepieceSide(gp->index)), double(gp->x), double(gp->y), double(gp->z), double(gp->heading),
        double(speed), double(vs ? VehicleHealth(vs) : 0.0f), destroyed ? 1 : 0, int(vs ? vs->condition : -1),
        double(vs ? vs->heat : 0.0f), double(vs ? vs->twist.current : 0.0f),
        double(vs ? vs->pitch.current : 0.0f), double(vs ? vs->throttle.current : 0.0f), int(gp->grounded),
        int(vs ? vs->contacts : 0), int(vs ? vs->jump_fuel : 0), ai ? int(ai->state) : -1,
        ai ? int(ai->target_goal) : 0, ai ? int(ai->trigger_pulls) : 0, int(gp->target_ref), int(gp->nav_ref),
        vs && (vs->flags & VF_LOCKED) ? 1 : 0, ai ? int(ai->enemy_hits) : 0, ai ? int(ai->manoeuvre) : -1,
        double(gp->target_range));
    return line;
}

void OpenTrace() {
    // Must run before g is replaced, or the handle of a file still open would be lost.
    CloseTrace();
    g = TraceState{};
    std::string path;
    if (!pf::GetEnv("KRV_TRACE", &path) || path.empty()) return;
    g.file = pf::OpenFile(path, "w");
    if (g.file) std::fprintf(g.file, "%s\n", kTraceColumns);
}

KRV_FRAME_CODE void TraceFrame() {
    if (!g.file) return;
    // Counted before the rows are written, so the first traced frame is 1.
    ++g.frame;
    for (int32_t i = 0; i < NumGamepieces; ++i)
        if (const Gamepiece* gp = GetGamepiece(i))
            std::fprintf(g.file, "%s\n", TraceLine(g.frame, gp).c_str());
}

void CloseTrace() {
    if (g.file) std::fclose(g.file);
    // Clearing the handle turns a second close and any later TraceFrame into no-ops.
    g.file = nullptr;
}

}  // namespace krv
