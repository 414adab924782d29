// Writer of world files: the head records, padded records, and the layouts of the records the
// test missions and the demo data use. Everything here produces bytes; nothing is read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krv {

// A record body under construction (offsets count from the record head, as the reader's do).
struct BwdRecord {
    std::string tag;
    std::vector<uint8_t> bytes;  // the whole record, head included; the length is set on append
};
BwdRecord NewBwdRecord(const std::string& tag, size_t length);  // zero-filled, length >= 8
void PutBwd8(BwdRecord* r, size_t at, uint8_t v);
void PutBwd16(BwdRecord* r, size_t at, uint16_t v);
void PutBwd32(BwdRecord* r, size_t at, uint32_t v);
void PutBwdText(BwdRecord* r, size_t at, size_t width, const std::string& text);  // cut to width

struct BwdCounts {
    int16_t gamepieces, segments, objects, callbacks, anim_tracks;
    int32_t anim_bytes;
};
struct BwdFile {
    std::vector<uint8_t> bytes;
    uint32_t largest;
};
// BWD head, REV with the version text and DTBL with the counts.
BwdFile BeginBwdFile(const BwdCounts& counts = {}, const char* version = "1.22");
// Appends the record padded to a multiple of 4 (the length word counts the padding).
void AppendBwdRecord(BwdFile* f, const BwdRecord& r);
// Appends bytes as they are (tests of malformed files).
void AppendBwdRaw(BwdFile* f, const std::vector<uint8_t>& raw);
// Fills in the total length and the largest record; returns the file image.
std::vector<uint8_t> FinishBwdFile(BwdFile* f);
bool WriteBwdFile(const std::string& path, BwdFile* f);

// Record layouts.
BwdRecord BwdObject(int16_t key, int16_t parent, int16_t mesh, const std::string& mesh_name, int32_t x,
                    int32_t y, int32_t z, int16_t collision = 0, uint32_t kind = 0);
BwdRecord BwdGamepiece(int16_t body_key, int16_t cls);
BwdRecord BwdNamed(const std::string& tag, int16_t number, const std::string& name);  // INCL, PITF, MUSI ...
BwdRecord BwdKeyOnly(const std::string& tag, int16_t key);                            // THNG, SCRG, EYEO ...
BwdRecord BwdEmpty(const std::string& tag);                                           // REPR, MON, BLK ...
struct BwdUnitSpec {
    int16_t config_number = -2;
    int16_t chassis_number = -1;
    uint8_t star = 0;
    uint8_t leader = 0;
    uint8_t control = 0;  // 0 the player's own unit
    uint16_t skills[8] = {};
    uint16_t objective_kinds = 6;
    uint16_t unit_word = 0x400;
    std::string chassis, config, unit_name, pilot;
};
BwdRecord BwdGps(const BwdUnitSpec& u);
struct BwdNav {
    int32_t x = 0, y = 0, z = 0, heading = 0;
    int16_t active = 1;
    uint16_t status = 0;
    int16_t owner = 0, star = 0;
    uint16_t radius_m = 50, kinds = 0;
    std::string name;
};
BwdRecord BwdNavPoint(const BwdNav& n);
struct BwdStarEntry {
    int32_t group, side;
    std::string formation;
};
BwdRecord BwdStarTable(const std::vector<BwdStarEntry>& entries);
struct BwdSlot {
    int32_t x, z, heading;  // heading 16.16 degrees
};
BwdRecord BwdFormation(const std::string& name, const std::vector<BwdSlot>& slots);
BwdRecord BwdScenarioTable(const std::vector<std::string>& names);
struct BwdObjective {
    uint32_t kind = 16;
    bool visible = true, mandatory = true;
    uint8_t cls = 1;
    int32_t time_limit = -1;
    std::string name, text;
    std::string success_voice, failure_voice;  // SNDS names, at most 10 characters
};
BwdRecord BwdMissionTable(int32_t star, int32_t time_limit, const std::vector<BwdObjective>& objectives,
                          const std::string& success_voice = "", const std::string& failure_voice = "");
BwdRecord BwdTask(int16_t kind, int32_t period, const std::string& text);
BwdRecord BwdGamething(int16_t key, int16_t replacement, uint16_t kinds, const std::string& name);
BwdRecord BwdPlanet(int32_t gravity_16_16, int32_t day_seconds);

// The star files the shell hands to the sim: one GPS record per unit.
std::vector<uint8_t> WriteStarFileImage(const std::vector<BwdUnitSpec>& units);

}  // namespace krv
