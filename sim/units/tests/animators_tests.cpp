// The keyframe track animators in the timed list's walk: what the other callbacks of the walk
// find of the segments the tracks move.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/units/animators.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/timedcb.h"
#include "sim/util/main/simmain.h"
#include "sim/util/resources/reschunks.h"
#include "sim/util/world/chunks.h"

using namespace krv;

namespace {

// A leg: hip (the root), thigh, shin, foot, each with an object of its own.
enum { kHip, kThigh, kShin, kFoot, kLegParts };

struct Leg {
    Segment* s[kLegParts] = {};
    PolyObject o[kLegParts] = {};
};
Leg* g_leg = nullptr;

// What a callback that is not a track's saw when the walk came to it: every part of the leg
// placed from its local matrix and the part above, its object's centre placed with it.
struct Seen {
    int calls = 0;
    std::vector<std::string> unplaced;
    Matrix34 thigh_local{}, foot_world{};
};
Seen g_seen;

std::string LegUnplaced(const Leg& leg) {
    std::string why;
    for (int i = 0; i < kLegParts; ++i) {
        const Segment* s = leg.s[i];
        Matrix34 want;
        if (GetSegmentParent(s))
            ComposeMatrices(&GetSegmentParent(s)->world, &s->local, &want);
        else
            CopyMatrix(&s->local, &want);
        float c[3] = {leg.o[i].model_centre[0], leg.o[i].model_centre[1], leg.o[i].model_centre[2]};
        TransformPoint(&want, &c[0], &c[1], &c[2]);
        if (s->flags & kSegDirty) why += " part " + std::to_string(i) + " dirty;";
        if (std::memcmp(&want, &s->world, sizeof want) != 0) why += " part " + std::to_string(i) + " world;";
        if (std::memcmp(c, leg.o[i].world_centre, sizeof c) != 0)
            why += " part " + std::to_string(i) + " centre;";
    }
    return why;
}

int32_t LegReader(int32_t message, intptr_t, int32_t, int32_t) {
    if (message != TCB_DUE || !g_leg) return 1;
    ++g_seen.calls;
    const std::string why = LegUnplaced(*g_leg);
    if (!why.empty()) g_seen.unplaced.push_back("call " + std::to_string(g_seen.calls) + ":" + why);
    g_seen.thigh_local = g_leg->s[kThigh]->local;
    g_seen.foot_world = g_leg->s[kFoot]->world;
    return 1;
}

class Animators : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSimState();
        ASSERT_TRUE(CreateSimHeap());
        const WorldBudgetEntry pairs[] = {
            {MakeTag("SEG"), uint32_t(16 * GetSegmentSize())},
            {MakeTag("TLIS"), uint32_t(16 * TimedCallbackSize())},
            {MakeTag("ADAT"), uint32_t(16 * AnimStateSize())},
        };
        ASSERT_EQ(PlanStaticPools(pairs, 3), 1);
        ResetSegmentState();
        ResetAnimators();
        ASSERT_EQ(AllocStaticMaps(), 1);
        g_seen = Seen{};
        g_leg = &leg_;
    }
    void TearDown() override {
        g_leg = nullptr;
        RemoveAllTimedCallbacks(&list_);
        for (int32_t t : tracks_used_) AnimTrackTable[t] = nullptr;
        FreeStaticMaps();
        ResetStaticPools();
        DestroySimHeap();
    }
    void MakeLeg() {
        for (int i = 0; i < kLegParts; ++i) {
            leg_.s[i] = CreateSegment(i == 0 ? nullptr : leg_.s[i - 1], kSegModePool);
            ASSERT_NE(leg_.s[i], nullptr);
            leg_.o[i].id = uint16_t(i + 1);
            for (int a = 0; a < 3; ++a) leg_.o[i].model_centre[a] = float(i * 3 + a) * 1.7f - 5.0f;
            SetSegmentObject(leg_.s[i], &leg_.o[i]);
            SetSegmentPosition(leg_.s[i], float(i) * 3.0f, -100.0f * float(i), float(i) * 0.5f);
            ASSERT_EQ(AddGeometryKey(MangleObjectId(int32_t(i + 1)), &leg_.o[i]), 1);
        }
        UpdateSegment(leg_.s[kHip]);
    }
    // A track of turns about one axis, key after key, into slot `track` of the current file.
    void MakeTrack(int32_t track, int32_t kind, float step) {
        AnimTrack& t = tracks_[size_t(track)];
        std::vector<float>& v = values_[size_t(track)];
        std::vector<uint8_t>& keys = keys_[size_t(track)];
        v.clear();
        for (int k = 0; k < 40; ++k) v.push_back(step * float(1 + k % 5));
        keys.assign(v.size() * size_t(kAnimKeyBytes), 0);
        t = AnimTrack{0, int32_t(v.size()), kind, v.data(), keys.data(), int32_t(keys.size())};
        const int32_t slot = CurrentAnimFileIndex() + track;
        AnimTrackTable[slot] = &t;
        tracks_used_.push_back(slot);
    }
    // A track animator on part `part` (master or not), its key period, due every `period` ticks.
    void AddTrack(int part, int32_t track, bool master, int32_t period = 0) {
        texts_.push_back(std::to_string(part + 1) + ";9," + (master ? "200," : "1,") + std::to_string(track));
        ASSERT_NE(AddTimedCallback(&list_, AnimTrackAnimator, period, intptr_t(texts_.back().c_str())),
                  nullptr);
    }
    void AddReader() { ASSERT_NE(AddTimedCallback(&list_, LegReader, 0, 0), nullptr); }

    Leg leg_;
    AnimStateBlock block_;
    TimedCallbackList list_ = nullptr;
    AnimTrack tracks_[4]{};
    std::vector<float> values_[4];
    std::vector<uint8_t> keys_[4];
    std::vector<int32_t> tracks_used_;
    std::vector<std::string> texts_{};
};

}  // namespace

