// The messages the players exchange: each starts with a two-letter tag, fields little-endian
// with no gaps. Layouts are named once here and shared by the writers and the readers; the
// readers take bytes straight from the network, so each checks length, slot and bits first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace krv {

constexpr int kNetSlots = 8;

// "DA" state of the sender's own dedu.
enum : size_t {
    DA_SLOT = 2,          // u8
    DA_TARGET = 3,        // u16 target reference
    DA_KILLER = 5,        // s16
    DA_FLAGS = 7,         // u16
    DA_REAR = 9,          // 3 x float: sections 4, 3, 2
    DA_FRONT = 21,        // 8 x float
    DA_INTERNAL = 53,     // 8 x float
    DA_CLOCK = 85,        // s32 sender's game clock
    DA_POS = 89,          // 3 x s32 centimetres
    DA_ANGLES = 101,      // 3 x s32 16.16: pitch, heading, roll
    DA_HEIGHT = 113,      // s32
    DA_BASE_HEIGHT = 117, // s32
    DA_SPEED = 121,       // s32 16.16 followers: speed, throttle, turn, twist, pitch
    DA_THROTTLE = 125,
    DA_TURN = 129,
    DA_TWIST = 133,
    DA_TORSO_PITCH = 137,
    DA_SIZE = 141,
};
enum : size_t { WE_SLOT = 2, WE_BITS = 3, WE_SIZE = 5 };
enum : size_t { KI_COUNTS = 2, KI_SIZE = 18 };
enum : size_t { CO_NORMAL = 2, CO_VELOCITY = 14, CO_SIZE = 26 };
enum : size_t { SN_SEQUENCE = 2, SN_BITS = 6, SN_SIZE = 39 };
enum : size_t { CH_TEXT = 2, CH_MAX_TEXT = 79, CH_MAX_SIZE = 82 };
enum : size_t { TAG_SIZE = 2, D2_ID = 2, D2_SIZE = 4 };
constexpr uint16_t kWeaponBitsInUse = 0x3FFF;  // weapon slots 0..13; bits 14 and 15 name none
constexpr int kSnapshotThings = 254;

// DA flags.
enum : uint16_t {
    DAF_CONDITION = 0x000F,
    DAF_REVERSE = 0x0010,
    DAF_JETS_ENABLED = 0x0020,  // the five jet bits travel only while the condition is nm with fuel left
    DAF_JET_LEFT = 0x0040,
    DAF_JET_RIGHT = 0x0080,
    DAF_JET_FORWARD = 0x0100,
    DAF_JET_BACKWARD = 0x0200,
    DAF_THING_SCANNED = 0x0400,
    DAF_LOCKED = 0x0800,
};
constexpr int DAF_FLAGS2_SHIFT = 12;
constexpr int kStateSections = 8;

struct StateMessage {
    int32_t slot = 0;
    uint16_t target_ref = 0;
    int16_t killer = -1;
    uint16_t flags = 0;
    float rear[3] = {};  // sections 4, 3, 2 in that order
    float front[kStateSections] = {};
    float internal[kStateSections] = {};
    int32_t clock = 0;
    float x = 0, y = 0, z = 0;
    float pitch = 0, heading = 0, roll = 0;
    float height = 0, base_height = 0;
    float speed = 0, throttle = 0, turn = 0, twist = 0, torso_pitch = 0;  // follower values and targets
};

// Fixed point as the wire carries it: value x 65536 + 0.5, truncated toward zero.
int32_t ToFixed(float v);
float FromFixed(int32_t v);

// "CO": the negated collision normal and the sender's frame velocity.
struct CollisionMessage {
    float normal[3] = {};
    float velocity[3] = {};
};
std::vector<uint8_t> WriteCollision(const CollisionMessage& m);
bool ReadCollisionBytes(const uint8_t* data, size_t size, CollisionMessage* out);

std::vector<uint8_t> WriteState(const StateMessage& m);
bool ReadStateBytes(const uint8_t* data, size_t size, StateMessage* out);  // false: not a DA
std::vector<uint8_t> WriteWeaponsFired(int32_t slot, uint16_t bits);
// false unless 5 bytes; *bits keeps only the weapon slots that exist.
bool ReadWeaponsBytes(const uint8_t* data, size_t size, int32_t* slot, uint16_t* bits);
std::vector<uint8_t> WriteKills(const uint16_t counts[kNetSlots]);
bool ReadKillsBytes(const uint8_t* data, size_t size, uint16_t counts[kNetSlots]);
std::vector<uint8_t> WriteSnapshot(int32_t sequence, const bool destroyed[kSnapshotThings]);
bool ReadSnapshotBytes(const uint8_t* data, size_t size, int32_t* sequence, bool destroyed[kSnapshotThings]);
// Empty for a text over 79 characters.
std::vector<uint8_t> WriteChat(const std::string& text);
// The text up to its terminator, the end of the message or 79 characters, whichever is first.
bool ReadChatBytes(const uint8_t* data, size_t size, std::string* text);
std::vector<uint8_t> WriteTag(const char tag[3]);
// The tag in upper case ("da" is "DA"), or "" for a message shorter than a tag.
std::string MessageTag(const uint8_t* data, size_t size);

}  // namespace krv
