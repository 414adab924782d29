// The world-script compiler.
#include "tools/content/worlds/worldscript.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <tuple>
#include <type_traits>

#include "sim/graphics/world/weather.h"
#include "sim/util/world/bwd_writer.h"

namespace krvworld {

namespace {

using krv::BwdRecord;
using krv::PutBwd16;
using krv::PutBwd32;
using krv::PutBwd8;
using krv::PutBwdText;

// Turns a world script, a text with one record per line, into the bytes of a BWD file.
// Compiler::Run splits the whole source first, gathers the lower-case entry lines under each
// record, and hands the record line to Special, which builds list-like records and the shorthand
// lines that expand to several. What Special does not know goes to Record, driven by the table in
// Tags. The BWD line must come first, and a terrain or ground line before a height that uses
// "ground". The first error stops the run, and the file is put together only after the last line
// has passed.
enum class F {
    // Record treats I16 and U16 alike: both take -32768..65535 and keep the low 16 bits, so -1 and
    // 0xFFFF store the same bytes.
    I8, I16, U16, I32,
    Fix,     // a number stored as 16.16
    Text,    // width bytes, the last one kept for the terminator
    Vec,     // three i32 (centimetres); y may be "ground"
    Angles,  // three i32 16.16 degrees
    VecFix,  // three i32 16.16 (centimetres)
    Res,     // s16 number at offset, name of width 12 at offset + 2: a name, or number=<n>
};
// One name=value of a fixed record. The fallback is text and runs through the same parsing as a
// given value. A Text width counts the terminator, so 22 leaves 21 characters.
struct Field {
    const char* name;
    F type;
    uint16_t offset;
    uint16_t width;  // Text
    const char* fallback;  // the value when the field is not given (nullptr: 0)
};
// The length is that of the whole record with its 8-byte head, so a record without fields, such as
// TERR, has length 8. Record does not compare offsets with it: a new field has to end inside the
// length, as OBJ's mesh does at 56 + 2 + 12 = 70 of 72.
struct Tag {
    const char* tag;
    uint16_t length;
    std::vector<Field> fields;
};

// The records with fixed layouts. Offsets count from the record head, as the reader's do.
const std::vector<Tag>& Tags() {
    // Built on the first call and kept, so pointers to its entries stay valid. Changing a fallback
    // changes the output of scripts that leave the field out.
    static const std::vector<Tag> kTags = {
        {"PLNT", 80, {{"gravity", F::Fix, 8, 0, "1"}, {"days", F::I32, 16, 0, "365"}, {"day", F::I32, 20, 0, "3600"},
                      {"temperature", F::I32, 36, 0, "20"}, {"motiondiv", F::I32, 40}, {"map1", F::I32, 44},
                      {"map2", F::I32, 48}, {"motionlimit", F::Fix, 52}, {"eject", F::I32, 56},
                      {"shading", F::I32, 60}, {"effects", F::I32, 64}, {"nosky", F::I32, 68},
                      {"noground", F::I32, 72}}},
        {"CLIM", 16, {{"hearing", F::I16, 12}}},
        {"VIEW", 16, {{"near", F::I32, 8}, {"far", F::I32, 12}}},
        {"AFFL", 12, {{"group", F::I32, 8}}},
        {"TERR", 8, {}},
        {"INIT", 24, {{"phase", F::I32, 16, 0, "-1"}, {"daynum", F::I16, 20}}},
        {"LITE", 44, {{"light", F::Vec, 16}, {"ambient", F::I16, 28}, {"kind", F::I16, 30}, {"fade", F::I32, 32},
                      {"ground", F::I32, 40}}},
        {"GNDM", 12, {{"colour", F::I32, 8}}},
        {"SKYM", 12, {{"colour", F::I32, 8}}},
        {"HRZM", 16, {{"colour", F::I32, 8}, {"second", F::I32, 12}}},
        {"VWST", 36, {{"at", F::Vec, 8}, {"rot", F::Angles, 20}, {"zoom", F::Fix, 32, 0, "1"}}},
        {"BMPJ", 24, {{"picture", F::Res, 8}}},
        {"BMID", 12, {{"instance", F::I16, 8}, {"spare", F::I16, 10, 0, "-1"}}},
        {"BSEC", 12, {{"instance", F::I16, 8}, {"ticks", F::I16, 10}}},
        {"BMEN", 12, {{"instance", F::I16, 8}, {"mode", F::I16, 10}}},
        {"FPRJ", 16, {{"first", F::I16, 8, 0, "-1"}, {"second", F::I16, 10, 0, "-1"}, {"id", F::I16, 12, 0, "-1"}}},
        {"PLGO", 20, {{"offset", F::VecFix, 8}}},
        {"BLKX", 44, {{"scale", F::Vec, 8, 0, "1,1,1"}, {"rot", F::Angles, 20}, {"offset", F::Vec, 32}}},
        {"BLK", 32, {{"min", F::Vec, 8}, {"size", F::Vec, 20}}},
        {"REPR", 8, {}}, {"ENDR", 8, {}}, {"ELSB", 8, {}}, {"ENDB", 8, {}}, {"MOFF", 8, {}}, {"MON", 8, {}},
        {"OBJ", 72, {{"key", F::I16, 8}, {"parent", F::I16, 10, 0, "-1"}, {"collision", F::I16, 12},
                     {"scale", F::Vec, 14}, {"rot", F::Angles, 26}, {"at", F::Vec, 38}, {"flags", F::I16, 50},
                     {"kind", F::I32, 52}, {"mesh", F::Res, 56}}},
        {"SCRG", 12, {{"key", F::I16, 8}}},
        {"THNG", 12, {{"key", F::I16, 8}}},
        {"EYEO", 12, {{"key", F::I16, 8}}},
        {"LITO", 12, {{"key", F::I16, 8}}},
        {"GP", 12, {{"key", F::I16, 8}, {"class", F::I16, 10, 0, "1"}}},
        {"CPTF", 24, {{"layout", F::Res, 8}}},
        {"HUDF", 24, {{"layout", F::Res, 8}}},
        {"MGDF", 24, {{"layout", F::Res, 8}}},
        {"PITF", 24, {{"file", F::Res, 8}}},
        {"VPTF", 24, {{"file", F::Res, 8}}},
        {"INCL", 24, {{"file", F::Res, 8}}},
        {"ANIM", 24, {{"file", F::Res, 8}}},
        {"MUSI", 24, {{"music", F::Res, 8}}},
        {"ASND", 24, {{"sound", F::Res, 8}}},
        {"LTBL", 24, {{"table", F::Res, 8}}},
        {"POFO", 12, {{"key", F::I16, 8}, {"index", F::I16, 10}}},
        {"GT", 76, {{"key", F::I16, 8}, {"replacement", F::I16, 10, 0, "-1"}, {"hit", F::I16, 24},
                    {"kinds", F::U16, 26}, {"flags", F::U16, 28}, {"name", F::Text, 32, 22},
                    {"name2", F::Text, 54, 22}}},
        {"OBJL", 12, {{"key", F::I16, 8}, {"value", F::I16, 10, 0, "-1"}}},
        {"BTHG", 12, {{"key", F::I16, 8}, {"projectile", F::I16, 10}}},
        {"XPLO", 16, {{"key", F::I16, 8, 0, "-1"}, {"anim", F::I16, 10, 0, "-1"}, {"effect", F::I16, 12}}},
        {"NAVP", 60, {{"at", F::Vec, 8}, {"heading", F::Fix, 20}, {"active", F::I16, 24, 0, "1"},
                      {"status", F::U16, 26}, {"owner", F::I16, 28}, {"star", F::I16, 30},
                      {"radius", F::U16, 32, 0, "50"}, {"kinds", F::U16, 34}, {"name", F::Text, 36, 21}}},
        {"NAVO", 16, {{"key", F::I16, 10}, {"radius", F::I16, 12, 0, "50"}, {"kinds", F::U16, 14}}},
        {"POS", 24, {{"key", F::I16, 8}, {"at", F::Vec, 10}}},
        {"ROT", 24, {{"key", F::I16, 8}, {"rot", F::Vec, 10}}},
        {"ANM2", 16, {{"flags", F::I16, 8}, {"ticks", F::I16, 10}, {"count", F::I16, 12, 0, "1"},
                      {"shape", F::I16, 14, 0, "1"}}},
        {"MLIT", 32, {{"at", F::Vec, 8}, {"value", F::I32, 20}, {"kind", F::I32, 28}}},
        {"CAMO", 16, {{"group", F::I32, 8}, {"camo", F::I32, 12}}},
    };
    return kTags;
}

// What the "ordnance" and "effects" lines place: so many objects of a mesh for a kind.
struct OrdnanceSlots {
    // The kind goes into the BTHG record's projectile field; the count is how many pairs of object
    // and BTHG record are made for it.
    int kind, count;
    const char* mesh;
};
// Each row of the table takes a block of 40 keys from here, by its place in the table and not by
// its kind: kind 22 is row 12 and gets 2000 + 12 * 40 = 2480. A count above 40 would run into the
// next row's keys.
constexpr long kOrdnanceKeys = 2000;
const OrdnanceSlots kOrdnance[] = {
    {0, 4, "shotbeam"}, {1, 12, "shotbeam"}, {2, 4, "shotbeam"}, {3, 16, "shotmsl"}, {4, 24, "shotmsl"},
    {5, 32, "shotslug"}, {6, 4, "shotion"}, {7, 4, "shotslug"},  {8, 8, "shotslug"},  {9, 4, "shotmsl"},
    {10, 4, "shotmsl"},  {12, 4, "shotmsl"},  {22, 1, "shotmsl"},
};
struct EffectSlots {
    int kind, count;
    const char* mesh;
};
// The 36 rows take blocks of 40 keys from 4000 up to 5439. The ordnance blocks must end below
// 4000, which leaves them room for 50 rows, and a script that uses these lines should keep its own
// keys clear of both ranges.
constexpr long kEffectKeys = 4000;
const EffectSlots kEffects[] = {
    {0, 4, "fxspark"},  {1, 4, "fxspark"},  {2, 4, "fxspark"},  {3, 8, "fxfire"},   {4, 8, "fxfire"},
    {5, 8, "fxspark"},  {6, 3, "fxion"},    {7, 6, "fxbang"},   {8, 8, "fxspark"},  {9, 8, "fxpuff"},
    {10, 4, "fxflame"}, {11, 32, "fxchunk"}, {12, 6, "fxfire"},  {13, 6, "fxblast"}, {14, 2, "fxspark"},
    {15, 2, "fxspark"}, {16, 2, "fxspark"}, {17, 3, "fxfire"},  {18, 2, "fxspark"}, {19, 3, "fxfire"},
    {20, 3, "fxfire"},  {21, 2, "fxion"},   {22, 1, "fxnuke"},  {23, 4, "fxmuzz"},  {24, 4, "fxmuzz"},
    {25, 4, "fxjet"},   {26, 4, "fxmuzz"},  {27, 4, "fxmuzz"},  {28, 4, "fxmuzz"},  {29, 4, "fxmuzz"},
    {30, 4, "fxmuzz"},  {31, 4, "fxmuzz"},  {32, 2, "fxmuzz"},  {33, 2, "fxmuzz"},  {34, 2, "fxbang"},
    {35, 2, "fxblast"},
};

// One source line in words. The fields are a list and not a map because some records repeat a key,
// such as slot= or point=, and the order of the repeats is the order in the record.
struct Line {
    int number = 0;
    std::string word;                                          // the tag or entry word
    std::vector<std::pair<std::string, std::string>> fields;  // key=value, in order
    std::vector<std::string> args;                             // words without '='
};

// Splits a line into words; quotes keep blanks in a value.
bool SplitLine(const std::string& text, Line* line, std::string* why) {
    // One pass over the characters with two flags: quoted while inside quotes, where blanks and #
    // are plain text, and any once the word has had a quote, so that "" counts as a word though it
    // is empty.
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A closing quote does not end the word, which runs on to the next blank: name="Nav
            // Alpha" is one word with the value Nav Alpha.
            if (c == '"') quoted = false;
            else cur += c;
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == '#') {
            // A # outside quotes ends the line even in the middle of a word; what stands before it
            // is still kept below.
            break;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            // Runs of blanks add no empty words. A carriage return counts as a blank, so sources
            // with CR LF line ends read the same.
            if (any || !cur.empty()) words.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    if (quoted) {
        *why = "a quote is not closed";
        return false;
    }
    if (any || !cur.empty()) words.push_back(cur);
    // A blank or comment line succeeds with an empty word, which Run takes as nothing to compile.
    if (words.empty()) return true;
    line->word = words[0];
    for (size_t i = 1; i < words.size(); ++i) {
        // Split at the first =, so a value may hold more of them: text=a=b gives text and a=b. A
        // word that begins with = has no key and counts as an argument.
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos || eq == 0) line->args.push_back(words[i]);
        else line->fields.push_back({words[i].substr(0, eq), words[i].substr(eq + 1)});
    }
    return true;
}

// One instance compiles one source: the head, the current terrain, the error and the records
// gathered so far are kept between lines, and Run does not clear them. When a method that returns
// bool gives false, Fail has already stored a message.
class Compiler {
public:
    // Keeps a reference to the context, which must outlive the object.
    Compiler(const CompileContext& c, const std::string& label) : ctx_(c), label_(label) {}
    bool Run(const std::string& source, std::vector<uint8_t>* out, std::string* error);

private:
    // Keeps the first message and drops later ones, so a caller can add its usage text after Int
    // or Num has failed and the more exact message stays. The number comes from line_, which must
    // be on the offending line before the call. Returns false so that a check can end with return
    // Fail(...).
    bool Fail(const std::string& why) {
        if (error_.empty()) error_ = label_ + ":" + std::to_string(line_) + ": " + why;
        return false;
    }
    bool Int(const std::string& v, long* out);
    bool Num(const std::string& v, double* out);
    bool Vec(const std::string& v, bool ground_ok, double out[3]);
    const std::string* Get(const Line& l, const char* key) const;
    bool CheckKeys(const Line& l, const std::vector<std::string>& known);
    bool Record(const Tag& t, const Line& l, BwdRecord* r);
    bool Special(const Line& l, const std::vector<Line>& entries, bool* handled);
    void Emit(const BwdRecord& r) { records_.push_back(r); }

