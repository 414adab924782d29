// Writers and readers of the network messages.
#include "sim/net/netmsg.h"

#include <cctype>
#include <cmath>

#include "platform/bytes.h"

namespace krv {

// Turns message structs into bytes and back. Writers either place fields at the named offsets
// (state, snapshot) or append them after the tag in the same order. Readers compare length and tag
// before touching a field, and all but chat demand the exact size. Angles, speeds and collision
// vectors travel as 16.16 fixed point, positions and heights as whole numbers, and armour as raw
// floats, which are therefore filtered on arrival. Values too large for the wire are held at the
// end of the range instead of wrapping.
int32_t ToFixed(float v) {
    double f = double(v) * 65536.0 + 0.5;
    if (f >= 2147483647.0) return INT32_MAX;
    if (f <= -2147483648.0) return INT32_MIN;
    return int32_t(f);
}

// 1.5 travels as 98304 and comes back exactly; -1.5 becomes -98303.5, is cut to -98303 and comes
// back as about -1.49998.
float FromFixed(int32_t v) {
    return float(v / 65536.0);
}

namespace {
// Cuts toward zero: 12.9 gives 12 and -12.9 gives -12. Not a number gives 0. The upper limit as a
// float is really 2147483648, the first value that does not fit, so the test must be >=.
int32_t Whole(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}
// Infinities count as none too, not only values that are not a number.
float Finite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}
// Starts a message that grows by appending. What the caller writes next lands at offset 2, so the
// order of its writes must follow the offsets in the header.
pf::ByteWriter Tagged(const char* tag) {
    pf::ByteWriter w;
    w.WriteU8(uint8_t(tag[0]));
    w.WriteU8(uint8_t(tag[1]));
    return w;
}
bool HasTag(const uint8_t* data, size_t size, const char* tag) {
    return MessageTag(data, size) == tag;
}
}  // namespace

// The bytes are unsigned, so toupper gets a value in its valid range even for 0x80 and above.
// Digits stay as they are: "d2" becomes "D2".
std::string MessageTag(const uint8_t* data, size_t size) {
    if (!data || size < TAG_SIZE) return "";
    return {char(std::toupper(data[0])), char(std::toupper(data[1]))};
}

std::vector<uint8_t> WriteState(const StateMessage& m) {
    pf::ByteWriter w(DA_SIZE);
    w.PutU8(0, 'D');
    w.PutU8(1, 'A');
    w.PutU8(DA_SLOT, uint8_t(m.slot));
    w.PutU16(DA_TARGET, m.target_ref);
    w.PutS16(DA_KILLER, m.killer);
    w.PutU16(DA_FLAGS, m.flags);
    // Three floats from offset 9 end at 21, where the front armour begins. A change to one block's
    // length moves the offsets after it and DA_SIZE.
    for (size_t i = 0; i < 3; ++i) w.PutF32(DA_REAR + 4 * i, m.rear[i]);
    for (size_t i = 0; i < kStateSections; ++i) {
        w.PutF32(DA_FRONT + 4 * i, m.front[i]);
        w.PutF32(DA_INTERNAL + 4 * i, m.internal[i]);
    }
    w.PutS32(DA_CLOCK, m.clock);
    // Positions go as whole numbers because 16.16 ends just below 32768, too short a range for
    // world coordinates in centimetres.
    w.PutS32(DA_POS, Whole(m.x));
    w.PutS32(DA_POS + 4, Whole(m.y));
    w.PutS32(DA_POS + 8, Whole(m.z));
    w.PutS32(DA_ANGLES, ToFixed(m.pitch));
    w.PutS32(DA_ANGLES + 4, ToFixed(m.heading));
    w.PutS32(DA_ANGLES + 8, ToFixed(m.roll));
    w.PutS32(DA_HEIGHT, Whole(m.height));
    w.PutS32(DA_BASE_HEIGHT, Whole(m.base_height));
    w.PutS32(DA_SPEED, ToFixed(m.speed));
    w.PutS32(DA_THROTTLE, ToFixed(m.throttle));
    w.PutS32(DA_TURN, ToFixed(m.turn));
    w.PutS32(DA_TWIST, ToFixed(m.twist));
    w.PutS32(DA_TORSO_PITCH, ToFixed(m.torso_pitch));
    return w.bytes();
}

bool ReadStateBytes(const uint8_t* data, size_t size, StateMessage* out) {
    if (size != DA_SIZE || !HasTag(data, size, "DA")) return false;
    pf::ByteReader r(data, size);
    // Filled on the side and copied out only when all reads succeeded, so a refused message leaves
    // the caller's struct untouched.
    StateMessage m;
    m.slot = r.U8At(DA_SLOT);
    m.target_ref = r.U16At(DA_TARGET);
    m.killer = r.S16At(DA_KILLER);
    m.flags = r.U16At(DA_FLAGS);
    // Armour from the wire may be anything a float can hold; what is not a number counts as none.
    for (size_t i = 0; i < 3; ++i) m.rear[i] = Finite(r.F32At(DA_REAR + 4 * i));
    for (size_t i = 0; i < kStateSections; ++i) {
        m.front[i] = Finite(r.F32At(DA_FRONT + 4 * i));
        m.internal[i] = Finite(r.F32At(DA_INTERNAL + 4 * i));
    }
    m.clock = r.S32At(DA_CLOCK);
    m.x = float(r.S32At(DA_POS));
    m.y = float(r.S32At(DA_POS + 4));
    m.z = float(r.S32At(DA_POS + 8));
    m.pitch = FromFixed(r.S32At(DA_ANGLES));
    m.heading = FromFixed(r.S32At(DA_ANGLES + 4));
    m.roll = FromFixed(r.S32At(DA_ANGLES + 8));
    m.height = float(r.S32At(DA_HEIGHT));
    m.base_height = float(r.S32At(DA_BASE_HEIGHT));
    m.speed = FromFixed(r.S32At(DA_SPEED));
    m.throttle = FromFixed(r.S32At(DA_THROTTLE));
    m.turn = FromFixed(r.S32At(DA_TURN));
    m.twist = FromFixed(r.S32At(DA_TWIST));
    m.torso_pitch = FromFixed(r.S32At(DA_TORSO_PITCH));
    if (!r.ok()) return false;
    *out = m;
    return true;
}

