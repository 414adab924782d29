// World-file writer.
#include "sim/util/world/bwd_writer.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/files.h"
#include "sim/util/world/bwd_records.h"

namespace krv {

// Builds world-file images in memory, record by record. The layout functions each start from a
// zero-filled record made by NewBwdRecord, write their fields through the Put helpers and return
// it unattached. BeginBwdFile opens the image, AppendBwdRecord pads a record, sets its length word
// and tracks the largest size, and FinishBwdFile fills in the two totals in the head, so it has to
// come after the last append. A tag longer than four characters is cut, and a length under REC_MIN
// is raised to it.
BwdRecord NewBwdRecord(const std::string& tag, size_t length) {
    BwdRecord r;
    r.tag = tag.substr(0, 4);
    r.bytes.assign(length < REC_MIN ? REC_MIN : length, 0);
    for (size_t i = 0; i < r.tag.size(); ++i) r.bytes[i] = uint8_t(r.tag[i]);
    return r;
}

// Grows the record with zeros when the field reaches past its end, as the wider versions do, so a
// layout's size is a minimum and not a limit.
void PutBwd8(BwdRecord* r, size_t at, uint8_t v) {
    if (at + 1 > r->bytes.size()) r->bytes.resize(at + 1, 0);
    r->bytes[at] = v;
}
void PutBwd16(BwdRecord* r, size_t at, uint16_t v) {
    if (at + 2 > r->bytes.size()) r->bytes.resize(at + 2, 0);
    pf::StoreU16(r->bytes.data() + at, v);
}
void PutBwd32(BwdRecord* r, size_t at, uint32_t v) {
    if (at + 4 > r->bytes.size()) r->bytes.resize(at + 4, 0);
    pf::StoreU32(r->bytes.data() + at, v);
}
// Writes exactly width bytes and zeroes what the text does not fill: "abc" in a width of 8 gives
// three characters and five zeros. A text of width characters or more fills the field without a
// NUL, so callers that need one pass a width one smaller than the field.
void PutBwdText(BwdRecord* r, size_t at, size_t width, const std::string& text) {
    for (size_t i = 0; i < width; ++i) PutBwd8(r, at + i, i < text.size() ? uint8_t(text[i]) : 0);
}

// The length and largest words of the head stay zero here, because neither is known until the
// records are in. REV and DTBL go through AppendBwdRecord and so count towards the largest record
// too.
BwdFile BeginBwdFile(const BwdCounts& counts, const char* version) {
    BwdFile f{};
    f.bytes.assign(BWD_HEAD_SIZE, 0);
    f.bytes[0] = 'B';
    f.bytes[1] = 'W';
    f.bytes[2] = 'D';
    BwdRecord rev = NewBwdRecord("REV", REV_MIN);
    // Copies at most four characters and stops at the NUL; a null version leaves the text zero.
    // This writes into the bytes directly, without the growth of PutBwd8, so REV_MIN has to cover
    // REV_TEXT plus four.
    for (int i = 0; i < 4 && version && version[i]; ++i) rev.bytes[REV_TEXT + size_t(i)] = uint8_t(version[i]);
    AppendBwdRecord(&f, rev);
    BwdRecord dtbl = NewBwdRecord("DTBL", DTBL_SIZE);
    PutBwd16(&dtbl, DTBL_GAMEPIECES, uint16_t(counts.gamepieces));
    PutBwd16(&dtbl, DTBL_SEGMENTS, uint16_t(counts.segments));
    PutBwd16(&dtbl, DTBL_OBJECTS, uint16_t(counts.objects));
    PutBwd16(&dtbl, DTBL_CALLBACKS, uint16_t(counts.callbacks));
    PutBwd16(&dtbl, DTBL_ANIM_TRACKS, uint16_t(counts.anim_tracks));
    PutBwd32(&dtbl, DTBL_ANIM_BYTES, uint32_t(counts.anim_bytes));
    AppendBwdRecord(&f, dtbl);
    return f;
}

void AppendBwdRecord(BwdFile* f, const BwdRecord& r) {
    // Works on a copy, so the caller's record keeps its unpadded size and can be changed and
    // appended again.
    std::vector<uint8_t> b = r.bytes;
    // Rounds up to the next multiple of 4: 13 bytes become 16, while 16 stay 16. It must come
    // before the length word is stored, or the length would miss the padding and a reader stepping
    // by it would land inside this record.
    b.resize((b.size() + 3) & ~size_t(3), 0);
    pf::StoreU32(b.data() + REC_LENGTH, uint32_t(b.size()));
    if (b.size() > f->largest) f->largest = uint32_t(b.size());
    f->bytes.insert(f->bytes.end(), b.begin(), b.end());
}

// Neither pads nor updates the largest size. Raw bytes whose count is no multiple of 4 leave the
// records after them unaligned.
void AppendBwdRaw(BwdFile* f, const std::vector<uint8_t>& raw) {
    f->bytes.insert(f->bytes.end(), raw.begin(), raw.end());
}

// The total counts the head as well as the records. Both words are computed anew from the current
// state, so more records may be appended and the file finished again; the returned image is a
// copy.
std::vector<uint8_t> FinishBwdFile(BwdFile* f) {
    pf::StoreU32(f->bytes.data() + BWD_HEAD_LENGTH, uint32_t(f->bytes.size()));
    pf::StoreU32(f->bytes.data() + BWD_HEAD_LARGEST, f->largest);
    return f->bytes;
}

bool WriteBwdFile(const std::string& path, BwdFile* f) {
    std::vector<uint8_t> image = FinishBwdFile(f);
    FILE* out = pf::OpenFile(path, "wb");
    if (!out) return false;
    size_t n = std::fwrite(image.data(), 1, image.size(), out);
    // The close is tested first so that it happens even after a short write. Buffered bytes may
    // reach the disk only at the close, so its failure counts as a failed write.
    return std::fclose(out) == 0 && n == image.size();
}

BwdRecord BwdObject(int16_t key, int16_t parent, int16_t mesh, const std::string& mesh_name, int32_t x,
                    int32_t y, int32_t z, int16_t collision, uint32_t kind) {
    BwdRecord r = NewBwdRecord("OBJ", OBJ_SIZE);
    // Signed values are stored by their bit pattern: a key of -1 becomes 0xFFFF and is -1 again
    // when read as a signed 16-bit word.
    PutBwd16(&r, OBJ_KEY, uint16_t(key));
    PutBwd16(&r, OBJ_PARENT, uint16_t(parent));
    PutBwd16(&r, OBJ_COLLISION, uint16_t(collision));
    PutBwd32(&r, OBJ_POSITION, uint32_t(x));
    PutBwd32(&r, OBJ_POSITION + 4, uint32_t(y));
    PutBwd32(&r, OBJ_POSITION + 8, uint32_t(z));
    PutBwd32(&r, OBJ_KIND, kind);
    PutBwd16(&r, OBJ_MESH, uint16_t(mesh));
    PutBwdText(&r, OBJ_NAME, OBJ_NAME_WIDTH, mesh_name);
    return r;
}

BwdRecord BwdGamepiece(int16_t body_key, int16_t cls) {
    BwdRecord r = NewBwdRecord("GP", GP_SIZE);
    PutBwd16(&r, GP_BODY_KEY, uint16_t(body_key));
    PutBwd16(&r, GP_CLASS, uint16_t(cls));
    return r;
}

// One number-and-name layout serves several tags; IncludeWorldFile reads the same two fields back.
BwdRecord BwdNamed(const std::string& tag, int16_t number, const std::string& name) {
    BwdRecord r = NewBwdRecord(tag, NAMED_SIZE);
    PutBwd16(&r, NAMED_NUMBER, uint16_t(number));
    PutBwdText(&r, NAMED_NAME, NAMED_NAME_WIDTH, name);
    return r;
}

BwdRecord BwdKeyOnly(const std::string& tag, int16_t key) {
    BwdRecord r = NewBwdRecord(tag, KEYREC_SIZE);
    PutBwd16(&r, KEYREC_KEY, uint16_t(key));
    return r;
}

BwdRecord BwdEmpty(const std::string& tag) {
    return NewBwdRecord(tag, REC_MIN);
}

BwdRecord BwdGps(const BwdUnitSpec& u) {
    BwdRecord r = NewBwdRecord("GPS", GPS_SIZE);
    PutBwd16(&r, GPS_CONFIG_NUMBER, uint16_t(u.config_number));
    PutBwd16(&r, GPS_CHASSIS_NUMBER, uint16_t(u.chassis_number));
    PutBwd8(&r, GPS_STAR, u.star);
    PutBwd8(&r, GPS_LEADER, u.leader);
    PutBwd8(&r, GPS_CONTROL, u.control);
    // The skills are consecutive 16-bit words, so skill 3 lies 6 bytes after GPS_SKILLS.
    for (int i = 0; i < 8; ++i) PutBwd16(&r, GPS_SKILLS + 2 * size_t(i), u.skills[i]);
    PutBwd16(&r, GPS_KINDS, u.objective_kinds);
    PutBwd16(&r, GPS_UNIT_WORD, u.unit_word);
    PutBwdText(&r, GPS_CHASSIS, GPS_FILE_NAME_WIDTH, u.chassis);
    PutBwdText(&r, GPS_CONFIG, GPS_FILE_NAME_WIDTH, u.config);
    // The names keep a NUL inside their fields.
    PutBwdText(&r, GPS_UNIT_NAME, GPS_PERSON_NAME_WIDTH - 1, u.unit_name);
    PutBwdText(&r, GPS_PILOT, GPS_PERSON_NAME_WIDTH - 1, u.pilot);
    return r;
}

BwdRecord BwdNavPoint(const BwdNav& n) {
    BwdRecord r = NewBwdRecord("NAVP", NAVP_SIZE);
    PutBwd32(&r, NAVP_POSITION, uint32_t(n.x));
    PutBwd32(&r, NAVP_POSITION + 4, uint32_t(n.y));
    PutBwd32(&r, NAVP_POSITION + 8, uint32_t(n.z));
    PutBwd32(&r, NAVP_HEADING, uint32_t(n.heading));
    PutBwd16(&r, NAVP_ACTIVE, uint16_t(n.active));
    PutBwd16(&r, NAVP_STATUS, n.status);
    PutBwd16(&r, NAVP_OWNER, uint16_t(n.owner));
    PutBwd16(&r, NAVP_STAR, uint16_t(n.star));
    PutBwd16(&r, NAVP_RADIUS, n.radius_m);
    PutBwd16(&r, NAVP_KINDS, n.kinds);
    PutBwdText(&r, NAVP_NAME, NAVP_NAME_WIDTH - 1, n.name);  // cut to 20 characters, a NUL kept
    return r;
}

// An entry carries no star number: ReadStarTable takes its position as the star, so the order of
// the entries matters. The count is not stored either and follows from the record length.
BwdRecord BwdStarTable(const std::vector<BwdStarEntry>& entries) {
    BwdRecord r = NewBwdRecord("STAR", STAR_ENTRIES + STAR_ENTRY_SIZE * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t at = STAR_ENTRIES + STAR_ENTRY_SIZE * i;
        PutBwd32(&r, at + STARE_GROUP, uint32_t(entries[i].group));
        PutBwd32(&r, at + STARE_SIDE, uint32_t(entries[i].side));
        PutBwdText(&r, at + STARE_FORMATION, STARE_FORMATION_WIDTH, entries[i].formation);
    }
    return r;
}

BwdRecord BwdFormation(const std::string& name, const std::vector<BwdSlot>& slots) {
    BwdRecord r = NewBwdRecord("FTBL", FTBL_SLOTS + FTBL_SLOT_SIZE * slots.size());
    PutBwdText(&r, FTBL_NAME, FTBL_NAME_WIDTH, name);
    for (size_t i = 0; i < slots.size(); ++i) {
        size_t at = FTBL_SLOTS + FTBL_SLOT_SIZE * i;
        PutBwd32(&r, at + FTBLS_X, uint32_t(slots[i].x));
        PutBwd32(&r, at + FTBLS_Z, uint32_t(slots[i].z));
        // Stored as 16.16 fixed point, so 90 degrees is 5898240; ReadFormationTable divides by
        // 65536 to get the degrees back.
        PutBwd32(&r, at + FTBLS_HEADING, uint32_t(slots[i].heading));
    }
    return r;
}

BwdRecord BwdScenarioTable(const std::vector<std::string>& names) {
    BwdRecord r = NewBwdRecord("STBL", STBL_NAMES + STBL_NAME_WIDTH * names.size());
    for (size_t i = 0; i < names.size(); ++i)
        PutBwdText(&r, STBL_NAMES + STBL_NAME_WIDTH * i, STBL_NAME_WIDTH, names[i]);
    return r;
}

// The star picks the slot in which ReadMissionTable keeps the table, and that function refuses
// values outside 0 to 15. Objective fields are written at plain offsets within each objective
// record.
BwdRecord BwdMissionTable(int32_t star, int32_t time_limit, const std::vector<BwdObjective>& objectives,
                          const std::string& success_voice, const std::string& failure_voice) {
    BwdRecord r = NewBwdRecord("MTBL", MTBL_OBJECTIVES + MTBL_OBJECTIVE_SIZE * objectives.size());
    PutBwd32(&r, MTBL_STAR, uint32_t(star));
    PutBwd32(&r, MTBL_TIME_LIMIT, uint32_t(time_limit));
    PutBwdText(&r, MTBL_SUCCESS_VOICE, 10, success_voice);  // 11 characters with the NUL
    PutBwdText(&r, MTBL_FAILURE_VOICE, 10, failure_voice);
    for (size_t i = 0; i < objectives.size(); ++i) {
        const BwdObjective& o = objectives[i];
        size_t at = MTBL_OBJECTIVES + MTBL_OBJECTIVE_SIZE * i;  // the objective record of the cockpit
        PutBwd32(&r, at, o.kind);
        PutBwd8(&r, at + 4, o.visible ? 'V' : 0);
        PutBwd8(&r, at + 6, 1);  // every listed condition; with none listed it runs from the start
        PutBwd32(&r, at + 42, uint32_t(o.time_limit));
        PutBwd8(&r, at + 46, o.cls);
        PutBwd8(&r, at + 47, o.mandatory ? 'M' : 0);
        // Each text stops one byte short of the next field, and that byte keeps its zero from
        // NewBwdRecord as the NUL. This one fills 52 to 61 and leaves 62, with the next text at
        // 63; the name at 74 fills up to 81 and leaves 82.
        PutBwdText(&r, at + 52, 10, o.success_voice);
        PutBwdText(&r, at + 63, 10, o.failure_voice);
        PutBwdText(&r, at + 74, 8, o.name);
        PutBwd16(&r, at + 83, 0xFFFF);
        PutBwd16(&r, at + 85, 0xFFFF);
        PutBwdText(&r, at + 87, 63, o.text);
    }
    return r;
}

BwdRecord BwdTask(int16_t kind, int32_t period, const std::string& text) {
    // The record is sized to its text, with one byte more for the NUL: "abc" needs TSK_TEXT + 4
    // bytes before the padding of the append.
    BwdRecord r = NewBwdRecord("TSK", TSK_TEXT + text.size() + 1);
    PutBwd16(&r, TSK_KIND, uint16_t(kind));
    PutBwd32(&r, TSK_PERIOD, uint32_t(period));
    PutBwdText(&r, TSK_TEXT, text.size() + 1, text);
    return r;
}

BwdRecord BwdGamething(int16_t key, int16_t replacement, uint16_t kinds, const std::string& name) {
    BwdRecord r = NewBwdRecord("GT", GT_SIZE);
    PutBwd16(&r, GT_KEY, uint16_t(key));
    PutBwd16(&r, GT_REPLACEMENT, uint16_t(replacement));
    PutBwd16(&r, GT_KINDS, kinds);
    PutBwdText(&r, GT_NAME, GT_NAME_WIDTH - 1, name);  // a NUL kept
    return r;
}

BwdRecord BwdPlanet(int32_t gravity_16_16, int32_t day_seconds) {
    BwdRecord r = NewBwdRecord("PLNT", PLNT_SIZE);
    // In 16.16 fixed point, 1.0 is stored as 65536.
    PutBwd32(&r, PLNT_GRAVITY, uint32_t(gravity_16_16));
    PutBwd32(&r, PLNT_DAY_LENGTH, uint32_t(day_seconds));
    return r;
}

// Uses the default zero counts and version text, and keeps the units in the order given. An empty
// list still yields a complete image with the head, REV and DTBL.
std::vector<uint8_t> WriteStarFileImage(const std::vector<BwdUnitSpec>& units) {
    BwdFile f = BeginBwdFile();
    for (const BwdUnitSpec& u : units) AppendBwdRecord(&f, BwdGps(u));
    return FinishBwdFile(&f);
}

}  // namespace krv