    const CompileContext& ctx_;
    // terrain_ stays empty until a terrain or ground line names one; later lines take their ground
    // heights from the latest.
    std::string label_, error_, terrain_;
    int line_ = 0;
    bool have_head_ = false;
    krv::BwdCounts counts_{};
    std::string version_ = "1.22";
    std::vector<BwdRecord> records_;
};

// Base 0 lets the text choose: 1024 is decimal, 0x400 the same number in hex, and a leading zero
// means octal, so 010 is 8. The whole text has to be used up, so 12cm fails.
bool Compiler::Int(const std::string& v, long* out) {
    char* end = nullptr;
    *out = std::strtol(v.c_str(), &end, 0);
    if (v.empty() || *end) return Fail("not a whole number: " + v);
    return true;
}

// Takes what strtod takes, such as -0.5 or 1e3, under the same rule that nothing may be left over.
bool Compiler::Num(const std::string& v, double* out) {
    char* end = nullptr;
    *out = std::strtod(v.c_str(), &end);
    if (v.empty() || *end) return Fail("not a number: " + v);
    return true;
}

// Reads x,y,z. With ground_ok the middle part may be ground, ground+50 or ground-20: the height of
// the current terrain at x and z plus the number after the word.
bool Compiler::Vec(const std::string& v, bool ground_ok, double out[3]) {
    std::vector<std::string> parts;
    std::stringstream s(v);
    for (std::string p; std::getline(s, p, ',');) parts.push_back(p);
    if (parts.size() != 3) return Fail("expected three numbers x,y,z: " + v);
    // x and z come first because a ground height is looked up at them.
    if (!Num(parts[0], &out[0]) || !Num(parts[2], &out[2])) return false;
    if (parts[1].rfind("ground", 0) == 0) {
        if (!ground_ok) return Fail("a ground height is only for positions");
        if (terrain_.empty()) return Fail("\"ground\" needs a terrain line before it");
        double extra = 0;
        // 6 is the length of "ground". From ground+700 the rest is +700, which Num reads with its
        // sign; a bare ground adds nothing.
        if (parts[1].size() > 6 && !Num(parts[1].substr(6), &extra)) return false;
        float y = 0;
        if (!ctx_.ground || !ctx_.ground(terrain_, float(out[0]), float(out[2]), &y))
            return Fail("unknown terrain " + terrain_);
        out[1] = double(y) + extra;
        return true;
    }
    return Num(parts[1], &out[1]);
}

// Null when the key is absent, which differs from a key with an empty value. Of repeated keys the
// last wins; records that allow repeats walk the fields themselves. The pointer is into the line
// and lasts no longer than it.
const std::string* Compiler::Get(const Line& l, const char* key) const {
    const std::string* found = nullptr;
    for (const auto& [k, v] : l.fields)
        if (k == key) found = &v;
    return found;
}

// Catches misspelt names, which would otherwise be passed over, as the callers look up just the
// keys they know.
bool Compiler::CheckKeys(const Line& l, const std::vector<std::string>& known) {
    for (const auto& [k, v] : l.fields) {
        bool ok = false;
        for (const std::string& n : known) ok |= n == k;
        if (!ok) return Fail(l.word + " has no field " + k);
    }
    return true;
}

// To the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t Round(double v) {
    return int32_t(std::lround(v));
}