std::vector<uint8_t> WriteCollision(const CollisionMessage& m) {
    pf::ByteWriter w = Tagged("CO");
    // The normal fills bytes 2 to 13 and the velocity 14 to 25, which gives the 26 the reader
    // insists on.
    for (float v : m.normal) w.WriteS32(ToFixed(v));
    for (float v : m.velocity) w.WriteS32(ToFixed(v));
    return w.bytes();
}

bool ReadCollisionBytes(const uint8_t* data, size_t size, CollisionMessage* out) {
    if (size != CO_SIZE || !HasTag(data, size, "CO")) return false;
    pf::ByteReader r(data, size);
    CollisionMessage m;
    for (size_t i = 0; i < 3; ++i) {
        m.normal[i] = FromFixed(r.S32At(CO_NORMAL + 4 * i));
        m.velocity[i] = FromFixed(r.S32At(CO_VELOCITY + 4 * i));
    }
    if (!r.ok()) return false;
    *out = m;
    return true;
}

std::vector<uint8_t> WriteWeaponsFired(int32_t slot, uint16_t bits) {
    pf::ByteWriter w = Tagged("WE");
    w.WriteU8(uint8_t(slot));
    w.WriteU16(bits);
    return w.bytes();
}

bool ReadWeaponsBytes(const uint8_t* data, size_t size, int32_t* slot, uint16_t* bits) {
    // On a wrong length or tag the outputs are not written, so callers must test the result before
    // using them.
    if (size != WE_SIZE || !HasTag(data, size, "WE")) return false;
    pf::ByteReader r(data, size);
    *slot = r.U8At(WE_SLOT);
    *bits = uint16_t(r.U16At(WE_BITS) & kWeaponBitsInUse);
    return r.ok();
}

std::vector<uint8_t> WriteKills(const uint16_t counts[kNetSlots]) {
    pf::ByteWriter w = Tagged("KI");
    for (int i = 0; i < kNetSlots; ++i) w.WriteU16(counts[i]);
    return w.bytes();
}

bool ReadKillsBytes(const uint8_t* data, size_t size, uint16_t counts[kNetSlots]) {
    if (size != KI_SIZE || !HasTag(data, size, "KI")) return false;
    pf::ByteReader r(data, size);
    for (int i = 0; i < kNetSlots; ++i) counts[i] = r.U16At(KI_COUNTS + 2 * size_t(i));
    return r.ok();
}

std::vector<uint8_t> WriteSnapshot(int32_t sequence, const bool destroyed[kSnapshotThings]) {
    pf::ByteWriter w(SN_SIZE);
    w.PutU8(0, 'S');
    w.PutU8(1, 'N');
    w.PutS32(SN_SEQUENCE, sequence);
    for (int i = 0; i < kSnapshotThings; ++i) {
        if (!destroyed[i]) continue;
        size_t at = SN_BITS + size_t(i / 8);
        // The first thing of a byte has the highest bit: thing 10 sits in byte 7 of the message
        // with mask 0x20. The byte is read back and extended, since up to eight things share it.
        w.PutU8(at, uint8_t(w.bytes()[at] | (0x80 >> (i % 8))));
    }
    return w.bytes();
}

bool ReadSnapshotBytes(const uint8_t* data, size_t size, int32_t* sequence, bool destroyed[kSnapshotThings]) {
    if (size != SN_SIZE || !HasTag(data, size, "SN")) return false;
    pf::ByteReader r(data, size);
    *sequence = r.S32At(SN_SEQUENCE);
    // Must mirror the writer's bit order. The 254 things take 32 bytes, offsets 6 to 37.
    for (int i = 0; i < kSnapshotThings; ++i)
        destroyed[i] = (r.U8At(SN_BITS + size_t(i / 8)) & (0x80 >> (i % 8))) != 0;
    return r.ok();
}

std::vector<uint8_t> WriteChat(const std::string& text) {
    // The longest text makes 2 + 79 + 1 = 82 bytes. The empty result is a refusal, which the
    // senders recognise because a real message has at least its tag.
    if (text.size() > CH_MAX_TEXT) return {};
    pf::ByteWriter w = Tagged("CH");
    w.WriteBytes(text.data(), text.size());
    w.WriteU8(0);
    return w.bytes();
}

bool ReadChatBytes(const uint8_t* data, size_t size, std::string* text) {
    if (size < TAG_SIZE || !HasTag(data, size, "CH")) return false;
    std::string t;
    // The length is tested before the byte is read, so a text without a terminator ends with the
    // message. A bare "CH" is accepted as an empty text.
    for (size_t i = CH_TEXT; i < size && data[i] && t.size() < CH_MAX_TEXT; ++i) t.push_back(char(data[i]));
    *text = t;
    return true;
}

std::vector<uint8_t> WriteTag(const char tag[3]) {
    return Tagged(tag).bytes();
}

}  // namespace krv