// A leg's tracks turn the thigh, the shin and the foot one after another in the walk. A callback
// between them, or after them, finds every part placed from the locals as they then stand, also
// when a track animator not yet due stands between the tracks and it; so does the code after a
// walk that ends on a track.
TEST_F(Animators, CallbacksBetweenTrackRunsFindTheLegPlaced) {
    texts_.reserve(16);
    MakeLeg();
    MakeTrack(0, 3, 1.5f);
    MakeTrack(1, 4, -2.25f);
    MakeTrack(2, 5, 0.75f);
    block_.requested = 0;
    SetCurrentAnimState(&block_);
    GameTicks = 500;
    // Added in front, so the walk goes: thigh (master), shin, a reader, foot, a shin track due
    // only once in a long while, a reader, a thigh track that ends the walk.
    AddTrack(kThigh, 0, false);
    AddReader();
    AddTrack(kShin, 1, false, 100000);
    AddTrack(kFoot, 2, false);
    AddReader();
    AddTrack(kShin, 1, false);
    AddTrack(kThigh, 0, true);
    ASSERT_EQ(AnimErrorCode(), 0);
    Matrix34 thigh_before = leg_.s[kThigh]->local, foot_before = leg_.s[kFoot]->world;
    int moved = 0;
    for (int frame = 0; frame < 60; ++frame) {
        GameTicks += 3;
        RunTimedCallbacks(&list_);
        const std::string after = LegUnplaced(leg_);
        EXPECT_TRUE(after.empty()) << "after walk " << frame << ":" << after;
        if (std::memcmp(&g_seen.thigh_local, &thigh_before, sizeof(Matrix34)) != 0 &&
            std::memcmp(&g_seen.foot_world, &foot_before, sizeof(Matrix34)) != 0)
            ++moved;
        thigh_before = g_seen.thigh_local;
        foot_before = g_seen.foot_world;
    }
    EXPECT_EQ(g_seen.calls, 120);
    EXPECT_GT(moved, 30) << "the tracks turned the leg between the readers' looks";
    for (const std::string& s : g_seen.unplaced) ADD_FAILURE() << s;
}