// Builds a record from its table entry. The loop goes over the table's fields and not the line's,
// so the order on the line does not matter and a field left out gets its fallback. A failure can
// leave the record partly filled, so it may be used only on true.
bool Compiler::Record(const Tag& t, const Line& l, BwdRecord* r) {
    std::vector<std::string> known;
    for (const Field& f : t.fields) {
        known.push_back(f.name);
        if (f.type == F::Res) known.push_back("number");
    }
    if (!CheckKeys(l, known)) return false;
    if (!l.args.empty()) return Fail(l.word + ": expected name=value, not " + l.args[0]);
    *r = krv::NewBwdRecord(t.tag, t.length);
    for (const Field& f : t.fields) {
        const std::string* given = Get(l, f.name);
        const std::string value = given ? *given : (f.fallback ? f.fallback : "");
        if (f.type == F::Res) {
            const std::string* number = Get(l, "number");
            // -1 is stored as 0xFFFF and marks a resource given by name. With mesh=kvbody, OBJ
            // holds -1 at 56 and the name from 58.
            long n = -1;
            if (number && !Int(*number, &n)) return false;
            if (!number && !given) return Fail(l.word + " needs " + f.name + "=<name> or number=<n>");
            if (value.size() > 12) return Fail("a name holds at most 12 characters: " + value);
            PutBwd16(r, f.offset, uint16_t(n));
            PutBwdText(r, f.offset + 2u, 12, value);
            continue;
        }
        // Nothing to parse for a field with neither value nor fallback; it keeps what the new
        // record holds. An empty text goes on, as it is a value of its own.
        if (value.empty() && f.type != F::Text) continue;
        long n = 0;
        double d = 0, v[3] = {0, 0, 0};
        switch (f.type) {
            case F::I8:
                if (!Int(value, &n)) return false;
                PutBwd8(r, f.offset, uint8_t(n));
                break;
            case F::I16:
            case F::U16:
                if (!Int(value, &n)) return false;
                // The range joins the signed and unsigned ones, so masks such as 0x8000 and values
                // such as -1 both pass; 70000 is refused rather than cut to 4464.
                if (n < -32768 || n > 65535) return Fail(std::string(f.name) + " does not fit 16 bits: " + value);
                PutBwd16(r, f.offset, uint16_t(n));
                break;
            case F::I32:
                if (!Int(value, &n)) return false;
                PutBwd32(r, f.offset, uint32_t(int32_t(n)));
                break;
            case F::Fix:
                if (!Num(value, &d)) return false;
                PutBwd32(r, f.offset, uint32_t(Round(d * 65536.0)));
                break;
            case F::Text:
                if (value.size() > size_t(f.width - 1))
                    return Fail(std::string(f.name) + " holds at most " + std::to_string(f.width - 1) + " characters");
                PutBwdText(r, f.offset, f.width - 1u, value);
                break;
            case F::Vec:
            case F::Angles:
            case F::VecFix:
                // Of the centimetre vectors only a position, the field named at, may use ground; a
                // size or scale has no place on the terrain to take a height from.
                if (!Vec(value, f.type == F::Vec && std::strcmp(f.name, "at") == 0, v)) return false;
                // Three values 4 bytes apart. Centimetres are stored whole; Angles and VecFix are
                // scaled, so rot=0,90,0 stores 90 * 65536 = 5898240 in the middle.
                for (int i = 0; i < 3; ++i)
                    PutBwd32(r, f.offset + 4u * unsigned(i),
                             uint32_t(f.type == F::Vec ? Round(v[i]) : Round(v[i] * 65536.0)));
                break;
            case F::Res:
                break;
        }
    }
    return true;
}

