// World-file writer.
#include "sim/util/world/bwd_writer.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace krv {

BwdRecord NewBwdRecord(const std::string& tag, size_t length) {
    BwdRecord r;
    r.tag = tag.substr(0, 4);
    r.bytes.assign(length < 8 ? 8 : length, 0);
    for (size_t i = 0; i < r.tag.size(); ++i) r.bytes[i] = uint8_t(r.tag[i]);
    return r;
}

void PutBwd8(BwdRecord* r, size_t at, uint8_t v) {
    if (at + 1 > r->bytes.size()) r->bytes.resize(at + 1, 0);
    r->bytes[at] = v;
}
void PutBwd16(BwdRecord* r, size_t at, uint16_t v) {
    PutBwd8(r, at, uint8_t(v));
    PutBwd8(r, at + 1, uint8_t(v >> 8));
}
void PutBwd32(BwdRecord* r, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) PutBwd8(r, at + size_t(i), uint8_t(v >> (8 * i)));
}
void PutBwdText(BwdRecord* r, size_t at, size_t width, const std::string& text) {
    for (size_t i = 0; i < width; ++i) PutBwd8(r, at + i, i < text.size() ? uint8_t(text[i]) : 0);
}

namespace {
void Put32At(std::vector<uint8_t>* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + size_t(i)] = uint8_t(v >> (8 * i));
}
}  // namespace

BwdFile BeginBwdFile(const BwdCounts& counts, const char* version) {
    BwdFile f{};
    f.bytes.assign(12, 0);
    f.bytes[0] = 'B';
    f.bytes[1] = 'W';
    f.bytes[2] = 'D';
    BwdRecord rev = NewBwdRecord("REV", 12);
    for (int i = 0; i < 4 && version && version[i]; ++i) rev.bytes[8 + size_t(i)] = uint8_t(version[i]);
    AppendBwdRecord(&f, rev);
    BwdRecord dtbl = NewBwdRecord("DTBL", 28);
    PutBwd16(&dtbl, 8, uint16_t(counts.gamepieces));
    PutBwd16(&dtbl, 12, uint16_t(counts.segments));
    PutBwd16(&dtbl, 14, uint16_t(counts.objects));
    PutBwd16(&dtbl, 20, uint16_t(counts.callbacks));
    PutBwd16(&dtbl, 22, uint16_t(counts.anim_tracks));
    PutBwd32(&dtbl, 24, uint32_t(counts.anim_bytes));
    AppendBwdRecord(&f, dtbl);
    return f;
}

void AppendBwdRecord(BwdFile* f, const BwdRecord& r) {
    std::vector<uint8_t> b = r.bytes;
    b.resize((b.size() + 3) & ~size_t(3), 0);
    Put32At(&b, 4, uint32_t(b.size()));
    if (b.size() > f->largest) f->largest = uint32_t(b.size());
    f->bytes.insert(f->bytes.end(), b.begin(), b.end());
}

void AppendBwdRaw(BwdFile* f, const std::vector<uint8_t>& raw) {
    f->bytes.insert(f->bytes.end(), raw.begin(), raw.end());
}

std::vector<uint8_t> FinishBwdFile(BwdFile* f) {
    Put32At(&f->bytes, 4, uint32_t(f->bytes.size()));
    Put32At(&f->bytes, 8, f->largest);
    return f->bytes;
}

bool WriteBwdFile(const std::string& path, BwdFile* f) {
    std::vector<uint8_t> image = FinishBwdFile(f);
    FILE* out = pf::OpenFile(path, "wb");
    if (!out) return false;
    size_t n = std::fwrite(image.data(), 1, image.size(), out);
    return std::fclose(out) == 0 && n == image.size();
}

BwdRecord BwdObject(int16_t key, int16_t parent, int16_t mesh, const std::string& mesh_name, int32_t x,
                    int32_t y, int32_t z, int16_t collision, uint32_t kind) {
    BwdRecord r = NewBwdRecord("OBJ", 70);
    PutBwd16(&r, 8, uint16_t(key));
    PutBwd16(&r, 10, uint16_t(parent));
    PutBwd16(&r, 12, uint16_t(collision));
    PutBwd32(&r, 38, uint32_t(x));
    PutBwd32(&r, 42, uint32_t(y));
    PutBwd32(&r, 46, uint32_t(z));
    PutBwd32(&r, 52, kind);
    PutBwd16(&r, 56, uint16_t(mesh));
    PutBwdText(&r, 58, 12, mesh_name);
    return r;
}

BwdRecord BwdGamepiece(int16_t body_key, int16_t cls) {
    BwdRecord r = NewBwdRecord("GP", 12);
    PutBwd16(&r, 8, uint16_t(body_key));
    PutBwd16(&r, 10, uint16_t(cls));
    return r;
}

BwdRecord BwdNamed(const std::string& tag, int16_t number, const std::string& name) {
    BwdRecord r = NewBwdRecord(tag, 22);
    PutBwd16(&r, 8, uint16_t(number));
    PutBwdText(&r, 10, 12, name);
    return r;
}

BwdRecord BwdKeyOnly(const std::string& tag, int16_t key) {
    BwdRecord r = NewBwdRecord(tag, 12);
    PutBwd16(&r, 8, uint16_t(key));
    return r;
}

BwdRecord BwdEmpty(const std::string& tag) {
    return NewBwdRecord(tag, 8);
}

