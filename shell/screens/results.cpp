/*
 * Carries a mission's outcome from its result files to the debriefing text and the pilot's career.
 * The result is packed into a fixed-size file and read back together with the combat counts;
 * ApplyMissionResult then settles trials, scores honor, builds the page and updates the pilot.
 * Scoring changes the pilot's record, so it may happen only once per result: a flag guards this,
 * and later calls only show the page again. BeginMissionResult clears that flag and has to run
 * before each new result.
 */
#include "shell/screens/results.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "shell/framework/font.h"
#include "shell/screens/career.h"
#include "sim/util/kernel/settings.h"

namespace krv {

uint8_t MissionResultBuffer[kMissionResultBytes];

namespace {

// Set once a result has been applied to a pilot; while it is set, ApplyMissionResult changes
// nothing in the record.
bool g_resultApplied = false;
// The mission the result belongs to, kept because a success moves the pilot's own missionIndex on.
int32_t g_playedMission = -1;
std::string g_rankText;

// Lowest byte first, whatever the machine's own order: 2C 01 00 00 reads as 300. The top byte is
// shifted as unsigned so that a negative value does not overflow the shift.
int32_t I32At(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}
void PutI32(uint8_t* p, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// A value's width in the debriefing's results font, so its "\b" right-aligns it on the column;
// without the shell's fonts (no screen to draw on) 8 pixels a character.
int ValueWidth(const char* s) {
    if (FontG) return FontG->StringWidth(s);
    return static_cast<int>(std::strlen(s)) * 8;
}

void AppendF(std::string* text, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void AppendF(std::string* text, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had, so it is cut to the 511
    // characters the buffer really holds. A negative return appends nothing.
    if (n > 0) text->append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// Every honor line ends with "\g%03d\b%03d%s\n": column 350, the value right-aligned.
void HonorLine(std::string* text, const std::string& head, int32_t value) {
    char v[16];
    std::snprintf(v, sizeof v, "%d", value);
    // The value 750 without fonts is 3 * 8 = 24 pixels wide and gives "\g350\b024750".
    AppendF(text, "%s\\g%03d\\b%03d%s\n", head.c_str(), 350, ValueWidth(v), v);
}

std::string Head(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Head(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// The pilot must not be null. An index outside the campaign's table is no trial.
bool IsTrialMission(const PilotRecord* p, int32_t index) {
    const CampaignMission* t = CampaignMissionTable(p->campaign);
    return t && index >= 0 && index < kCampaignMissions && t[index].trial == 1;
}

}  // namespace

void ResetResultsState() {
    std::memset(MissionResultBuffer, 0, sizeof MissionResultBuffer);
    g_resultApplied = false;
    g_playedMission = -1;
    g_rankText.clear();
}

void PackMissionResult(const MissionResult& r, uint8_t out[kMissionResultBytes]) {
    // Clearing first leaves unused entries and the ends of short names as zeros, so equal results
    // give equal bytes.
    std::memset(out, 0, kMissionResultBytes);
    std::memcpy(out + MR_MAGIC, "KRVM", 4);
    int count = std::clamp(r.count, 0, kMaxObjectives);
    PutI32(out + MR_COUNT, count);
    PutI32(out + MR_OUTCOME, r.outcome);
    for (int i = 0; i < count; ++i) {
        uint8_t* e = out + kObjectiveBase + i * kObjectiveEntrySize;
        PutI32(e + OBJ_STATUS, r.entries[i].status);
        PutI32(e + OBJ_TYPE, r.entries[i].type);
        PutI32(e + OBJ_TIME, r.entries[i].time);
        // A name that fills its field is stored without a closing zero; UnpackMissionResult adds
        // one when reading.
        std::memcpy(e + OBJ_NAME, r.entries[i].name, strnlen(r.entries[i].name, kObjectiveNameSize));
    }
}

// The mark at the start is not checked here, only in ReadMissionResults.
void UnpackMissionResult(const uint8_t in[kMissionResultBytes], MissionResult* r) {
    std::memset(r, 0, sizeof *r);
    // A count beyond what the file holds would read past the buffer.
    r->count = std::clamp(I32At(in + MR_COUNT), 0, kMaxObjectives);
    r->outcome = I32At(in + MR_OUTCOME);
    for (int i = 0; i < r->count; ++i) {
        const uint8_t* e = in + kObjectiveBase + i * kObjectiveEntrySize;
        r->entries[i].status = I32At(e + OBJ_STATUS);
        r->entries[i].type = I32At(e + OBJ_TYPE);
        r->entries[i].time = I32At(e + OBJ_TIME);
        std::memcpy(r->entries[i].name, e + OBJ_NAME, kObjectiveNameSize);
        r->entries[i].name[kObjectiveNameSize] = '\0';
    }
}

// Returns 0 for success and -1 for failure, while ReadMissionResults returns 1 for success and 0
// for failure.
int WriteMissionResultFile(const char* name, const MissionResult& r) {
    uint8_t buf[kMissionResultBytes];
    PackMissionResult(r, buf);
    return pf::ReplaceFile(name, buf, sizeof buf) ? 0 : -1;
}

// The buffer must hold kMissionResultBytes. It is written only after the whole file has been read
// and its mark checked, so a failure leaves it untouched.
int ReadMissionResults(uint8_t* buffer) {
    FILE* f = pf::OpenFile(kMissionResultFile, "rb");
    if (!f) return 0;
    uint8_t tmp[kMissionResultBytes];
    size_t n = std::fread(tmp, 1, sizeof tmp, f);
    std::fclose(f);
    // A short or foreign file is treated as missing rather than half-copied.
    if (n != sizeof tmp || std::memcmp(tmp, "KRVM", 4) != 0) return 0;
    std::memcpy(buffer, tmp, sizeof tmp);
    return 1;
}

CarResult DecodeCarResult(const uint8_t* bytes, size_t size) {
    CarResult c{};
    // Reads 16 bits, low byte first. A field that does not lie wholly inside the data reads as 0,
    // so a short file loses only its last fields.
    auto w = [&](size_t off) -> uint16_t {
        return off + 2 <= size ? static_cast<uint16_t>(bytes[off] | bytes[off + 1] << 8) : 0;
    };
    c.playerMechs = w(CS_PLAYER_KILLS);
    c.shots = w(CS_PLAYER_SHOTS);
    c.hits = w(CS_PLAYER_HITS);
    c.fate = size > CS_PLAYER_FATE ? bytes[CS_PLAYER_FATE] : 0;
    c.totalMechs = w(CS_MARKED_KILLS);
    c.friendlyLosses = w(CS_ALLIES_DESTROYED);
    c.playerVehicles = w(CS_PLAYER_OTHER_KILLS);
    c.totalVehicles = w(CS_MARKED_OTHER_KILLS);
    return c;
}

// A missing file gives a result of all zeros, just as an empty one does.
CarResult ReadCarResults() {
    uint8_t buf[80] = {};
    FILE* f = pf::OpenFile(kCarResultFile, "rb");
    if (!f) return CarResult{};
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    return DecodeCarResult(buf, n);
}

// Bytes 0 and 1 count as altered when on, byte 3 when off.
bool IsRealityAltered(const uint8_t* o) {
    return o[0] != 0 || o[1] != 0 || o[3] == 0;  // any non-zero byte is on, as the sim reads it
}

// Negative times mean never completed and go last, equal among themselves: 90, -1, 30 sorts to 30,
// 90, -1.
bool SortObjectivesByTime(const ObjectiveEntry* a, const ObjectiveEntry* b) {
    if (a->time < 0 || b->time < 0) return a->time >= 0 && b->time < 0;
    return a->time < b->time;
}

// Each run of control characters and blanks becomes one space, also at the start and end. The
// output is never longer than the input, so a buffer of the input's size is enough.
void CollapseWhitespace(char* out, const char* in) {
    while (*in) {
        auto c = static_cast<unsigned char>(*in);
        if (c >= 1 && c <= 32) {
            *out++ = ' ';
            while (*in && static_cast<unsigned char>(*in) <= 32) ++in;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

namespace {

// The honor lines; the mission's kills, hits and shots go to pilot when there is one.
int32_t ScoreHonor(PilotRecord* pilot, const uint8_t* options, const CarResult& car, const MissionResult& msn,
                   int32_t spareTons, std::string* text) {
    const int count = std::clamp(msn.count, 0, kMaxObjectives);
    int32_t sum = 0;
    // One failed primary objective loses the whole 5000. A primary with a status other than 0 does
    // not, nor does a mission without primaries.
    int32_t completion = 5000;
    int secondary = 0, tertiary = 0;
    for (int i = 0; i < count; ++i) {
        const ObjectiveEntry& e = msn.entries[i];
        if (e.type == 1 && e.status == 0) completion = 0;
        if (e.type == 2 && e.status == 1) ++secondary;
        if (e.type == 4 && e.status == 1) ++tertiary;
    }
    HonorLine(text, "Mission Completion:", completion);
    sum += completion;
    if (secondary > 0) {
        HonorLine(text, Head("Secondary Objective Completed:\\t\\t%d\\t(x%d)", 1500, secondary),
                  1500 * secondary);
        sum += 1500 * secondary;
    }
    if (tertiary > 0) {
        HonorLine(text, Head("Tertiary Objective Completed:\\t\\t%d\\t(x%d)", 500, tertiary), 500 * tertiary);
        sum += 500 * tertiary;
    }
    // Losses cost honor only in a mission that succeeded; otherwise the line is left out as well.
    if (car.friendlyLosses > 0 && msn.outcome == kOutcomeSuccess) {
        int32_t v = -4000 * car.friendlyLosses;
        HonorLine(text, Head("Friendly Unit Deaths:\\t\\t\\t\\t%d\\t(x%d)", -4000, car.friendlyLosses), v);
        sum += v;
    }
    text->append("\\t\\t\\t\\t\\t\\tdirect\\ttotal\n");
    // Both counts are shown but only the total is paid: 1 direct and 3 in total give 750.
    HonorLine(text, Head("Enemy Mechs Destroyed:\\t\\t\\t%d\\t%d", car.playerMechs, car.totalMechs),
              250 * car.totalMechs);
    sum += 250 * car.totalMechs;
    HonorLine(text, Head("Enemy Vehicles Destroyed:\\t\\t\\t%d\\t%d", car.playerVehicles, car.totalVehicles),
              125 * car.totalVehicles);
    sum += 125 * car.totalVehicles;
    if (pilot) {
        pilot->kills += car.totalMechs;
        pilot->kills += car.playerVehicles;
    }
    if (spareTons > 0) {
        HonorLine(text, Head("Star Underweight Bonus:\\t\\t\\t%d\\t(x%d tons)", 25, spareTons),
                  25 * spareTons);
        sum += 25 * spareTons;
    }
    // No shots count as a ratio of 0. From 0.7 upward the bonus is 750, so 40 hits of 50 shots
    // earn it. With more hits than shots neither line nor bonus appears.
    double ratio = car.shots ? static_cast<double>(car.hits) / car.shots : 0.0;
    int32_t bonus = ratio >= 0.7 ? 750 : 0;
    if (ratio <= 1.0) {
        HonorLine(text, Head("Hit Percentage:\\t\\t\\t\\t%3.1f", ratio * 100.0), bonus);
        sum += bonus;
    }
    if (pilot) {
        pilot->hits += car.hits;
        pilot->shots += car.shots;
    }
    static const char* const kLevel[] = {"EASY", "MEDIUM", "HARD"};
    static const double kFactor[] = {0.8, 1.0, 1.3};
    int level = options[5] <= 2 ? options[5] : 1;  // an unknown level counts as medium
    // Stays 0 unless the mission succeeded, so an outcome that is neither success nor failure
    // earns nothing.
    int32_t honor = 0;
    if (options[4] == 0) {
        text->append("\\cThe Dravel deems it Dishonorable to Alter Heat Tracking\n");
        sum = 0;
        honor = 0;
    } else if (msn.outcome == kOutcomeSuccess) {
        HonorLine(text, "Mission Honor:", sum);
        // The second line shows only the difference the level makes: 6000 on HARD becomes 7800 and
        // shows 1800, on EASY it becomes 4800 and shows -1200.
        honor = static_cast<int32_t>(sum * kFactor[level]);
        HonorLine(text, Head("Difficulty Multiplier:\\t(%s = %1.1f)", kLevel[level], kFactor[level]),
                  honor - sum);
    }
    // The lines above stay on the page; only the honor returned is lost.
    if (IsRealityAltered(options)) {
        text->append("\\cNo Career Advancement with Altered Reality Enabled\n");
        honor = 0;
    }
    if (msn.outcome == kOutcomeFailure) {
        text->append("\n\\cMission Failed:  NO HONOR ACQUIRED\n");
        honor = 0;
    }
    // The honor is not added to the pilot here; ResultsText does that, and only for a success.
    return honor;
}

// The results page: scored into scored (none: only shown), the career line from shown.
void ResultsText(PilotRecord* scored, const PilotRecord* shown, const CarResult& car, const MissionResult& msn,
                 std::string* text, const uint8_t* options, int32_t spareTons) {
    text->clear();
    const int count = std::clamp(msn.count, 0, kMaxObjectives);
    const ObjectiveEntry* order[kMaxObjectives];
    // Only pointers are sorted, so the result keeps its own order, on which SettleTrial relies
    // when it marks entry 0.
    for (int i = 0; i < count; ++i) order[i] = &msn.entries[i];
    std::stable_sort(order, order + count, SortObjectivesByTime);
    text->append("Time\\g040Type\\g110Objective\\g400Status\n");
    for (int i = 0; i < count; ++i) {
        const ObjectiveEntry& e = *order[i];
        char t[16];
        // Times are in seconds: 754 shows as 12:34.
        if (e.time < 0)
            std::snprintf(t, sizeof t, "DNF");
        else
            std::snprintf(t, sizeof t, "%02d:%02d", (e.time / 60) % 60, e.time % 60);
        const char* type = e.type == 0   ? "Default"
                           : e.type == 1 ? "Primary"
                           : e.type == 2 ? "Secondary"
                           : e.type == 4 ? "Tertiary"
                           : e.type == 8 ? "Return"
                                         : "Unknown";
        const char* status = e.status == 1 ? "Successful" : e.status == 0 ? "Failed" : "Unknown";
        char name[kObjectiveNameSize + 1];
        // The name cannot grow here, so a buffer of the entry's own size is enough.
        CollapseWhitespace(name, e.name);
        AppendF(text, "%s\\g040%s\\g110%s\\g400%s\n", t, type, name, status);
    }
    int32_t honor = ScoreHonor(scored, options, car, msn, spareTons, text);
    // Added before the career line is written, so that line already includes this mission.
    if (scored && msn.outcome == kOutcomeSuccess) scored->honor += honor;
    HonorLine(text, "Career Honor:", shown ? shown->honor : 0);
}

// A trial is won by any dedu destroyed or by its auto-success flag: its outcome is settled
// before anything reads it, also when the debriefing shows an applied result again.
bool SettleTrial(MissionResult* msn, const CarResult& car, int32_t played) {
    const MissionRecord* rec = MissionRecordFor(played);
    const bool won = IsTrialMission(CurPilot, played) &&
                     (car.playerMechs + car.totalMechs != 0 || (rec && rec->trialAutoSuccess));
    if (won) {
        msn->outcome = kOutcomeSuccess;
        // Entry 0 is marked as done too, so a failed primary there no longer costs the completion
        // honor and the trial yields at least one rank step.
        if (msn->count > 0) msn->entries[0].status = 1;
    }
    return won;
}

}  // namespace

int32_t ScoreMissionHonor(const uint8_t* options, const CarResult& car, const MissionResult& msn,
                          int32_t spareTons, std::string* text) {
    return ScoreHonor(CurPilot, options, car, msn, spareTons, text);
}

// Each call adds the mission's honor, kills, hits and shots to the current pilot again, so it must
// run once per result.
void BuildResultsText(const CarResult& car, const MissionResult& msn, std::string* text,
                      const uint8_t* options, int32_t spareTons) {
    ResultsText(CurPilot, CurPilot, car, msn, text, options, spareTons);
}

// The number of ranks a trial is worth: one for every objective done, whatever its type. It looks
// at the pilot's current mission, so it must be called before missionIndex moves on.
int32_t CountPrimaryObjectivesDone(const MissionResult& msn, const uint8_t* options) {
    if (!CurPilot || CurPilot->campaign == 2) return 0;
    if (!IsTrialMission(CurPilot, CurPilot->missionIndex)) return 0;
    if (IsRealityAltered(options) || msn.outcome != kOutcomeSuccess || options[4] == 0) return 0;
    int32_t n = 0;
    for (int i = 0; i < std::clamp(msn.count, 0, kMaxObjectives); ++i) n += msn.entries[i].status == 1;
    return n;
}

// Unlike ResetResultsState, this leaves MissionResultBuffer alone.
void BeginMissionResult() {
    g_resultApplied = false;
    g_playedMission = -1;
    g_rankText.clear();
}

const std::string& RankEarnedText() {
    return g_rankText;
}

// The first four characters before any dot, in capitals and padded with '_', then the ending for
// the outcome: "ab.x" with a success gives "AB__DBFS". Null gives four underscores.
std::string DebriefingResourceName(const char* missionResource, int32_t outcome) {
    std::string name;
    for (const char* c = missionResource ? missionResource : ""; *c && *c != '.' && name.size() < 4; ++c)
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    name.resize(4, '_');
    return name + (outcome == kOutcomeSuccess ? "DBFS" : "DBFF");
}

// The return value tells the debriefing what follows: just the page, the post-mission movies or
// the death movie. Without a pilot the page is shown and the applied flag stays clear.
int ApplyMissionResult(MissionResult* msn, const CarResult& car, const uint8_t* options, int mode,
                       int32_t spareTons, std::string* text) {
    if (!CurPilot) {
        ResultsText(nullptr, nullptr, car, *msn, text, options, spareTons);
        return DEBRIEF_SHOW;
    }
    // Re-entering the debriefing for the same result (after the movies) shows it from the
    // saved record and applies nothing again.
    if (g_resultApplied) {
        // The result may have been read afresh, so the trial is settled again, by the stored
        // mission because the pilot's index may have moved on.
        SettleTrial(msn, car, g_playedMission);
        ResultsText(nullptr, CurPilot, car, *msn, text, options, spareTons);
        return DEBRIEF_SHOW;
    }
    g_resultApplied = true;
    PilotRecord* p = CurPilot;
    g_playedMission = p->missionIndex;
    // Taken before missionIndex changes; the failure rules below must judge the mission just
    // played.
    const int32_t played = g_playedMission;
    const bool trial = IsTrialMission(p, played);
    const MissionRecord* rec = MissionRecordFor(played);
    // The order is fixed: the trial's outcome feeds the rank steps and the honor, and all three
    // need the old missionIndex.
    const bool won = SettleTrial(msn, car, played);
    const int32_t steps = CountPrimaryObjectivesDone(*msn, options);
    BuildResultsText(car, *msn, text, options, spareTons);
    // By now the honor and combat counts are already in the pilot's record; mode 2 leaves rank,
    // mission index and failures alone.
    if (mode == 2) return DEBRIEF_SHOW;

    p->rank += steps;
    // Rank stops at 8, and a pilot who stands there gets no rank text.
    if (p->rank >= 8) {
        p->rank = 8;
    } else if (won) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "\nYou have earned the rank of %s.\n\n", RankTitle(p->rank));
        g_rankText = buf;
    }
    // A success with altered reality skips this block and the failure block too, so the pilot is
    // saved without moving to the next mission.
    if (msn->outcome == kOutcomeSuccess && !IsRealityAltered(options)) {
        p->missionFailures = 0;
        p->missionIndex += 1;
        if (rec) p->clanBaseLook = rec->clanBaseLook;
        // A pilot with a successor number retires on reaching mission 17, while one who has never
        // failed a mission goes on.
        if (p->successorNumber != 0 && p->missionIndex >= 17) p->missionIndex = kRetiredMission;
        SavePilotRoster();
        return DEBRIEF_POST_MOVIES;
    }
    int result = DEBRIEF_SHOW;
    if (msn->outcome == kOutcomeFailure) {
        p->missionFailures += 1;
        // With failuresAllowed at 2, the third failure since the last success can bring the death
        // movie. It also needs a fate with bit 4 set and bit 2 clear: 4 or 5 will do, 6 will not.
        // Trials, mission 3 and missions from 17 on are exempt.
        if (rec && p->missionFailures > rec->failuresAllowed && !trial && played < 17 && played != 3 &&
            (car.fate & 4) && !(car.fate & 2))
            result = DEBRIEF_DEATH_MOVIE;
        // Every failure passes the career to a successor: the pilot's name, cut to 14 characters,
        // followed by a two-digit number that starts again at 00 after 99.
        p->successorNumber += 1;
        std::snprintf(p->displayName, sizeof p->displayName, "%.14s %02u", p->pilotName,
                      p->successorNumber % 100);
    }
    SavePilotRoster();
    return result;
}

}  // namespace krv
