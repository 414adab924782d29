// The world-script interpreter. The file order is the program: each record creates, places or
// sets something. Records are checked against their tag's shortest length before they are read,
// and every table write is bounded.
#include "sim/util/world/world.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/objectives.h"
#include "sim/graphics/display/palette.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/world/anims.h"
#include "sim/graphics/world/sky.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/graphics/world/weather.h"
#include "sim/net/network.h"
#include "sim/units/animators.h"
#include "sim/units/effects.h"
#include "sim/units/stars.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/kernel/timedcb.h"
#include "sim/util/resources/reschunks.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/dedu.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/wtb.h"

namespace krv {

// Builds a mission's scene, units, nav points and tasks by running world files one record after
// another. LoadWorld sets up the static maps and starts the interpreter, which hands each accepted
// record to a handler; unit specs, includes and cockpit files start it again on a nested file.
// Handlers pass work on through file-level variables: the current gamepiece, the rep level and the
// slot counters are shared by nested files, while activation and affiliation belong to one file.
// ResetWorldState sets the defaults before loading, and AfterWorldLoader must follow it, because
// it counts the finished units by side.
WorldEnvironment WorldEnv;
// Indexed by group, 0 to 7, and holding a camouflage number in the same range. The reset maps each
// group to its own number, and CAMO records change single entries.
uint8_t CamouflageTable[8];

namespace {
constexpr int32_t kTaskTextMax = 255;

// Interpreter state that carries over from one file to the next.
int32_t g_current_gp = -1;
// Set by the player's GPS record and cleared by the HUDF record that uses it, so a HUD chunk is
// read once for the player and HUDF records in other units' files do nothing.
int32_t g_hud_pending = 0;
// Grows by 0x10000 at each MON record. MOFF sets the offset in use to 0 but leaves this counter,
// so successive MON sections get 0x10000, 0x20000 and so on without sharing an offset.
int32_t g_key_counter = 0;
int32_t g_in_rep = 0;
// Level of the rep section being read: 0 after the first REPR, one more for each further REPR
// before ENDR. Three REPR records therefore leave 2, which is what a GP record then stores as
// detail_levels.
int32_t g_detail_index = 0;
// Part rows gathered by THNG records, in file order. NextThingObject hands them out in the same
// order through g_thing_cursor.
int32_t g_things[kMaxThingList];
int32_t g_thing_count = 0;
int32_t g_thing_cursor = 0;
int32_t g_projectile_slot = 0;
int32_t g_effect_slot = 0;
int16_t g_anim2d_values[7];
int32_t g_anim2d_count = 0;

// Per file.
struct FileContext {
    // Zero means the file has no objective activation, and the handlers then add no objective
    // targets for what they create.
    uint32_t activation;
    char activation_name[kWorldKeyNameSize + 1];
    // Stays -1 until an AFFL record, then applies to the gamethings that follow in the same file.
    // An included file starts again at -1.
    int32_t affiliation;
};

// The position counts bytes, and the ones used here (11, 15, 19) are not multiples of four.
// Without option bytes the result is 0, which DoPlanet treats as no override.
uint32_t OptionWord(size_t at) {
    if (!OptionBytes) return 0;
    return pf::LoadU32(OptionBytes + at);
}

Gamepiece* CurrentGamepiece() {
    return g_current_gp >= 0 ? GetGamepiece(g_current_gp) : nullptr;
}

// Keys go through MangleObjectId when an object is stored and when it is looked up, so both sides
// agree. The special values -1 and -2 must be tested on the raw record word, before this call.
int32_t Key(const uint8_t* rec, size_t at) {
    return MangleObjectId(RecS16(rec, at));
}

Segment* KeySegment(int32_t key) {
    return GetObjectSegment(FindGeometryObject(key));
}

// The resource reference a record holds from offset 8.
ResourceRef RecordRef(const uint8_t* rec) {
    ResourceRef ref{};
    ref.number = RecS16(rec, NAMED_NUMBER);
    char name[sizeof ref.name + 1];
    RecText(rec, NAMED_NAME, sizeof ref.name, name);
    std::memcpy(ref.name, name, sizeof ref.name);
    return ref;
}

// A number of -1 asks for a lookup by name. Other numbers come back unchanged, even negative ones,
// so a caller that needs a real resource has to check the sign.
int32_t NumberOrName(const uint8_t* rec, int32_t kind) {
    int32_t n = RecS16(rec, NAMED_NUMBER);
    if (n != -1) return n;
    char name[kWorldKeyNameSize + 1];
    RecText(rec, NAMED_NAME, NAMED_NAME_WIDTH, name);
    return ResourceNumberByName(kind, name);
}

// Several fields keep their earlier value when the record holds zero, so a sparse record does not
// wipe the defaults or what a previous planet record set.
void DoPlanet(const uint8_t* rec) {
    int32_t gravity = (NetGame && OptionWord(15)) ? int32_t(OptionWord(15)) : RecI32(rec, PLNT_GRAVITY);
    // The record value is 16.16 fixed point: 65536 is 1.0 and gives 0.0296, the same value
    // ResetWorldState starts with.
    WorldEnv.gravity = float(gravity) / 65536.0f * 0.0296f;
    WorldEnv.days_per_year = RecI32(rec, PLNT_DAYS_PER_YEAR);
    // A zero becomes 1, so the stored day length is not zero.
    WorldEnv.day_length = RecI32(rec, PLNT_DAY_LENGTH) ? RecI32(rec, PLNT_DAY_LENGTH) : 1;
    WorldEnv.temperature =
        (NetGame && OptionWord(19)) ? int32_t(OptionWord(19)) : RecI32(rec, PLNT_TEMPERATURE);
    if (RecI32(rec, PLNT_MOTION_DIVISOR) > 0)
        WorldEnv.motion_divisor = float(RecI32(rec, PLNT_MOTION_DIVISOR));
    // The two values are taken as a pair: if either is set, both are replaced, the other possibly
    // by zero.
    if (RecI32(rec, PLNT_MAP_VALUE_A) || RecI32(rec, PLNT_MAP_VALUE_B)) {
        WorldEnv.map_values[0] = RecI32(rec, PLNT_MAP_VALUE_A);
        WorldEnv.map_values[1] = RecI32(rec, PLNT_MAP_VALUE_B);
    }
    if (RecI32(rec, PLNT_MOTION_LIMIT) > 0)
        WorldEnv.motion_limit = float(RecI32(rec, PLNT_MOTION_LIMIT)) / 65536.0f;
    // The switch is inverted, as are those for the effect flag, the sky dome and the ground: zero
    // in the record means on, which matches the reset defaults.
    WorldEnv.ejection_allowed = RecI32(rec, PLNT_EJECTION) == 0;
    WorldEnv.shading_mode = RecI32(rec, PLNT_SHADING_MODE);
    WorldEnv.effect_flag = RecI32(rec, PLNT_EFFECT_FLAG) == 0;
    WorldEnv.sky_dome = RecI32(rec, PLNT_NO_SKY_DOME) == 0;
    WorldEnv.ground = RecI32(rec, PLNT_NO_GROUND) == 0;
    GroundTextured = WorldEnv.ground;
}

void DoLight(const uint8_t* rec) {
    for (int i = 0; i < 3; ++i) WorldEnv.light[i] = RecI32(rec, LITE_VECTOR + 4 * size_t(i));
    const int32_t* v = WorldEnv.light;
    // Cleared first so that a later light record with an ordinary vector does not inherit the
    // marks of an earlier one.
    WorldEnv.sun_off = WorldEnv.headlight = 0;
    // Three equal marker values stand in for a direction: 999999 turns the sun off, and 888888
    // turns it off and asks for the headlight as well.
    if (v[0] == 999999 && v[1] == 999999 && v[2] == 999999) WorldEnv.sun_off = 1;
    if (v[0] == 888888 && v[1] == 888888 && v[2] == 888888) WorldEnv.sun_off = WorldEnv.headlight = 1;
    WorldEnv.ambient = RecS16(rec, LITE_AMBIENT);
    WorldEnv.light_kind = RecS16(rec, LITE_KIND);
    WorldEnv.depth_fade = RecI32(rec, LITE_DEPTH_FADE);
    WorldEnv.fade_on = WorldEnv.depth_fade > 0;
    WorldEnv.light_ground_colour = RecI32(rec, LITE_GROUND_COLOUR);
    for (int i = 0; i < 3; ++i) MainEyepoint.light[i] = float(v[i]);
    MainEyepoint.light_kind = int16_t(WorldEnv.light_kind);
    // This goes to the eyepoint in use, not to the main one, so ActiveEyepoint must already be set
    // when a light record is read.
    ActiveEyepoint->ambient_level = int16_t(WorldEnv.ambient);
    DepthFade = WorldEnv.depth_fade;
    // The two switches are touched just for the marker vectors; an ordinary vector leaves them as
    // they are.
    if (WorldEnv.sun_off) SunEnabled = 0;
    if (WorldEnv.headlight) Headlight = 1;
}

void DoWindows(const uint8_t* rec) {
    // The number of entries follows from the record length; the division ignores an incomplete
    // entry at the end. Too many entries drop the whole record, while a bad window number drops
    // that entry alone.
    uint32_t count = (RecordLength(rec) - VWSP_ENTRIES) / VWSP_ENTRY_SIZE;
    if (count > kVwspMaxEntries) {
        ReportWarningCode(39, "%u windows", count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = VWSP_ENTRIES + VWSP_ENTRY_SIZE * size_t(i);
        int32_t n = RecI32(rec, at + VWSPE_NUMBER);
        if (n < 0 || n >= kViewWindows) {
            ReportWarningCode(39, "window %d", n);
            continue;
        }
        int32_t x = RecI32(rec, at + VWSPE_X), y = RecI32(rec, at + VWSPE_Y),
                w = RecI32(rec, at + VWSPE_WIDTH), h = RecI32(rec, at + VWSPE_HEIGHT);
        // Right and bottom are inclusive, hence the -1: x 10 with width 320 covers 10 to 329.
        WorldEnv.windows[n] = {1, x, y, x + w - 1, y + h - 1};
    }
}

void DoStart(const uint8_t* rec) {
    WorldEnv.start_set = 1;
    for (int i = 0; i < 3; ++i) {
        WorldEnv.eye[i] = RecI32(rec, VWST_EYE + 4 * size_t(i));
        // Angles are 16.16 fixed point, so 5898240 is 90 degrees, and they come in the order yaw,
        // pitch, roll. The eye position beside them is in whole units and is not scaled.
        WorldEnv.eye_angles[i] = float(RecI32(rec, VWST_ANGLES + 4 * size_t(i))) / 65536.0f;
    }
    WorldEnv.zoom = float(RecI32(rec, VWST_ZOOM)) / 65536.0f;
    MainEyepoint.x = float(WorldEnv.eye[0]);
    MainEyepoint.y = float(WorldEnv.eye[1]);
    MainEyepoint.z = float(WorldEnv.eye[2]);
    MainEyepoint.yaw = WorldEnv.eye_angles[0];
    MainEyepoint.pitch = WorldEnv.eye_angles[1];
    MainEyepoint.roll = WorldEnv.eye_angles[2];
    MainEyepoint.zoom = WorldEnv.zoom;
}
// The objects of a unit's body belong to the unit as its part models do: parts (kind 0x100,
// tagged with its index) with a bounding sphere only (type 6), so that its own moves, shots and
// ground queries pass them.
void MarkUnitBody(Segment* s, int32_t index) {
    if (!s) return;
    if (PolyObject* o = GetSegmentObject(s)) {
        SetPolyObjectKind(o, uint32_t(o->kind) | 0x100);
        SetObjectTag(o, uint16_t(index));
        // Objects that take no part in collisions stay that way; the others are reduced to the
        // sphere.
        if (o->collision_type != kNoCollision) SetObjectCollisionType(o, 6);
    }
    // The walk goes down through children and across their siblings. Siblings of the segment first
    // passed in are not visited, so a neighbour in the scene is not claimed by the unit.
    for (Segment* c = GetSegmentChild(s); c; c = GetSegmentSibling(c)) MarkUnitBody(c, index);
}

// The player's own vehicle carries kind 0x90 on its body and on every mesh its part rows load:
// the render start-up finds it by that kind, and the alternate views pass over its tree, so
// that the cockpit's cameras do not see the pilot's own dedu. A kind the chassis gives stays.
void MarkOwnVehicleTree(Segment* s) {
    if (!s) return;
    if (PolyObject* o = GetSegmentObject(s))
        if ((o->kind & 0xF0) == 0) SetPolyObjectKind(o, uint32_t(o->kind) | kOwnVehicleKind);
    for (Segment* c = GetSegmentChild(s); c; c = GetSegmentSibling(c)) MarkOwnVehicleTree(c);
}
// MarkUnitBody has already put 0x100 on these objects. That bit lies outside the 0xF0 mask tested
// by the tree walk, so it does not keep the own-vehicle kind from being added.
void MarkOwnVehicle(Segment* body, int32_t index) {
    MarkOwnVehicleTree(body);
    SetPartRowsKind(index, kOwnVehicleKind);
}

// GP: the unit whose body is the object of the key.
bool DoGamepiece(const uint8_t* rec) {
    if (NumGamepieces >= kMaxGamepieces) return false;
    int32_t key = Key(rec, GP_BODY_KEY);
    int32_t cls = RecS16(rec, GP_CLASS);
    // Class 0 has no operations; no unit may have it.
    if (cls < 1 || cls > 8) {
        ReportWarningCode(48, "class %d", cls);
        return true;
    }
    PolyObject* object = FindGeometryObject(key);
    if (!object) {
        // With no current unit, the eye, fire point and cockpit records that follow are skipped
        // instead of changing the unit created before.
        g_current_gp = -1;
        return true;
    }
    Segment* segment = GetObjectSegment(object);
    if (!segment) {
        g_current_gp = -1;
        return true;
    }
    const GamepieceClass* row = &ClassFunctions[0];
    bool found = false;
    // Nine rows include the closing zero row, which cannot match because cls is at least 1 here.
    for (int i = 0; i < 9; ++i)
        if (ClassFunctions[i].class_number == uint32_t(cls)) {
            row = &ClassFunctions[i];
            found = true;
            break;
        }
    if (!found) ReportWarningCode(48, "class %d", cls);
    int32_t n = NumGamepieces;
    CreateGamepiece(n, row->create);
    // Read straight from the table: NumGamepieces has not been raised yet, so GetGamepiece would
    // still return null for this index.
    Gamepiece* gp = GamepieceTable[n];
    if (!gp) ReportFatal(13, nullptr);
    if (!gp || !gp->class_data) {
        ReportFatal(14, nullptr);
        return true;
    }
    gp->class_number = cls;
    gp->reset = row->reset;
    gp->move = row->move;
    gp->think = row->think;
    gp->remove = row->remove;
    gp->detail_levels = g_detail_index;
    gp->detail_level = -1;
    // Commands and HUD drawing are given to the player's unit alone. not_player is cleared already
    // here because the cockpit records later in the same chassis file test it, before the GPS
    // handler stores its own value.
    if (n == UserGpIdx) {
        gp->not_player = 0;
        gp->commands = row->commands;
        gp->hud = row->hud;
    } else {
        gp->commands = nullptr;
        gp->hud = nullptr;
    }
    gp->index = n;
    // From here on GetGamepiece finds the unit. The calls below that work by index or through the
    // current unit depend on this order.
    NumGamepieces = n + 1;
    gp->root_segment = segment;
    gp->eye_segment = segment;
    MarkUnitBody(segment, n);
    // The unit starts where its body already stands in the scene; the GP record's handler reads no
    // position of its own.
    GetSegmentWorldPosition(segment, &gp->x, &gp->y, &gp->z);
    g_current_gp = n;
    // The keyframe tracks that follow (its walk animation) share the unit's state block.
    SetCurrentAnimState(UnitAnimState(n));
    AssignPartOwner(gp);
    if (n == UserGpIdx) MarkOwnVehicle(segment, n);
    BuildVehicleSegments(gp);
    return true;
}

// GPS: one unit of a star, created by its chassis file.
int DoGamepieceSpec(const uint8_t* rec, const FileContext& ctx) {
    char chassis[9], config[9];
    RecText(rec, GPS_CHASSIS, GPS_FILE_NAME_WIDTH, chassis);
    RecText(rec, GPS_CONFIG, GPS_FILE_NAME_WIDTH, config);
    int32_t star = RecU8(rec, GPS_STAR);
    if (star > 15) star = 0;
    bool player = RecU8(rec, GPS_CONTROL) == 0;
    // Done before the chassis file is read, because that file's HUDF record needs the pending
    // mark.
    if (player) {
        WorldPlayerStar = star;
        g_hud_pending = 1;
    }
    uint16_t kinds = RecU16(rec, GPS_KINDS);
    // The chassis file must create the unit itself: an earlier unit is never rewritten.
    g_current_gp = -1;
    if (!ReadGamepieceSpec(rec, InterpretWorldScript)) return 0;
    Gamepiece* gp = CurrentGamepiece();
    // The chassis file ran but left no current unit, for example because its body object was
    // missing.
    if (!gp) {
        ReportFatal(67, "%s", chassis);
        return 0;
    }
    int32_t n = gp->index;
    for (int i = 0; i < kSkillValues; ++i) gp->skills[i] = RecU16(rec, GPS_SKILLS + 2 * size_t(i));
    if (OptionBytes && OptionBytes[5] == 0) gp->skills[6] = 0;
    gp->not_player = RecU8(rec, GPS_CONTROL);
    gp->unit_word = RecU16(rec, GPS_UNIT_WORD);
    // The unit word's marks (0x400 from the shell) make the unit shown and targetable.
    gp->flags = uint16_t(gp->flags | (gp->unit_word & GPF_MARKED));
    gp->objective_kinds = kinds;
    RecText(rec, GPS_UNIT_NAME, kUnitNameSize, gp->unit_name);
    RecText(rec, GPS_PILOT, kUnitNameSize, gp->pilot_name);
    // The upper part of a target number tells what it refers to: 0x100 a nav point, 0x200 a
    // gamepiece, 0x400 a gamething. Gamepiece 3 is 0x203.
    if (ctx.activation) AddObjtvTarget(ctx.activation_name, kinds, 0x200 + (n & 0xFF));
    // The star first: the dedu loader scales the armour by the unit's side.
    gp->star = star;
    // Artillery and remote units have another kind of block in class_data, so the length is
    // compared before the block is treated as a vehicle and given a dedu.
    if (VehicleState* vs = static_cast<VehicleState*>(gp->class_data);
        vs && gp->class_data_length == VehicleStateSize()) {
        if (!LoadMek(vs, chassis, RecS16(rec, GPS_CONFIG_NUMBER), config)) {
            ReportFatal(67, "%s", config);
            return 0;
        }
    }
    Star& s = Stars[star];
    // Class 2 or 8 in the player's star takes the air-strike slot, once per star. WorldPlayerStar
    // comes from the player's own GPS record, so a unit read before that record is compared with
    // the earlier value.
    if ((gp->class_number == 2 || gp->class_number == 8) && star == WorldPlayerStar && !s.has_air_strike) {
        SetFormationSlot(n, kAirStrikeSlot);
        // The air-strike unit is not added to member_count; the slot choice below makes up for it
        // by stepping over its place.
        s.members[kAirStrikeSlot] = n;
        s.has_air_strike = 1;
    } else {
        // The air-strike unit keeps slot 4; a ninth member has no slot and stays out.
        int32_t slot = s.member_count;
        // With the air strike in slot 4, a member_count of 3 still gives slot 3, while 4 gives
        // slot 5.
        if (s.has_air_strike && slot >= kAirStrikeSlot) ++slot;
        if (slot >= kStarMembers) {
            ReportWarningCode(8, "gpspec: star %d is full, %s left out", star, gp->unit_name);
        } else {
            SetFormationSlot(n, slot);
            s.members[slot] = n;
            s.member_count++;
        }
    }
    if (RecU8(rec, GPS_LEADER) == 1) SetStarLeader(star, n);
    return 1;
}

// Links a table entry to a static instance, and optionally to a second instance that replaces it.
// The entry is taken first, so a full table ends the record before anything else is touched.
void DoGamething(const uint8_t* rec, const FileContext& ctx) {
    int32_t id = AllocGamethingId();
    if (id < 0) return;
    Gamething& t = GamethingTable[id];
    t.flags = int16_t(RecU16(rec, GT_FLAGS));
    t.hit_value = RecS16(rec, GT_HIT_VALUE);
    t.affiliation = ctx.affiliation;
    RecText(rec, GT_NAME, kUnitNameSize, t.name);
    RecText(rec, GT_SECOND_NAME, kUnitNameSize, t.second_name);
    int32_t inst = -1, repl = -1;
    // Tested on the raw word: -1 means the gamething has no object. A replacement is looked at
    // just when there is a main object.
    if (RecS16(rec, GT_KEY) != -1) {
        int32_t k = Key(rec, GT_KEY);
        inst = FindStaticInstance(k);
        // A key without an instance gets one assigned here, so the gamething can be linked whether
        // or not a lookup already finds its object.
        if (inst < 0) inst = AssignStaticInstance(k);
        if (RecS16(rec, GT_REPLACEMENT) != -1) {
            int32_t r = Key(rec, GT_REPLACEMENT);
            repl = FindStaticInstance(r);
            if (repl < 0) repl = AssignStaticInstance(r);
        }
    }
    if (inst >= 0) LinkStaticInstallation(inst, repl, id);
    t.object = inst;
    if (ctx.activation)
        AddObjtvTarget(ctx.activation_name, ExpandObjtvKinds(RecU16(rec, GT_KINDS)), 0x400 + (id & 0xFF));
}

// Returns the next free slot without taking it. AddNavPoint takes it by raising the count, so a
// handler that gives up in between leaves the slot free for the next record.
NavPoint* NextNavPoint() {
    return NumNavPoints < kMaxNavPoints ? &NavPoints[NumNavPoints] : nullptr;
}

void AddNavPoint(uint32_t kinds, const FileContext& ctx) {
    // The number is made before the count goes up, so the first nav point is 0x100 and matches
    // index 0 in the table.
    int32_t id = 0x100 + NumNavPoints;
    ++NumNavPoints;
    if (ctx.activation) AddObjtvTarget(ctx.activation_name, ExpandObjtvKinds(kinds), id);
}

void DoNavPoint(const uint8_t* rec, const FileContext& ctx) {
    NavPoint* nav = NextNavPoint();
    if (!nav) return;
    float x = float(RecI32(rec, NAVP_POSITION)), y = float(RecI32(rec, NAVP_POSITION + 4)),
          z = float(RecI32(rec, NAVP_POSITION + 8));
    // The position is moved by the transform of the static group in force, so nav points inside a
    // moved block follow it.
    TransformByStaticGroup(&x, &y, &z);
    // Clears what an earlier use may have left in the slot; this has to come before the fields are
    // filled.
    std::memset(nav, 0, sizeof *nav);
    nav->x = x;
    nav->y = y;
    nav->z = z;
    nav->active = RecS16(rec, NAVP_ACTIVE);
    nav->status = RecU16(rec, NAVP_STATUS);
    nav->owner = RecS16(rec, NAVP_OWNER);
    nav->star = RecS16(rec, NAVP_STAR);
    nav->heading = float(RecI32(rec, NAVP_HEADING)) / 65536.0f;
    // A radius of 5 in the record becomes 500.
    nav->radius = float(RecU16(rec, NAVP_RADIUS)) * 100.0f;
    nav->segment = nullptr;
    RecText(rec, NAVP_NAME, kNavNameSize, nav->name);
    AddNavPoint(RecU16(rec, NAVP_KINDS), ctx);
}

void DoNavObject(const uint8_t* rec, const FileContext& ctx) {
    NavPoint* nav = NextNavPoint();
    if (!nav) return;
    int32_t key = Key(rec, NAVO_KEY);
    bool worked = false;
    // A static instance is tried first and its position copied, since it is known now. If there is
    // none, the key is looked up among the geometry objects, and the nav point keeps a pointer to
    // the segment along with its heading.
    int32_t inst = FindStaticInstance(key);
    float pos[3];
    if (inst >= 0 && GetStaticPosition(inst, pos)) {
        std::memset(nav, 0, sizeof *nav);
        nav->x = pos[0];
        nav->y = pos[1];
        nav->z = pos[2];
        worked = true;
    } else if (Segment* seg = KeySegment(key)) {
        std::memset(nav, 0, sizeof *nav);
        float angles[3];
        GetSegmentWorldAngles(seg, &angles[0], &angles[1], &angles[2]);
        nav->segment = seg;
        nav->heading = angles[1];
        worked = true;
    }
    // Nothing was found under the key: the slot has not been written and stays free.
    if (!worked) return;
    nav->radius = float(RecS16(rec, NAVO_RADIUS));
    nav->active = 1;
    nav->status = 0;
    nav->owner = 0;
    AddNavPoint(RecU16(rec, NAVO_KINDS), ctx);
}

void DoTask(const uint8_t* rec) {
    int32_t kind = RecS16(rec, TSK_KIND);
    int32_t period = RecI32(rec, TSK_PERIOD);
    // The kind indexes TaskHandlers below, so it is checked before use.
    if (kind < 0 || kind >= kTaskKinds) {
        ReportWarningCode(51, "task kind %d", kind);
        return;
    }
    char text[kTaskTextMax + 1];
    RecText(rec, TSK_TEXT, kTaskTextMax, text);
    int32_t inst = -1;
    // Text before a semicolon may name an object: "120;..." attaches the task to the static
    // instance with key 120. Without a semicolon, a readable number or a matching instance, the
    // task goes on the mission's own callback list.
    if (const char* semi = std::strchr(text, ';')) {
        char digits[8] = {};
        // At most seven characters are copied, so the zero-filled buffer keeps its terminator;
        // sscanf then reads no more than six of them.
        size_t n = size_t(semi - text) < sizeof digits - 1 ? size_t(semi - text) : sizeof digits - 1;
        std::memcpy(digits, text, n);
        int key = 0;
        if (std::sscanf(digits, "%6d", &key) == 1) inst = FindStaticInstance(MangleObjectId(key));
    }
    // The handler keeps the whole text; it lives on the sim heap for the mission.
    size_t len = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(heap_alloc(len));
    if (!copy) return;
    std::memcpy(copy, text, len);
    TimedCallback* node =
        inst >= 0 ? AddStaticCallback(inst, TaskHandlers[kind], period, intptr_t(copy))
                  : AddTimedCallback(&MissionCallbacks, TaskHandlers[kind], period, intptr_t(copy));
    if (node) ++WorldEnv.tasks;
}

void DoPosRot(const uint8_t* rec, bool position) {
    Segment* seg = KeySegment(Key(rec, POSROT_KEY));
    if (!seg) return;
    float x = float(RecI32(rec, POSROT_XYZ)), y = float(RecI32(rec, POSROT_XYZ + 4)),
          z = float(RecI32(rec, POSROT_XYZ + 8));
    if (position)
        SetSegmentPosition(seg, x, y, z);
    else
        SetSegmentAngles(seg, x, y, z, 0);
    UpdateSegment(seg);
}

// Runs a file named by number or name and passes its result back, so a failure inside it reaches
// the outer file. When the open was refused, 0 is returned without this error message.
int DoNestedFile(const uint8_t* rec, int warning) {
    WorldFileKey key{};
    key.number = RecS16(rec, NAMED_NUMBER);
    RecText(rec, NAMED_NAME, NAMED_NAME_WIDTH, key.name);
    WorldFileHandle handle;
    if (!LoadWorldFile(&key, &handle)) {
        if (!LastWorldOpenRefused()) ReportError(warning, "%s ID %d", key.name, key.number);
        return 0;
    }
    int r = InterpretWorldScript(&handle);
    CloseWorldFile(&handle);
    return r;
}

void DoProjectile(const uint8_t* rec) {
    // The projectile records belong to the units code; the slot counter moves on in every case.
    if (g_projectile_slot < kMaxProjectileSlots) {
        if (Segment* seg = KeySegment(Key(rec, BTHG_KEY))) {
            FreezeSegmentTree(seg);
            HideSegmentTree(seg);
            SetSegmentTreeKind(seg, 0x400);
            SetProjectileObject(g_projectile_slot, RecS16(rec, BTHG_KIND), seg);
        }
    }
    ++g_projectile_slot;
}

void DoEffect(const uint8_t* rec) {
    // The effect records belong to the units code; the slot counter moves on in every case.
    if (g_effect_slot < kMaxEffectSlots) {
        Segment* seg = nullptr;
        // Unlike a projectile, an effect may have no object: it is still registered below, with a
        // null segment and -1 for its picture.
        if (RecS16(rec, XPLO_KEY) != -1) seg = KeySegment(Key(rec, XPLO_KEY));
        if (seg) {
            FreezeSegmentTree(seg);
            HideSegmentTree(seg);
            // Kind 0x20 is given just when none of the bits in 0xF0 is set, so a kind chosen
            // elsewhere stays.
            if (seg->object && (seg->object->kind & 0xF0) == 0) SetSegmentTreeKind(seg, 0x20);
            // The effect's picture plays once when the effect goes off.
            if (RecS16(rec, XPLO_ANIM) > 0) SetAnimMode(RecS16(rec, XPLO_ANIM), kAnimOnce);
        }
        SetEffectObject(g_effect_slot, RecS16(rec, XPLO_KIND), seg, seg ? RecS16(rec, XPLO_ANIM) : -1);
    }
    ++g_effect_slot;
}

// An unknown tag has a negative index, which must be caught before the table is read.
bool AllowedTag(int index) {
    return index >= 0 && WorldTags[index].acted_on;
}
}  // namespace

// Returns the world state to its defaults before a mission. LoadWorld resets the thing list, the
// mesh offset and the id offset itself, but not the current unit, the slot counters or the
// environment, so those rely on this call.
void ResetWorldState() {
    std::memset(&WorldEnv, 0, sizeof WorldEnv);
    // These defaults are not zero, so they have to be set after the memset. They hold for worlds
    // without a planet or music record.
    WorldEnv.gravity = 0.0296f;
    WorldEnv.day_length = 1;
    WorldEnv.music = -1;
    WorldEnv.day_phase = -1;
    WorldEnv.ejection_allowed = WorldEnv.effect_flag = WorldEnv.sky_dome = WorldEnv.ground = 1;
    for (int g = 0; g < 8; ++g) CamouflageTable[g] = uint8_t(g);
    g_current_gp = -1;
    g_hud_pending = 0;
    g_key_counter = 0;
    g_in_rep = 0;
    g_detail_index = 0;
    for (int32_t& t : g_things) t = -1;
    g_thing_count = g_thing_cursor = 0;
    g_projectile_slot = g_effect_slot = 0;
    std::memset(g_anim2d_values, 0, sizeof g_anim2d_values);
    g_anim2d_count = 0;
    // The calls from here on clear the state kept by the other modules, which world records fill.
    ResetBwdState();
    ResetChunkState();
    ResetNotedBwdFiles();
    ResetStarState();
    ResetAnimFiles();
    ResetAnimators();
    ResetObjectiveState();
    ResetStaticMapState();
    ResetSceneState();
    ResetSegmentState();
    ResetWtbState();
    ResetGamepieceState();
}

// Some kinds go together: if one bit of a set is present, the whole set is. 0x010 becomes 0x730
// and 0x002 becomes 0x003, while bits outside both sets pass unchanged.
uint32_t ExpandObjtvKinds(uint32_t word) {
    if (word & 0x730) word |= 0x730;
    if (word & 3) word |= 3;
    return word;
}

// Numbers are handed out in rising order and are not given back during a load. With 254 slots a
// number fits in the low byte of an objective target.
int32_t AllocGamethingId() {
    if (NumGamethings >= kGamethingSlots) {
        ReportWarningCode(47, "Too many gamethings");
        return -1;
    }
    return NumGamethings++;
}

int32_t CurrentGamepieceIndex() {
    return g_current_gp;
}

// Each call uses up one entry, and the cursor goes back to the start at a world load or reset, not
// in between. Callers must therefore ask in the order of the THNG records; null means the list is
// used up.
Segment* NextThingObject() {
    if (g_thing_cursor >= g_thing_count) return nullptr;
    return GetPartSegment(g_things[g_thing_cursor++]);
}

// One record can end in three places: a static object inside a block, a part model row inside a
// rep section, or otherwise a geometry object built at once. The block is tested first. Meshes
// that come from a file instead of a resource take the third way, whatever the section.
void PlaceWorldObject(const uint8_t* rec, int32_t, int32_t arg, int in_block, int in_rep, int32_t detail) {
    int32_t mesh = RecS16(rec, OBJ_MESH);
    char name[kWorldKeyNameSize + 1];
    RecText(rec, OBJ_NAME, OBJ_NAME_WIDTH, name);
    // If the name is not found either, the number stays negative and the mesh is read from a file
    // further down.
    if (mesh == -1) mesh = ResourceNumberByName(2, name);
    int32_t collision = RecS16(rec, OBJ_COLLISION);
    // Values outside 0 to 7 fall back to collision type 4.
    if (collision < 0 || collision > 7) collision = 4;
    int32_t transform[9];
    for (int i = 0; i < 9; ++i) transform[i] = RecI32(rec, OBJ_SCALE + 4 * size_t(i));
    float scale[3], angles[3], pos[3];
    for (int i = 0; i < 3; ++i) {
        // A zero scale would flatten the mesh, so it counts as 1. Static objects are handed the
        // raw transform instead and do not get this replacement.
        scale[i] = transform[i] ? float(transform[i]) : 1.0f;
        angles[i] = float(transform[3 + i]) / 65536.0f;
        pos[i] = float(transform[6 + i]);
    }
    int32_t mesh_flags = RecS16(rec, OBJ_MESH_FLAGS);
    uint32_t kind = uint32_t(RecI32(rec, OBJ_KIND));
    int32_t key = Key(rec, OBJ_KEY);
    int32_t parent_raw = RecS16(rec, OBJ_PARENT);

    const uint8_t* data = nullptr;
    int32_t size = 0;
    bool cached = false;
    if (mesh >= 0) {
        data = static_cast<const uint8_t*>(GetResource(mesh, "POLY", &size));
        if (!data) {
            ReportWarningCode(56, "%s ID %d", name, mesh);
            return;
        }
        cached = true;
        if (in_block) {
            int32_t parent = parent_raw;
            // -1 and -2 are markers and pass through as they are; other values are keys and must
            // be turned into an instance. An unknown parent is reported, and the object is still
            // created, without a parent.
            if (parent != -2 && parent != -1) {
                parent = FindStaticInstance(MangleObjectId(parent_raw));
                if (parent < 0) {
                    ReportWarningCode(45, "%s", name);
                    parent = -1;
                }
            }
            CreateStaticObject(key, mesh, transform, CurrentStaticGroup(), parent, arg, mesh_flags, collision,
                               kind);
            ReleaseResource(mesh, "POLY");
            return;
        }
        if (in_rep) {
            int32_t parent_row = PartMapFind(MangleObjectId(parent_raw));
            // Further levels of a rep section name the parts of its first level by key.
            int32_t row = detail > 0 ? PartMapFind(key) : -1;
            // At level 0 the new row is filed under the object's key. If key 12 got row 7, the
            // level 1 mesh with key 12 finds row 7 and is added to that part with detail 1.
            row = AddPartModel(mesh, pos[0], pos[1], pos[2], parent_row, detail, row, kind, mesh_flags);
            if (row >= 0 && detail == 0) PartMapAdd(key, row);
            ReleaseResource(mesh, "POLY");
            return;
        }
    } else {
        char file[kWorldKeyNameSize + 5];
        // A name of up to eight characters is taken as bare, so "abc" becomes "abc.wtb"; a longer
        // one is taken to have its extension already.
        std::snprintf(file, sizeof file, "%s%s", name, std::strlen(name) <= 8 ? ".wtb" : "");
        uint8_t* block = nullptr;
        FILE* f = OpenDataFile(MakeSavePath(file), &size, &block, nullptr);
        if (!f) {
            ReportWarningCode(54, "%s", file);
            return;
        }
        // The contents are already in the block, so the file can be closed. The block belongs to
        // this function and is freed at its end.
        std::fclose(f);
        data = block;
    }
    // Scale and flags reach the loader through these setters and not as arguments, so they must be
    // set before LoadWtbObjects runs.
    SetWtbScale(scale[0], scale[1], scale[2]);
    SetWtbObjectFlags(uint32_t(mesh_flags));
    int32_t offset = 0;
    PolyObject* object = LoadWtbObjects(data, &offset, size, nullptr);
    if (object) {
        SetPolyObjectKind(object, kind & 0xFFFF);
        SetObjectCollisionType(object, collision);
        // From here on other records can find the object by its key, for example to move it or
        // make it a unit's body.
        AddGeometryKey(key, object);
        if (parent_raw == -2) {
            // No segment: the mesh is moved into place once.
            Matrix34 place;
            MatrixFromAngles(&place, angles[0], angles[1], angles[2], pos[0], pos[1], pos[2]);
            TransformPolyObject(object, &place);
            AddSectorObject(object);
        } else {
            Segment* parent = parent_raw == -1 ? nullptr : KeySegment(MangleObjectId(parent_raw));
            if (Segment* seg = CreateSegment(parent, 10)) {
                // Segment and object point at each other: GP records go from the object to its
                // segment, and the body walks go from the segment to its object.
                SetSegmentObject(seg, object);
                SetObjectSegment(object, seg);
                SetSegmentAngles(seg, angles[0], angles[1], angles[2], 0);
                SetSegmentPosition(seg, pos[0], pos[1], pos[2]);
                UpdateSegment(seg);
                AddSectorObject(object);
            }
        }
    }
    if (cached)
        DiscardResource(mesh, "POLY");
    else
        heap_free(const_cast<uint8_t*>(data));
}

// Reads one file to its end and returns 1, or 0 once a step has failed. Results are combined with
// &=, so a failure sticks while the remaining records are still read. It is re-entered for nested
// files, each with its own FileContext.
int InterpretWorldScript(WorldFileHandle* handle) {
    int result = 1;
    FileContext ctx{};
    std::snprintf(ctx.activation_name, sizeof ctx.activation_name, "%s", handle->name);
    ctx.activation = ActivateObjtv(ctx.activation_name);
    ctx.affiliation = -1;
    for (const uint8_t* rec = NextWorldRecord(handle); rec; rec = NextWorldRecord(handle)) {
        // Loading can take long, so the network is served at each record.
        ServiceNetwork(1);
        uint32_t tag = RecordTag(rec);
        int index = WorldTagIndex(tag);
        if (!AllowedTag(index)) {
            ReportWarningCode(8, "%s", WorldTagName(tag));
            continue;
        }
        if (RecordLength(rec) < WorldTags[index].min_length) {
            ReportWarningCode(8, "%s: %u bytes, too short", WorldTags[index].long_name, RecordLength(rec));
            // A GP record that is too short creates no unit, so the records after it must not
            // reach the previous one.
            if (index == WT_GP) g_current_gp = -1;
            continue;
        }
        // Fetched again for each record, because GP, GPS and nested files can change or clear the
        // current unit.
        Gamepiece* cur = CurrentGamepiece();
        switch (index) {
            case WT_PLNT:
                DoPlanet(rec);
                break;
            case WT_CLIM:
                WorldEnv.hearing_range = RecS16(rec, CLIM_HEARING_RANGE);
                break;
            case WT_HTXT:
                RecText(rec, HTXT_TEXT, kHiddenTextSize - 1, HiddenText);
                break;
            case WT_VIEW:
                WorldEnv.near_plane = RecI32(rec, VIEW_NEAR);
                WorldEnv.far_plane = RecI32(rec, VIEW_FAR);
                MainEyepoint.near_dist = float(WorldEnv.near_plane);
                MainEyepoint.far_dist = float(WorldEnv.far_plane);
                break;
            case WT_MUSI:
                WorldEnv.music = NumberOrName(rec, 15);
                break;
            case WT_ASND:
                if (cur && cur->not_player == 0) cur->anim_sound = NumberOrName(rec, 10);
                break;
            case WT_AFFL:
                ctx.affiliation = RecI32(rec, AFFL_GROUP);
                break;
            case WT_ELSB:
                ElseStaticBlock();
                break;
            case WT_INIT:
                // Here a zero from the options is a valid phase, so the presence of the option
                // bytes is tested and not the word itself.
                WorldEnv.day_phase =
                    (NetGame && OptionBytes) ? int32_t(OptionWord(11)) : RecI32(rec, INIT_DAY_PHASE);
                WorldEnv.day_number = RecS16(rec, INIT_DAY_NUMBER);
                break;
            case WT_PALG:
                for (int i = 0; i < kPalgSlots; ++i)
                    SetPaletteSlot(RecS16(rec, PALG_NUMBERS + 2 * size_t(i)), i);
                break;
            case WT_LITE:
                DoLight(rec);
                break;
            case WT_GNDM:
                ReadMapRecord(rec, &WorldEnv.ground_colour, nullptr, nullptr, 0);
                break;
            case WT_SKYM:
                ReadMapRecord(rec, &WorldEnv.sky_colour, nullptr, nullptr, 0);
                break;
            case WT_HRZM:
                ReadMapRecord(rec, &WorldEnv.horizon_colour, &WorldEnv.horizon_second, nullptr, 0);
                break;
            case WT_VWSP:
                DoWindows(rec);
                break;
            case WT_VWST:
                DoStart(rec);
                break;
            case WT_STBL:
                result &= ReadScenarioTable(rec);
                break;
            case WT_STAR:
                ReadStarTable(rec);
                break;
            case WT_PTBL:
                ReadPathTable(rec);
                break;
            case WT_FTBL:
                ReadFormationTable(rec);
                break;
            case WT_GRP:
                ReadGroupNames(rec);
                break;
            case WT_MTBL:
                ReadMissionTable(rec);
                // After the mission table, the targets this file adds are filed under "$" instead
                // of the file's name.
                std::snprintf(ctx.activation_name, sizeof ctx.activation_name, "$");
                ctx.activation = ActivateObjtv("$");
                break;
            case WT_BMPJ: {
                int32_t picture = NumberOrName(rec, 9);
                if (picture < 0) {
                    ReportWarningCode(40, "3dbitmap_prj");
                } else {
                    ++WorldEnv.pictures;
                    DefineAnimFrame(picture, -1);
                }
                break;
            }
            case WT_BMID:
                BindAnimInstance(RecS16(rec, BMID_ANIM), -1);
                break;
            case WT_BSEC:
                SetAnimFrameTicks(RecS16(rec, BSEC_INSTANCE), RecS16(rec, BSEC_TICKS));
                SetAnimMode(RecS16(rec, BSEC_INSTANCE), kAnimLooping);
                break;
            case WT_BMEN:
                SetAnimMode(RecS16(rec, BMEN_INSTANCE), RecS16(rec, BMEN_MODE));
                break;
            case WT_FPRJ:
                if (RecS16(rec, FPRJ_ID) != -1)
                    RegisterFrameProject(RecS16(rec, FPRJ_ID),
                                         RecS16(rec, FPRJ_FIRST) == -1 ? 1 : RecS16(rec, FPRJ_FIRST),
                                         RecS16(rec, FPRJ_SECOND) == -1 ? 0 : RecS16(rec, FPRJ_SECOND));
                break;
            case WT_PLGO:
                SetWtbOffset(float(RecI32(rec, PLGO_OFFSET)) / 65536.0f,
                             float(RecI32(rec, PLGO_OFFSET + 4)) / 65536.0f,
                             float(RecI32(rec, PLGO_OFFSET + 8)) / 65536.0f);
                break;
            case WT_BLKX: {
                int32_t v[9];
                for (int i = 0; i < 9; ++i) v[i] = RecI32(rec, BLKX_TRANSFORM + 4 * size_t(i));
                SetStaticGroupTransform(v);
                break;
            }
            case WT_BLK:
                BeginStaticBlock(rec);
                break;
            case WT_ENDB:
                EndStaticBlock();
                break;
            case WT_REPR:
                // The first REPR starts level 0 with an empty part map; each further one is the
                // next level and keeps the map, because its meshes find their parts there by key.
                if (!g_in_rep) {
                    g_in_rep = 1;
                    g_detail_index = 0;
                    ClearPartMap();
                } else {
                    ++g_detail_index;
                }
                break;
            case WT_ENDR:
                // The level index is left standing, so a GP record after the section can still
                // store it.
                g_in_rep = 0;
                break;
            case WT_OBJ:
                PlaceWorldObject(rec, 0, 0, InStaticBlock(), g_in_rep, g_detail_index);
                break;
            case WT_ANIM:
                if (RegisterAnimFile(rec + ANIM_DATA, int32_t(RecordLength(rec) - ANIM_DATA)) == 0)
                    ReportFatal(79, nullptr);
                break;
            case WT_SCRG: {
                int32_t key = Key(rec, KEYREC_KEY);
                PolyObject* o = FindGeometryObject(key);
                // The key may belong to a static object that is not loaded yet. It is loaded now,
                // since the ground tile needs the object's segment.
                if (!o) {
                    int32_t inst = FindStaticInstance(key);
                    if (LoadStaticObject(inst, CurrentStaticGroup())) o = GetStaticPolyObject(inst);
                }
                if (o && GetObjectSegment(o)) {
                    ++WorldEnv.ground_tiles;
                    InitGroundTile(GetObjectSegment(o));
                } else
                    ReportWarningCode(46, "scrounge");
                break;
            }
            case WT_THNG:
                if (g_thing_count < kMaxThingList) {
                    // A key without a part is reported and takes no entry, so the things after it
                    // move up one place in the list.
                    int32_t row = PartMapFind(Key(rec, KEYREC_KEY));
                    if (row < 0)
                        ReportWarningCode(47, "thing");
                    else
                        g_things[g_thing_count++] = row;
                }
                break;
            case WT_GP:
                if (!DoGamepiece(rec)) return result;  // 60 units: the rest of this file is not read
                break;
            case WT_CPTF:
                if (cur && cur->not_player == 0) {
                    ResourceRef ref = RecordRef(rec);
                    ReadCpitChunk(&ref, CockpitWindows.first, CockpitWindows.second, CockpitWindows.pair);
                }
                break;
            case WT_PITF:
            case WT_VPTF:
                if (cur && cur->not_player == 0) result &= DoNestedFile(rec, index == WT_PITF ? 49 : 50);
                break;
            case WT_HUDF:
                // The pending mark is tested instead of not_player and is cleared after the chunk
                // is read.
                if (cur && g_hud_pending) {
                    ResourceRef ref = RecordRef(rec);
                    ReadHudChunk(&ref);
                    g_hud_pending = 0;
                }
                break;
            case WT_MGDF:
                if (cur) {
                    auto* vs = static_cast<VehicleState*>(cur->class_data);
                    if (vs && cur->class_data_length == VehicleStateSize()) {
                        ResourceRef ref = RecordRef(rec);
                        float* out[kMgeoWords];
                        // The reader gets the addresses of the vehicle's own values and fills them
                        // in place.
                        for (int i = 0; i < kMgeoWords; ++i) out[i] = &vs->mgeo[i];
                        if (ReadMgeoChunk(&ref, out)) vs->mgeo_first_copy = vs->mgeo[0];
                    }
                }
                break;
            case WT_EYEO:
                // The eye starts at the body's root segment and is replaced just when the named
                // part has a segment.
                if (cur)
                    if (Segment* seg = GetPartSegment(PartMapFind(Key(rec, KEYREC_KEY))))
                        cur->eye_segment = seg;
                break;
            case WT_POFO:
                if (cur) {
                    // The index comes from the file, so it is checked against the number of fire
                    // points before the write below.
                    int32_t i = RecS16(rec, POFO_INDEX);
                    auto* vs = static_cast<VehicleState*>(cur->class_data);
                    if (vs && cur->class_data_length == VehicleStateSize() && i >= 0 && i < kFirePoints)
                        vs->fire_points[i] = GetPartSegment(PartMapFind(Key(rec, POFO_KEY)));
                }
                break;
            case WT_GT:
                DoGamething(rec, ctx);
                break;
            case WT_OBJL:
                if (RecS16(rec, OBJL_VALUE) != -1) {
                    int32_t row = PartMapFind(Key(rec, OBJL_KEY));
                    if (row >= 0) SetPartModelWord(row, RecS16(rec, OBJL_VALUE));
                }
                break;
            case WT_BTHG:
                DoProjectile(rec);
                break;
            case WT_XPLO:
                DoEffect(rec);
                break;
            case WT_NAVP:
                DoNavPoint(rec, ctx);
                break;
            case WT_NAVO:
                DoNavObject(rec, ctx);
                break;
            case WT_LITO: {
                int32_t inst = FindStaticInstance(Key(rec, KEYREC_KEY));
                if (inst >= 0) SetSceneLightObject(inst);
                break;
            }
            case WT_TSK:
                DoTask(rec);
                break;
            case WT_POS:
                DoPosRot(rec, true);
                break;
            case WT_ROT:
                DoPosRot(rec, false);
                break;
            case WT_INCL:
                // The included file runs to its end before the next record here is read, and what
                // it leaves as current unit or rep state carries on into this file.
                result &= IncludeWorldFile(rec, InterpretWorldScript);
                break;
            case WT_GPS:
                result &= DoGamepieceSpec(rec, ctx);
                break;
            case WT_MOFF:
                SetObjectIdOffset(0);
                break;
            case WT_MON:
                // A new offset for each MON section keeps raw keys that are reused in different
                // sections apart.
                g_key_counter += 0x10000;
                SetObjectIdOffset(g_key_counter);
                break;
            case WT_ANM2:
                // The registered SHP number must outlive the file's data: it is kept here.
                if (g_anim2d_count < 7) {
                    // Written before registration because its address is passed on. The count goes
                    // up on success alone, so a refused value is overwritten by the next record.
                    g_anim2d_values[g_anim2d_count] = RecS16(rec, ANM2_SHAPE);
                    if (RegisterAnim2d(RecS16(rec, ANM2_FLAGS), RecS16(rec, ANM2_TICKS),
                                       RecS16(rec, ANM2_COUNT), &g_anim2d_values[g_anim2d_count]) >= 0)
                        ++g_anim2d_count;
                }
                break;
            case WT_WTHR:
                if (ReadWeatherChunk(rec + WTHR_DATA, int32_t(RecordLength(rec)) - int32_t(WTHR_DATA)))
                    ++WorldEnv.weather;
                break;
            case WT_MLIT: {
                // A scene light: the record's kind and position, its value as the reach, grey.
                LightDesc d{};
                d.type = RecI32(rec, MLIT_KIND);
                d.x = float(RecI32(rec, MLIT_POSITION));
                d.y = float(RecI32(rec, MLIT_POSITION + 4));
                d.z = float(RecI32(rec, MLIT_POSITION + 8));
                d.radius = float(RecI32(rec, MLIT_VALUE));
                d.r = d.g = d.b = 0.6f;
                const int32_t light = CreateLight();
                if (light >= 0) SetLight(light, kLightPosition | kLightType | kLightRadius | kLightColour, &d);
                ++WorldEnv.lights;
                break;
            }
            case WT_CAMO: {
                int32_t g = RecI32(rec, CAMO_GROUP), c = RecI32(rec, CAMO_CAMOUFLAGE);
                // Both numbers are clamped to 0 to 7 before the table write: group 9 is treated as
                // 7 and group -3 as 0.
                g = g < 1 ? 0 : (g > 7 ? 7 : g);
                c = c < 1 ? 0 : (c > 7 ? 7 : c);
                CamouflageTable[g] = uint8_t(c);
                break;
            }
            default:
                break;  // REV, DTBL, TERR, LTBL: nothing here
        }
    }
    // Done after the last record, when the targets this file adds are in place.
    if (ctx.activation) ScanObjtvs(ctx.activation);
    return result;
}

// Runs the mission's file between setting up and freeing the tables needed just for loading. A
// missing file, a failed allocation and a failed record all end in the same fatal report.
void LoadWorld(const char* mission_name) {
    ResetStars();
    for (int32_t& t : g_things) t = -1;
    g_thing_count = g_thing_cursor = 0;
    SetWtbOffset(0, 0, 0);
    WorldFileKey key = MakeWorldFileKey(mission_name);
    SetObjectIdOffset(0);
    WorldFileHandle handle;
    bool ok = false;
    if (LoadWorldFile(&key, &handle)) {
        // The maps must exist before the interpreter runs, as records may fill them.
        if (AllocStaticMaps()) {
            ok = InterpretWorldScript(&handle) != 0;
            CloseWorldFile(&handle);
            // The scenario table and the static maps serve the loading alone and are freed even
            // when the interpreter reported a failure.
            FreeScenarioTable();
            FreeStaticMaps();
            if (!AllStaticObjectsValid()) ReportWarningCode(75, nullptr);
        } else {
            CloseWorldFile(&handle);
        }
    }
    if (!ok) ReportFatal(11, "%s", mission_name ? mission_name : "");
}

// Must run after the whole world is loaded, since it goes through the finished tables. It settles
// the stars' sides in a net game, counts units and gamethings by side for the combat data, and
// takes the gamethings' sizes from their objects.
void AfterWorldLoader() {
    uint16_t gp_sides[3] = {0, 0, 0}, gt_sides[3] = {0, 0, 0};
    Gamepiece* player = GetGamepiece(UserGpIdx);
    // If there is no player unit, the star named by the player's GPS record is used.
    int32_t player_star = player ? player->star : WorldPlayerStar;
    for (int32_t i = 0; i < NumGamepieces && i < kGamepieceSlots; ++i) {
        Gamepiece* gp = GamepieceTable[i];
        // In a net game, sides follow from the player's star: that star is side 0 and the others
        // are side 1. This comes before the side of the same unit is asked for below.
        if (NetGame && gp && gp->star >= 0 && gp->star < kStars)
            Stars[gp->star].side = gp->star == player_star ? 0 : 1;
        int32_t side = GetGamepieceSide(i);
        // A side outside 0 to 2 is left out of the counts, which also keeps the index within the
        // array.
        if (side >= 0 && side <= 2) ++gp_sides[side];
    }
    for (int32_t i = 0; i < NumGamethings && i < kGamethingSlots; ++i) {
        int32_t side = GetGamethingSide(i);
        if (side >= 0 && side <= 2) ++gt_sides[side];
        // The size is the object's bounding radius cut to a whole number; a gamething without an
        // object or segment keeps the size it had.
        if (PolyObject* o = GetStaticPolyObject(GamethingTable[i].object))
            if (GetObjectSegment(o)) GamethingTable[i].size = int32_t(o->radius);
    }
    // Friend, neutral, enemy for each.
    PutCombatWord(CS_GAMEPIECES + 0, gp_sides[SIDE_FRIEND]);
    PutCombatWord(CS_GAMEPIECES + 2, gp_sides[SIDE_NEUTRAL]);
    PutCombatWord(CS_GAMEPIECES + 4, gp_sides[SIDE_ENEMY]);
    PutCombatWord(CS_GAMETHINGS + 0, gt_sides[SIDE_FRIEND]);
    PutCombatWord(CS_GAMETHINGS + 2, gt_sides[SIDE_NEUTRAL]);
    PutCombatWord(CS_GAMETHINGS + 4, gt_sides[SIDE_ENEMY]);
}

}  // namespace krv