BwdRecord BwdGps(const BwdUnitSpec& u) {
    BwdRecord r = NewBwdRecord("GPS", 98);
    PutBwd16(&r, 8, uint16_t(u.config_number));
    PutBwd16(&r, 10, uint16_t(u.chassis_number));
    PutBwd8(&r, 12, u.star);
    PutBwd8(&r, 13, u.leader);
    PutBwd8(&r, 14, u.control);
    for (int i = 0; i < 8; ++i) PutBwd16(&r, 16 + 2 * size_t(i), u.skills[i]);
    PutBwd16(&r, 32, u.objective_kinds);
    PutBwd16(&r, 34, u.unit_word);
    PutBwdText(&r, 36, 8, u.chassis);
    PutBwdText(&r, 45, 8, u.config);
    PutBwdText(&r, 54, 21, u.unit_name);
    PutBwdText(&r, 76, 21, u.pilot);
    return r;
}

BwdRecord BwdNavPoint(const BwdNav& n) {
    BwdRecord r = NewBwdRecord("NAVP", 58);
    PutBwd32(&r, 8, uint32_t(n.x));
    PutBwd32(&r, 12, uint32_t(n.y));
    PutBwd32(&r, 16, uint32_t(n.z));
    PutBwd32(&r, 20, uint32_t(n.heading));
    PutBwd16(&r, 24, uint16_t(n.active));
    PutBwd16(&r, 26, n.status);
    PutBwd16(&r, 28, uint16_t(n.owner));
    PutBwd16(&r, 30, uint16_t(n.star));
    PutBwd16(&r, 32, n.radius_m);
    PutBwd16(&r, 34, n.kinds);
    PutBwdText(&r, 36, 20, n.name);
    return r;
}

BwdRecord BwdStarTable(const std::vector<BwdStarEntry>& entries) {
    BwdRecord r = NewBwdRecord("STAR", 8 + 24 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        PutBwd32(&r, 8 + 24 * i, uint32_t(entries[i].group));
        PutBwd32(&r, 12 + 24 * i, uint32_t(entries[i].side));
        PutBwdText(&r, 16 + 24 * i, 16, entries[i].formation);
    }
    return r;
}

BwdRecord BwdFormation(const std::string& name, const std::vector<BwdSlot>& slots) {
    BwdRecord r = NewBwdRecord("FTBL", 24 + 12 * slots.size());
    PutBwdText(&r, 8, 16, name);
    for (size_t i = 0; i < slots.size(); ++i) {
        PutBwd32(&r, 24 + 12 * i, uint32_t(slots[i].x));
        PutBwd32(&r, 28 + 12 * i, uint32_t(slots[i].z));
        PutBwd32(&r, 32 + 12 * i, uint32_t(slots[i].heading));
    }
    return r;
}

BwdRecord BwdScenarioTable(const std::vector<std::string>& names) {
    BwdRecord r = NewBwdRecord("STBL", 8 + 12 * names.size());
    for (size_t i = 0; i < names.size(); ++i) PutBwdText(&r, 8 + 12 * i, 12, names[i]);
    return r;
}

BwdRecord BwdMissionTable(int32_t star, int32_t time_limit, const std::vector<BwdObjective>& objectives) {
    BwdRecord r = NewBwdRecord("MTBL", 38 + 151 * objectives.size());
    PutBwd32(&r, 8, uint32_t(star));
    PutBwd32(&r, 12, uint32_t(time_limit));
    for (size_t i = 0; i < objectives.size(); ++i) {
        const BwdObjective& o = objectives[i];
        size_t at = 38 + 151 * i;
        PutBwd32(&r, at, o.kind);
        PutBwd8(&r, at + 4, o.visible ? 'V' : 0);
        PutBwd32(&r, at + 42, uint32_t(o.time_limit));
        PutBwd8(&r, at + 46, o.cls);
        PutBwd8(&r, at + 47, o.mandatory ? 'M' : 0);
        PutBwdText(&r, at + 74, 8, o.name);
        PutBwd16(&r, at + 83, 0xFFFF);
        PutBwd16(&r, at + 85, 0xFFFF);
        PutBwdText(&r, at + 87, 63, o.text);
    }
    return r;
}

BwdRecord BwdTask(int16_t kind, int32_t period, const std::string& text) {
    BwdRecord r = NewBwdRecord("TSK", 14 + text.size() + 1);
    PutBwd16(&r, 8, uint16_t(kind));
    PutBwd32(&r, 10, uint32_t(period));
    PutBwdText(&r, 14, text.size() + 1, text);
    return r;
}

BwdRecord BwdGamething(int16_t key, int16_t replacement, uint16_t kinds, const std::string& name) {
    BwdRecord r = NewBwdRecord("GT", 76);
    PutBwd16(&r, 8, uint16_t(key));
    PutBwd16(&r, 10, uint16_t(replacement));
    PutBwd16(&r, 26, kinds);
    PutBwdText(&r, 32, 21, name);
    return r;
}

BwdRecord BwdPlanet(int32_t gravity_16_16, int32_t day_seconds) {
    BwdRecord r = NewBwdRecord("PLNT", 80);
    PutBwd32(&r, 8, uint32_t(gravity_16_16));
    PutBwd32(&r, 20, uint32_t(day_seconds));
    return r;
}

std::vector<uint8_t> WriteStarFileImage(const std::vector<BwdUnitSpec>& units) {
    BwdFile f = BeginBwdFile();
    for (const BwdUnitSpec& u : units) AppendBwdRecord(&f, BwdGps(u));
    return FinishBwdFile(&f);
}

}  // namespace krv