// The records whose layouts are lists, texts or several records.
bool Compiler::Special(const Line& l, const std::vector<Line>& entries, bool* handled) {
    *handled = true;
    // handled starts true and is cleared only at the very end, so a false return means an error
    // and not an unknown word.
    const std::string& w = l.word;
    // The branches that take no entry lines end with this. Records may have been emitted by then,
    // but an error keeps Run from writing any of them.
    auto no_entries = [&]() {
        if (entries.empty()) return true;
        // The message is to name the entry line and not the record above it.
        line_ = entries[0].number;
        return Fail(w + " takes no entry lines");
    };
    if (w == "BWD") {
        // The head just sets the counts and the version and adds nothing to records_, so
        // have_head_ is what tells that it was seen.
        if (have_head_ || !records_.empty()) return Fail("BWD comes once, before every record");
        if (!CheckKeys(l, {"gamepieces", "segments", "objects", "callbacks", "tracks", "animbytes", "version"}))
            return false;
        long v = 0;
        // A count that is not given stays 0. The stored field is a signed 16-bit number, hence the
        // upper limit of 32767.
        auto count = [&](const char* key, int16_t* to) {
            const std::string* s = Get(l, key);
            if (!s) return true;
            if (!Int(*s, &v)) return false;
            if (v < 0 || v > 32767) return Fail(std::string(key) + " must be 0..32767");
            *to = int16_t(v);
            return true;
        };
        if (!count("gamepieces", &counts_.gamepieces) || !count("segments", &counts_.segments) ||
            !count("objects", &counts_.objects) || !count("callbacks", &counts_.callbacks) ||
            !count("tracks", &counts_.anim_tracks))
            return false;
        if (const std::string* s = Get(l, "animbytes")) {
            if (!Int(*s, &v)) return false;
            counts_.anim_bytes = int32_t(v);
        }
        if (const std::string* s = Get(l, "version")) {
            if (s->size() != 4) return Fail("a version is four characters");
            version_ = *s;
        }
        have_head_ = true;
        return no_entries();
    }
    // The one argument names a terrain the ground heights know; it becomes the current one.
    auto take_terrain = [&](const char* usage) {
        if (l.args.size() != 1) return Fail(usage);
        float y = 0;
        // Only asks whether the terrain is known: the height at 0,0 is thrown away.
        if (!ctx_.ground || !ctx_.ground(l.args[0], 0, 0, &y)) return Fail("unknown terrain " + l.args[0]);
        terrain_ = l.args[0];
        return true;
    };
    // Sets the terrain for later ground heights without placing tiles; the terrain line below does
    // both.
    if (w == "ground") {
        if (!take_terrain("expected: ground <terrain>")) return false;
        return no_entries();
    }
    if (w == "terrain") {
        if (!take_terrain("expected: terrain <mesh>")) return false;
        // The terrain stands in the world as tiles without segments, collision class 5.
        if (!ctx_.terrain_tiles) return Fail("no terrain tiles known");
        // Tiles get the keys 1000, 1001 and so on in the order the context lists them, so a
        // script's other objects must stay off those numbers.
        int key = 1000;
        for (const std::string& tile : ctx_.terrain_tiles(terrain_)) {
            BwdRecord r = krv::BwdObject(int16_t(key++), -2, -1, tile, 0, 0, 0, 5, 0);
            r.bytes.resize(72, 0);
            Emit(r);
        }
        return no_entries();
    }
    if (w == "textures") {
        if (!l.args.empty() || !l.fields.empty()) return Fail("expected: textures");
        // Each known texture becomes a texture line with its number and name and goes through this
        // method again, so both ways share the checks and the two records. h is not looked at, as
        // texture is a word handled here.
        for (const auto& [n, name] : ctx_.textures) {
            Line t;
            t.number = l.number;
            t.word = "texture";
            t.args = {std::to_string(n), name};
            bool h = false;
            if (!Special(t, {}, &h)) return false;
        }
        return no_entries();
    }
    // The pooled objects the weapons and effects take their scene objects from: each an
    // object out of sight below the world and the record that hands it to its pool.
    auto pooled = [&](const char* tag, const char* field, long key, const std::string& mesh, long kind,
                      const char* object_kind) {
        // Fills in the two lines as a source would hold them and lets Record build them, so the
        // table's fallbacks apply.
        Line o;
        o.number = l.number;
        o.word = "OBJ";
        o.fields = {{"key", std::to_string(key)}, {"parent", "-1"}, {"mesh", mesh}, {"collision", "4"},
                    {"at", "0,-100000,0"}};
        if (object_kind) o.fields.push_back({"kind", object_kind});
        Line r;
        r.number = l.number;
        r.word = tag;
        r.fields = {{"key", std::to_string(key)}, {field, std::to_string(kind)}};
        // The object goes out before the record that refers to its key.
        for (const Line* x : {&o, &r}) {
            const Tag* t = nullptr;
            for (const Tag& c : Tags())
                if (x->word == c.tag) t = &c;
            BwdRecord b;
            if (!t || !Record(*t, *x, &b)) return false;
            Emit(b);
        }
        return true;
    };
    if (w == "ordnance") {
        if (!l.args.empty() || !l.fields.empty()) return Fail("expected: ordnance");
        // &o - kOrdnance is the row's index. Row 5, with 32 objects, takes the keys 2000 + 5 * 40
        // = 2200 to 2231.
        for (const OrdnanceSlots& o : kOrdnance)
            for (int i = 0; i < o.count; ++i)
                if (!pooled("BTHG", "projectile", kOrdnanceKeys + long(&o - kOrdnance) * 40 + i, o.mesh, o.kind,
                            nullptr))
                    return false;
        return no_entries();
    }
    if (w == "effects") {
        if (!l.args.empty() || !l.fields.empty()) return Fail("expected: effects");
        // Unlit objects (0x400) of effect kind 2: fire and sparks glow in their own colours.
        for (const EffectSlots& e : kEffects)
            for (int i = 0; i < e.count; ++i)
                if (!pooled("XPLO", "effect", kEffectKeys + long(&e - kEffects) * 40 + i, e.mesh, e.kind,
                            e.kind == 11 ? "0x50" : "0x420"))
                    return false;
        return no_entries();
    }
    if (w == "texture") {
        long n = 0;
        if (l.args.size() != 2 || !Int(l.args[0], &n)) return Fail("expected: texture <number> <picture>");
        if (n < 0 || n > 255) return Fail("texture numbers are 0..255");
        if (l.args[1].size() > 12) return Fail("a name holds at most 12 characters: " + l.args[1]);
        BwdRecord pj = krv::NewBwdRecord("BMPJ", 24);
        // No number: the picture goes by the name that follows, as with the table's resource
        // fields.
        PutBwd16(&pj, 8, 0xFFFF);
        PutBwdText(&pj, 10, 12, l.args[1]);
        Emit(pj);
        BwdRecord id = krv::NewBwdRecord("BMID", 12);
        // Script numbers 0..255 are stored as 256..511: texture 74 becomes instance 330.
        PutBwd16(&id, 8, uint16_t(256 + n));
        PutBwd16(&id, 10, 0xFFFF);
        Emit(id);
        return no_entries();
    }
    if (w == "building") {
        if (!CheckKeys(l, {"key", "model", "at", "yaw", "name", "hit", "kinds", "collision"})) return false;
        const std::string* key = Get(l, "key");
        const std::string* model = Get(l, "model");
        const std::string* at = Get(l, "at");
        if (!key || !model || !at) return Fail("building needs key=, model= and at=");
        long k = 0, hit = 100, kinds = 0, collision = 0;
        double yaw = 0, v[3];
        if (!Int(*key, &k) || !Vec(*at, true, v)) return false;
        if (const std::string* s = Get(l, "yaw"); s && !Num(*s, &yaw)) return false;
        if (const std::string* s = Get(l, "hit"); s && !Int(*s, &hit)) return false;
        if (const std::string* s = Get(l, "kinds"); s && !Int(*s, &kinds)) return false;
        if (const std::string* s = Get(l, "collision"); s && !Int(*s, &collision)) return false;
        bool damaged = false, destroyed = false;
        // Tells which of the other two forms the model has; this decides how many objects and
        // links are made below.
        if (!ctx_.model_forms || !ctx_.model_forms(*model, &damaged, &destroyed))
            return Fail("unknown model " + *model);
        // 8 characters leave room in the 12-byte mesh name for the suffix d or x.
        if (model->size() > 8) return Fail("a model name holds at most 8 characters: " + *model);
        const std::string name = Get(l, "name") ? *Get(l, "name") : *model;
        if (name.size() > 21) return Fail("name holds at most 21 characters");
        // All forms stand at the same place with the same yaw and collision; only key and mesh
        // differ.
        auto object = [&](long key_of, const std::string& mesh) {
            BwdRecord r = krv::BwdObject(int16_t(key_of), -1, -1, mesh, Round(v[0]), Round(v[1]), Round(v[2]),
                                         int16_t(collision), 0);
            r.bytes.resize(72, 0);
            // Byte 30 is the second of OBJ's three angles, which start at 26. BwdObject is given
            // no rotation, so it is put in afterwards.
            PutBwd32(&r, 30, uint32_t(Round(yaw * 65536.0)));
            Emit(r);
        };
        // A link: the object with key from gives way to the one with key to, and -1 means there is
        // no other form.
        auto thing = [&](long from, long to) {
            BwdRecord g = krv::BwdGamething(int16_t(from), int16_t(to), uint16_t(kinds), name);
            PutBwd16(&g, 24, uint16_t(hit));
            Emit(g);
        };
        // The keys are fixed by form: k intact, k + 1 damaged, k + 2 destroyed, even when the
        // damaged form is missing. A building thus needs its key and the next two kept free.
        object(k, *model);
        if (damaged) object(k + 1, *model + "d");
        if (destroyed) object(k + 2, *model + "x");
        // Intact -> damaged -> destroyed; a missing form is skipped.
        if (damaged) {
            // The house at key 40 has both forms: 40 to 41, then 41 to 42. A model with no damaged
            // form goes from k straight to k + 2 or, with no destroyed one either, to -1.
            thing(k, k + 1);
            thing(k + 1, destroyed ? k + 2 : -1);
        } else {
            thing(k, destroyed ? k + 2 : -1);
        }
        return no_entries();
    }
    if (w == "WTHR") {
        // Rain or snow around the eye: drops per second per emitter and their fall (cm a
        // second), each left out for the kind's own; spread= the side of the square round the
        // eye that the nine emitters share (cm) and height= where the drops start (cm above
        // height 0), both left out for the sim's own 530 m and 100 m.
        if (!CheckKeys(l, {"kind", "rate", "velocity", "spread", "height"})) return false;
        const std::string kind = Get(l, "kind") ? *Get(l, "kind") : "rain";
        if (kind != "rain" && kind != "snow") return Fail("WTHR kind is rain or snow");
        // Starts all zero; the bits for rate and velocity are set when the line gives them, and so
        // tell the sim to use them rather than the kind's own.
        krv::WeatherRecordData d{};
        d.kind = kind == "snow" ? krv::kWeatherSnow : krv::kWeatherRain;
        if (const std::string* s = Get(l, "rate")) {
            long rate = 0;
            if (!Int(*s, &rate)) return false;
            if (rate < 1 || rate > 1000) return Fail("WTHR rate is 1..1000 drops a second");
            d.rate = int32_t(rate);
            d.flags |= 0x4;
        }
        if (const std::string* s = Get(l, "velocity")) {
            double v[3];
            if (!Vec(*s, false, v)) return false;
            for (int i = 0; i < 3; ++i) d.velocity[i] = int32_t(Round(v[i]));
            d.flags |= 0x8;
        }
        long spread = 0, height = 0;
        const std::string* spread_text = Get(l, "spread");
        const std::string* height_text = Get(l, "height");
        if (spread_text && (!Int(*spread_text, &spread) || spread < 300 || spread > 300000))
            return Fail("WTHR spread is 300..300000 cm");
        if (height_text && (!Int(*height_text, &height) || height < 100 || height > 100000))
            return Fail("WTHR height is 100..100000 cm");
        // Either one brings in blocks for all nine emitters, and a block holds both grid and
        // height, so the one not given is filled with the sim's own value: 16384 between
        // neighbours, or 10000 up.
        if (spread_text || height_text) {
            // Each emitter's own block: a 3 x 3 grid of squares, each emitter strewing its drops
            // over its square, so together they fill the whole.
            const int32_t third = spread_text ? int32_t(spread / 3) : 16384;
            const int32_t grid[3] = {-third, 0, third};
            for (int i = 0; i < krv::kWeatherEmitters; ++i) {
                krv::WeatherRecordBlock& b = d.blocks[i];
                b.flags = 0x2 | 0x200;
                // i % 3 runs along x and i / 3 along z. With spread=24000 the step is 8000, so
                // emitter 0 is at -8000,-8000, emitter 4 at 0,0 and emitter 8 at 8000,8000.
                b.offset[0] = grid[i % 3];
                b.offset[1] = height_text ? int32_t(height) : 10000;
                b.offset[2] = grid[i / 3];
                // With a spread the strewing width equals the grid step, one square; without one
                // it is 20000, wider than the step of 16384.
                b.jitter[0] = b.jitter[2] = spread_text ? third : 20000;
                // Bits 16 to 24 of the record's flags say which emitters have a block of their
                // own; emitter 8 sets 0x1000000.
                d.flags |= 0x10000u << i;
            }
        }
        BwdRecord r = krv::NewBwdRecord("WTHR", 8 + size_t(krv::kWeatherRecordSize));
        krv::WriteWeatherRecord(d, r.bytes.data() + 8);
        Emit(r);
        return no_entries();
    }
    if (w == "HTXT") {
        if (!CheckKeys(l, {"text"}) || !Get(l, "text")) return Fail("expected: HTXT text=\"...\"");
        const std::string& t = *Get(l, "text");
        // The record grows with its text: 8 bytes of head, the characters and a terminator, so a
        // text of four letters makes 13 bytes.
        BwdRecord r = krv::NewBwdRecord("HTXT", 8 + t.size() + 1);
        PutBwdText(&r, 8, t.size() + 1, t);
        Emit(r);
        return no_entries();
    }
    if (w == "PALG") {
        // 8 bytes of head and 20 slots of 2 bytes make 48. Slots not named hold 0, no palette.
        BwdRecord r = krv::NewBwdRecord("PALG", 48);
        for (const auto& [k, v] : l.fields) {
            long slot = 0, n = 0;
            // The key is the slot number itself, so there is no fixed list of names to check it
            // against.
            if (!Int(k, &slot)) return false;
            if (slot < 0 || slot > 19) return Fail("palette slots are 0..19");
            char* end = nullptr;
            // Names are tried first and plain numbers second: with pday known as 1, 0=pday stores
            // 1 at byte 8, and 18=3 stores 3 at byte 44.
            if (auto it = ctx_.palettes.find(v); it != ctx_.palettes.end()) n = it->second;
            else if (n = std::strtol(v.c_str(), &end, 0); v.empty() || *end) return Fail("unknown palette " + v);
            PutBwd16(&r, 8 + 2 * size_t(slot), uint16_t(n));
        }
        Emit(r);
        return no_entries();
    }
    if (w == "STBL") {
        if (!CheckKeys(l, {"scenario"})) return false;
        std::vector<std::string> names;
        // After the check above every field is a scenario, so the names are taken in line order
        // without looking at the key.
        for (const auto& [k, v] : l.fields) names.push_back(v);
        Emit(krv::BwdScenarioTable(names));
        return no_entries();
    }
    if (w == "STAR") {
        if (!CheckKeys(l, {"entry"})) return false;
        std::vector<krv::BwdStarEntry> e;
        for (const auto& [k, v] : l.fields) {
            std::stringstream s(v);
            std::string g, side, formation;
            long gi = 0, si = 0;
            // The last getline has no separator, so the formation takes all that is left, commas
            // included.
            if (!std::getline(s, g, ',') || !std::getline(s, side, ',') || !std::getline(s, formation))
                return Fail("expected entry=<group>,<side>,<formation>");
            if (!Int(g, &gi) || !Int(side, &si)) return false;
            if (gi < 0 || gi > 7) return Fail("groups are 0..7");
            e.push_back({int32_t(gi), int32_t(si), formation});
        }
        if (e.size() > 16) return Fail("a star table holds at most 16 stars");
        Emit(krv::BwdStarTable(e));
        return no_entries();
    }
    if (w == "FTBL") {
        if (!CheckKeys(l, {"name", "slot"}) || !Get(l, "name")) return Fail("expected: FTBL name=<n> slot=x,z,heading...");
        std::vector<krv::BwdSlot> slots;
        for (const auto& [k, v] : l.fields) {
            if (k != "slot") continue;
            double p[3];
            // Vec serves to split three numbers, which here are x, z and a heading.
            // slot=100,-200,90 gives 100, -200 and 90 * 65536 = 5898240.
            if (!Vec(v, false, p)) return false;
            slots.push_back({Round(p[0]), Round(p[1]), Round(p[2] * 65536.0)});
        }
        if (slots.size() > 8) return Fail("a formation holds at most 8 slots");
        Emit(krv::BwdFormation(*Get(l, "name"), slots));
        return no_entries();
    }
    if (w == "GRP") {
        if (!CheckKeys(l, {"name"})) return false;
        // 16 names of 16 characters, each with a terminator: 8 + 16 * 17 = 280 bytes however many
        // are given.
        BwdRecord r = krv::NewBwdRecord("GRP", 8 + 16 * 17);
        size_t i = 0;
        for (const auto& [k, v] : l.fields) {
            // Checked before the write, since a 17th name would begin at 8 + 17 * 16 = 280, past
            // the record's end.
            if (i == 16) return Fail("GRP holds 16 names");
            PutBwdText(&r, 8 + 17 * i++, 16, v);
        }
        Emit(r);
        return no_entries();
    }
    if (w == "PTBL") {
        if (!CheckKeys(l, {"name", "point"}) || !Get(l, "name")) return Fail("expected: PTBL name=<n> point=x,y,z...");
        std::vector<std::vector<long>> points;
        for (const auto& [k, v] : l.fields) {
            if (k != "point") continue;
            std::stringstream s(v);
            std::vector<long> p;
            // Vec would not do here: a point may have seven values, and they are whole numbers.
            for (std::string part; std::getline(s, part, ',');) {
                long n = 0;
                if (!Int(part, &n)) return false;
                p.push_back(n);
            }
            if (p.size() != 3 && p.size() != 7) return Fail("a path point is x,y,z or seven values");
            // A point of three gets four zeros, so every point fills its 28 bytes.
            p.resize(7, 0);
            points.push_back(p);
        }
        if (points.size() > 64) return Fail("a path holds at most 64 points");
        // The name has bytes 8 to 71 and the points follow at 28 bytes each: two points make 128
        // bytes, the second starting at 100.
        BwdRecord r = krv::NewBwdRecord("PTBL", 72 + 28 * points.size());
        PutBwdText(&r, 8, 63, *Get(l, "name"));
        for (size_t i = 0; i < points.size(); ++i)
            for (size_t j = 0; j < 7; ++j) PutBwd32(&r, 72 + 28 * i + 4 * j, uint32_t(int32_t(points[i][j])));
        Emit(r);
        return no_entries();
    }
    if (w == "VWSP") {
        if (!CheckKeys(l, {"window"})) return false;
        std::vector<std::vector<long>> wins;
        for (const auto& [k, v] : l.fields) {
            std::stringstream s(v);
            std::vector<long> p;
            for (std::string part; std::getline(s, part, ',');) {
                long n = 0;
                if (!Int(part, &n)) return false;
                p.push_back(n);
            }
            if (p.size() != 5) return Fail("expected window=<n>,<x>,<y>,<width>,<height>");
            wins.push_back(p);
        }
        // A window has 32 bytes, of which its five numbers take the first 20; the second window
        // starts at 40.
        BwdRecord r = krv::NewBwdRecord("VWSP", 8 + 32 * wins.size());
        for (size_t i = 0; i < wins.size(); ++i)
            for (size_t j = 0; j < 5; ++j) PutBwd32(&r, 8 + 32 * i + 4 * j, uint32_t(int32_t(wins[i][j])));
        Emit(r);
        return no_entries();
    }
    if (w == "TSK") {
        if (!CheckKeys(l, {"kind", "period", "text"}) || !Get(l, "text")) return Fail("expected: TSK kind= period= text=");
        long kind = 0, period = 0;
        if (const std::string* s = Get(l, "kind"); s && !Int(*s, &kind)) return false;
        if (const std::string* s = Get(l, "period"); s && !Int(*s, &period)) return false;
        Emit(krv::BwdTask(int16_t(kind), int32_t(period), *Get(l, "text")));
        return no_entries();
    }
    if (w == "GPS") {
        if (!CheckKeys(l, {"config_number", "chassis_number", "star", "leader", "control", "skills", "kinds", "word",
                           "chassis", "config", "unit", "pilot"}))
            return false;
        krv::BwdUnitSpec u{};
        u.chassis_number = -1;
        long n = 0;
        // Works for fields of different integer types: the value is cast to the type that to
        // points at. A key not given leaves the field as it is.
        auto num = [&](const char* key, auto* to) {
            const std::string* s = Get(l, key);
            if (!s) return true;
            if (!Int(*s, &n)) return false;
            *to = static_cast<std::remove_reference_t<decltype(*to)>>(n);
            return true;
        };
        if (!num("config_number", &u.config_number) || !num("chassis_number", &u.chassis_number) ||
            !num("star", &u.star) || !num("leader", &u.leader) || !num("control", &u.control) ||
            !num("kinds", &u.objective_kinds) || !num("word", &u.unit_word))
            return false;
        if (const std::string* s = Get(l, "skills")) {
            std::stringstream ss(*s);
            int i = 0;
            // Reads at most eight skills; a shorter list leaves the rest as they are.
            for (std::string part; std::getline(ss, part, ',') && i < 8; ++i) {
                if (!Int(part, &n)) return false;
                u.skills[i] = uint16_t(n);
            }
        }
        for (auto [key, to, width] : {std::tuple{"chassis", &u.chassis, 8}, std::tuple{"config", &u.config, 8},
                                      std::tuple{"unit", &u.unit_name, 21}, std::tuple{"pilot", &u.pilot, 21}}) {
            if (const std::string* s = Get(l, key)) {
                if (int(s->size()) > width) return Fail(std::string(key) + " holds at most " + std::to_string(width) + " characters");
                *to = *s;
            }
        }
        if (u.chassis.empty()) return Fail("GPS needs chassis=");
        BwdRecord r = krv::BwdGps(u);
        r.bytes.resize(100, 0);
        Emit(r);
        return no_entries();
    }
    if (w == "MTBL") {
        if (!CheckKeys(l, {"star", "time", "success", "failure"})) return false;
        // Without time= the table holds -1; objectives have a time field of their own.
        long star = 0, time = -1;
        const std::string set_success = Get(l, "success") ? *Get(l, "success") : "";
        const std::string set_failure = Get(l, "failure") ? *Get(l, "failure") : "";
        if (set_success.size() > 10 || set_failure.size() > 10)
            return Fail("a voice name holds at most 10 characters");
        if (const std::string* s = Get(l, "star"); s && !Int(*s, &star)) return false;
        if (const std::string* s = Get(l, "time"); s && !Int(*s, &time)) return false;
        if (star < 0 || star > 15) return Fail("stars are 0..15");
        std::vector<krv::BwdObjective> objectives;
        // The one record that takes entry lines, hence no call of no_entries. line_ moves on to
        // each so that an error names the objective's line.
        for (const Line& e : entries) {
            line_ = e.number;
            if (e.word != "objective") return Fail("MTBL takes objective lines, not " + e.word);
            if (!CheckKeys(e, {"kind", "visible", "mandatory", "class", "time", "name", "text", "success",
                               "failure"}))
                return false;
            krv::BwdObjective o{};
            long v = 0;
            // A value that does not parse is not stored, and the test of error_ below then ends
            // the run for all five at once. A key not given keeps the default of BwdObjective.
            if (const std::string* s = Get(e, "kind"); s && Int(*s, &v)) o.kind = uint32_t(v);
            if (const std::string* s = Get(e, "visible"); s && Int(*s, &v)) o.visible = v != 0;
            if (const std::string* s = Get(e, "mandatory"); s && Int(*s, &v)) o.mandatory = v != 0;
            if (const std::string* s = Get(e, "class"); s && Int(*s, &v)) o.cls = uint8_t(v);
            if (const std::string* s = Get(e, "time"); s && Int(*s, &v)) o.time_limit = int32_t(v);
            if (!error_.empty()) return false;
            o.name = Get(e, "name") ? *Get(e, "name") : "$";
            o.text = Get(e, "text") ? *Get(e, "text") : "";
            if (o.name.size() > 8) return Fail("an objective's name holds at most 8 characters");
            if (o.text.size() > 62) return Fail("an objective's text holds at most 62 characters");
            o.success_voice = Get(e, "success") ? *Get(e, "success") : "";
            o.failure_voice = Get(e, "failure") ? *Get(e, "failure") : "";
            if (o.success_voice.size() > 10 || o.failure_voice.size() > 10)
                return Fail("a voice name holds at most 10 characters");
            objectives.push_back(o);
        }
        Emit(krv::BwdMissionTable(int32_t(star), int32_t(time), objectives, set_success, set_failure));
        return true;
    }
    *handled = false;
    // Not a word known here: true with handled false sends Run on to the table of fixed records.
    return true;
}

