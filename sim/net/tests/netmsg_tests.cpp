// The network messages byte for byte (literal offsets, not the layout names), and the checks
// every reader makes on what arrives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/netplay.h"
#include "sim/net/netmsg.h"
#include "sim/net/network.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/world/gamepiece.h"

namespace krv {
namespace {

// Pins the byte layout of the network messages. State, collision and snapshot messages are
// written, compared at literal offsets and then read back, so an error shared by writer and reader
// still shows. Weapons and chat readers get hand-made bytes, and readers are also given wrong
// lengths, a foreign tag or values out of range. The last test feeds a raw session record to
// FirstNetwork and asks PlayerSlotById what was kept. S32 gathers four bytes lowest first,
// whatever the machine's own byte order.
int32_t S32(const std::vector<uint8_t>& m, size_t at) {
    // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit. The outer cast brings negatives back: FB FF FF FF
    // gives -5.
    return int32_t(uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24);
}

TEST(NetMessages, StateBytesAndBack) {
    StateMessage s;
    s.slot = 3;
    s.target_ref = 0x1234;
    s.killer = -2;
    s.clock = 905;
    s.x = 1234.9f;
    s.y = -5.5f;
    s.z = 7.0f;
    s.heading = 90.25f;
    s.pitch = -1.5f;
    s.flags = 0x2000 | 0x0800 | 0x0010 | 4;
    s.rear[0] = 11.5f;  // left torso
    s.rear[2] = 13.0f;  // right torso
    s.front[7] = 40.0f;
    s.internal[0] = 3.25f;
    s.height = 612.7f;
    s.base_height = 600.0f;
    s.speed = 6.5f;
    s.twist = -90.0f;
    s.torso_pitch = 12.5f;
    std::vector<uint8_t> m = WriteState(s);
    // The tag takes 2 bytes, the slot 1 and three 16-bit words 6; then 3 rear, 8 front and 8
    // internal floats fill bytes 9 to 84, and the clock at 85 opens the last 56 bytes.
    ASSERT_EQ(m.size(), 141u);
    EXPECT_EQ(std::string(m.begin(), m.begin() + 2), "DA");
    EXPECT_EQ(m[2], 3);
    EXPECT_EQ(m[3] | m[4] << 8, 0x1234);
    EXPECT_EQ(int16_t(m[5] | m[6] << 8), -2);
    EXPECT_EQ(S32(m, 85), 905) << "clock";
    EXPECT_EQ(S32(m, 89), 1234) << "x truncated to whole centimetres";
    EXPECT_EQ(S32(m, 93), -5) << "y truncated toward zero";
    // Half a unit is added before truncation toward zero, so exact negatives end one unit high:
    // -1.5 * 65536 is -98304, and the message carries -98303.
    EXPECT_EQ(S32(m, 101), int32_t(-1.5 * 65536 + 0.5)) << "pitch 16.16";
    EXPECT_EQ(S32(m, 105), int32_t(90.25 * 65536 + 0.5)) << "heading 16.16";
    EXPECT_EQ(m[7] | m[8] << 8, 0x2814) << "flags";
    // Armour travels as raw float bits, so the gathered integer is copied into a float, not
    // converted.
    auto f32 = [&](size_t at) {
        float v;
        uint32_t u = uint32_t(S32(m, at));
        std::memcpy(&v, &u, 4);
        return v;
    };
    EXPECT_EQ(f32(9), 11.5f) << "rear armour of the left torso first";
    EXPECT_EQ(f32(17), 13.0f) << "rear armour of the right torso last";
    EXPECT_EQ(f32(21 + 28), 40.0f) << "front armour of section 8";
    EXPECT_EQ(f32(53), 3.25f) << "internal structure of section 1";
    EXPECT_EQ(S32(m, 113), 612) << "height truncated";
    EXPECT_EQ(S32(m, 117), 600) << "standing height";
    EXPECT_EQ(S32(m, 121), int32_t(6.5 * 65536 + 0.5)) << "speed follower";
    EXPECT_EQ(S32(m, 133), int32_t(-90.0 * 65536 + 0.5)) << "twist follower target";
    EXPECT_EQ(S32(m, 137), int32_t(12.5 * 65536 + 0.5)) << "torso pitch follower target";
    StateMessage back;
    ASSERT_TRUE(ReadStateBytes(m.data(), m.size(), &back));
    EXPECT_EQ(back.slot, 3);
    EXPECT_EQ(back.clock, 905);
    EXPECT_FLOAT_EQ(back.x, 1234.0f);
    // A 16.16 unit is about 0.000015, hence the tolerance; x lost its fraction when it was
    // written.
    EXPECT_NEAR(back.heading, 90.25f, 1e-4);
    EXPECT_EQ(back.flags, 0x2814);
    EXPECT_EQ(back.rear[2], 13.0f);
    EXPECT_EQ(back.internal[0], 3.25f);
    EXPECT_EQ(back.height, 612.0f);
    EXPECT_NEAR(back.twist, -90.0f, 1e-4);
    // Armour that is not a number arrives as none.
    std::vector<uint8_t> nan = m;
    // Bytes 21 to 24 hold front[0], lowest byte first.
    nan[21] = nan[22] = 0x00;  // 0x7FC00000, a quiet NaN
    nan[23] = 0xC0;
    nan[24] = 0x7F;
    ASSERT_TRUE(ReadStateBytes(nan.data(), nan.size(), &back));
    EXPECT_EQ(back.front[0], 0.0f);
    // One byte short or long is not a state message.
    EXPECT_FALSE(ReadStateBytes(m.data(), 140, &back));
    // The message is now 142 bytes. Extra bytes make a state invalid, whereas chat ignores what
    // follows its terminator.
    m.push_back(0);
    EXPECT_FALSE(ReadStateBytes(m.data(), m.size(), &back));
}

TEST(NetMessages, ReadersRefuseWhatDoesNotFit) {
    // Weapon bits 14 and 15 name slots that do not exist: dropped, the rest kept.
    std::vector<uint8_t> we = {'W', 'E', 1, 0x05, 0xC0};
    int32_t slot = -1;
    uint16_t bits = 0;
    ASSERT_TRUE(ReadWeaponsBytes(we.data(), we.size(), &slot, &bits));
    EXPECT_EQ(slot, 1);
    // The bytes 05 C0 read as 0xC005; without bits 14 and 15 (0xC000), 0x0005 is left.
    EXPECT_EQ(bits, 0x0005);
    EXPECT_FALSE(ReadWeaponsBytes(we.data(), 4, &slot, &bits));

    // The expected text counts only where ok is true.
    struct ChatCase {
        std::vector<uint8_t> bytes;
        bool ok;
        std::string text;
    };
    // With 120 characters and no zero, only the reader's own limit can end the text.
    std::vector<uint8_t> unterminated = {'C', 'H'};
    unterminated.insert(unterminated.end(), 120, 'x');
    std::vector<ChatCase> chats = {
        {{'C', 'H', 'h', 'i', 0}, true, "hi"},
        {{'c', 'h', 'h', 'i', 0, 'z'}, true, "hi"},  // the tag's case does not matter
        {{'C', 'H', 'n', 'o', 'z'}, true, "noz"},    // no terminator: the message's end
        {{'C', 'H'}, true, ""},
        {unterminated, true, std::string(79, 'x')},  // cut at 79
        {{'C'}, false, ""},
        {{'D', 'A', 'h', 0}, false, ""},
    };
    for (size_t i = 0; i < chats.size(); ++i) {
        // No case expects this value, so a bare tag must really produce an empty string instead of
        // leaving the old text.
        std::string text = "unset";
        bool ok = ReadChatBytes(chats[i].bytes.data(), chats[i].bytes.size(), &text);
        EXPECT_EQ(ok, chats[i].ok) << "chat case " << i;
        if (ok) {
            EXPECT_EQ(text, chats[i].text) << "chat case " << i;
        }
    }
    EXPECT_TRUE(WriteChat(std::string(80, 'a')).empty()) << "80 characters are refused";
    // Two tag bytes, 79 characters and the closing zero.
    EXPECT_EQ(WriteChat(std::string(79, 'a')).size(), 82u);
}

TEST(NetMessages, CollisionBytesAndBack) {
    CollisionMessage c;
    c.normal[1] = -1.0f;
    c.velocity[0] = 2.5f;
    c.velocity[2] = -0.25f;
    std::vector<uint8_t> m = WriteCollision(c);
    // Two tag bytes and six four-byte components: the normal starts at byte 2, the velocity at
    // byte 14.
    ASSERT_EQ(m.size(), 26u);
    EXPECT_EQ(std::string(m.begin(), m.begin() + 2), "CO");
    EXPECT_EQ(S32(m, 6), int32_t(-65536 + 0.5)) << "normal y";
    EXPECT_EQ(S32(m, 14), int32_t(2.5 * 65536 + 0.5)) << "velocity x";
    EXPECT_EQ(S32(m, 22), int32_t(-0.25 * 65536 + 0.5)) << "velocity z";
    CollisionMessage back;
    ASSERT_TRUE(ReadCollisionBytes(m.data(), m.size(), &back));
    EXPECT_NEAR(back.normal[1], -1.0f, 1e-4);
    EXPECT_NEAR(back.velocity[2], -0.25f, 1e-4);
    EXPECT_FALSE(ReadCollisionBytes(m.data(), 25, &back));
}

TEST(NetMessages, SnapshotBitsMostSignificantFirst) {
    bool destroyed[kSnapshotThings] = {};
    // Gamething i is bit 0x80 >> (i % 8) of byte 6 + i / 8, after the tag and the sequence number.
    // For 253 that is byte 6 + 31 = 37 and 0x80 >> 5 = 0x04.
    destroyed[0] = destroyed[9] = destroyed[253] = true;
    std::vector<uint8_t> m = WriteSnapshot(77, destroyed);
    ASSERT_EQ(m.size(), 39u);
    EXPECT_EQ(S32(m, 2), 77);
    EXPECT_EQ(m[6], 0x80) << "gamething 0";
    EXPECT_EQ(m[7], 0x40) << "gamething 9";
    EXPECT_EQ(m[37], 0x04) << "gamething 253 in the last byte's top six bits";
    EXPECT_EQ(m[38], 0);
    bool back[kSnapshotThings] = {};
    int32_t seq = 0;
    ASSERT_TRUE(ReadSnapshotBytes(m.data(), m.size(), &seq, back));
    // The whole table is compared, so a stray bit shows as well as a lost one.
    for (int i = 0; i < kSnapshotThings; ++i) EXPECT_EQ(back[i], destroyed[i]) << "gamething " << i;
}

TEST(NetSession, RecordIsReadAndResetPerRun) {
    uint8_t rec[pf::NS_SIZE] = {};
    rec[0] = 1;      // handle
    rec[4] = 9;      // own id 9
    rec[6] = 200;    // a count past the 8-entry tables keeps the 8 that fit
    // The own id 9 is in slot 0. An entry of 64001 stands for an empty slot: looking it up gives
    // -1 although it is in the table.
    const uint16_t ids[8] = {9, 5, 64001, 7, 8, 10, 11, 12};
    for (int i = 0; i < 8; ++i) {
        rec[10 + 2 * i] = uint8_t(ids[i]);
        rec[11 + 2 * i] = uint8_t(ids[i] >> 8);
    }
    std::memset(rec + 26, 0xEE, 28);  // the undescribed bytes are not read
    std::strcpy(reinterpret_cast<char*>(rec + 58), "Ironstride");
    // These globals outlive the test. A failed EXPECT does not return, so the restore at the end
    // is still reached.
    int32_t saved_net = NetGame, saved_role = NetRole, saved_user = UserGpIdx;
    NetGame = 2;
    FirstNetwork(rec);
    EXPECT_EQ(UserGpIdx, 0);
    EXPECT_EQ(NetRole, 2) << "id 5 is lower: this machine follows";
    EXPECT_EQ(PlayerSlotById(5), 1);
    EXPECT_EQ(PlayerSlotById(12), 7);
    EXPECT_EQ(PlayerSlotById(64001), -1);
    // The filler behind the table would read as id 0xEEEE, so a reader that followed the count of
    // 200 would find it.
    EXPECT_EQ(PlayerSlotById(0xEEEE), -1);
    // The next run starts afresh: without a session no id has a slot.
    NetGame = 0;
    FirstNetwork(nullptr);
    EXPECT_EQ(PlayerSlotById(5), -1);
    LastNetwork();
    NetGame = saved_net;
    NetRole = saved_role;
    UserGpIdx = saved_user;
}

}  // namespace
}  // namespace krv