// Two passes: split all lines, then compile them. A quote left open anywhere is therefore reported
// even if an earlier line has some other error.
bool Compiler::Run(const std::string& source, std::vector<uint8_t>* out, std::string* error) {
    std::vector<Line> lines;
    std::istringstream in(source);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        line_ = number;
        Line l;
        l.number = number;
        std::string why;
        if (!SplitLine(text, &l, &why)) {
            Fail(why);
            break;
        }
        // Dropping empty lines here also lets is_entry look at word[0] below.
        if (!l.word.empty()) lines.push_back(l);
    }
    for (size_t i = 0; i < lines.size() && error_.empty(); ++i) {
        const Line& l = lines[i];
        line_ = l.number;
        std::vector<Line> entries;
        // Entry lines (a lower-case word that is not a directive) belong to the record above.
        size_t j = i + 1;
        // Tells entry lines from directives by name: a new lower-case directive for Special has to
        // be added here too, or it is taken as an entry of the line above it.
        auto is_entry = [](const Line& e) {
            return std::islower(static_cast<unsigned char>(e.word[0])) && e.word != "terrain" && e.word != "ground" && e.word != "texture" &&
                   e.word != "textures" && e.word != "building" && e.word != "ordnance" && e.word != "effects";
        };
        while (j < lines.size() && is_entry(lines[j])) entries.push_back(lines[j++]);
        // Can be true only for the first line kept, as later entry lines have already been taken
        // by the line above them.
        if (is_entry(l)) {
            Fail(l.word + " belongs under a record");
            break;
        }
        if (!have_head_ && l.word != "BWD") {
            Fail("the first line is the BWD head");
            break;
        }
        bool handled = false;
        // False means Fail has stored the message; the check after the loop hands it out.
        if (!Special(l, entries, &handled)) break;
        if (!handled) {
            const Tag* tag = nullptr;
            for (const Tag& t : Tags())
                if (l.word == t.tag) tag = &t;
            if (!tag) {
                Fail("unknown record " + l.word);
                break;
            }
            if (!entries.empty()) {
                line_ = entries[0].number;
                Fail(l.word + " takes no entry lines");
                break;
            }
            BwdRecord r;
            if (!Record(*tag, l, &r)) break;
            // The sky dome follows the eye: a collision box round it would be ground under
            // every unit, so it has none unless the line says otherwise.
            if (l.word == "OBJ" && !Get(l, "collision")) {
                // Read from the finished record, where the mesh name has bytes 58 to 69, and
                // lower-cased, so TL1SKYD matches as well.
                std::string mesh;
                for (size_t k = 58; k < 70 && r.bytes[k]; ++k) mesh += char(std::tolower(r.bytes[k]));
                // Byte 12 is OBJ's collision field, and 4 there means none. The start of the name
                // is enough, so a longer name with the same beginning matches too.
                if (mesh.rfind("tl1skyd", 0) == 0 || mesh.rfind("tl1star", 0) == 0) PutBwd16(&r, 12, 4);
            }
            Emit(r);
        }
        // Skips the entries just used: after the loop's ++i the next line is j.
        i = j - 1;
    }
    // Comes up when the source has nothing but blank and comment lines; line_ is then the last
    // line read.
    if (error_.empty() && !have_head_) Fail("the source has no BWD head");
    if (!error_.empty()) {
        // error may be null, and out is left untouched on failure.
        if (error) *error = error_;
        return false;
    }
    krv::BwdFile f = krv::BeginBwdFile(counts_, version_.c_str());
    for (const BwdRecord& r : records_) krv::AppendBwdRecord(&f, r);
    *out = krv::FinishBwdFile(&f);
    return true;
}

}  // namespace

bool CompileWorldScript(const std::string& source, const std::string& label, const CompileContext& context,
                        std::vector<uint8_t>* out, std::string* error) {
    // A fresh Compiler for each call, so nothing carries over from one source to the next.
    Compiler c(context, label);
    return c.Run(source, out, error);
}

}  // namespace krvworld
