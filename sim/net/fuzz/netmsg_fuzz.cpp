// Feeds arbitrary bytes to every reader of received network messages. Seeds are what the
// writers make.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/net/netmsg.h"
#include "sim/util/fuzz/fuzz_seeds.h"

// Puts well-formed messages from the writers and a hand-made "d2" into the corpus, then hands the
// same input bytes to the readers one after another. Most results are ignored, because surviving
// the bytes is the test. Three are checked and trap: weapon bits 14 or 15 let through, armour that
// is not a number, and chat text over 79 characters.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    using namespace krv;
    bool destroyed[kSnapshotThings] = {};
    // Thing 253 is the last of the 254, so this seed sets a bit at the far end of the list: byte
    // 31, mask 0x04.
    destroyed[253] = true;
    uint16_t kills[kNetSlots] = {1, 2, 3};
    StateMessage s;
    s.slot = 1;
    s.clock = 100;
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "netmsg_seed_",
                                   {WriteState(s), WriteWeaponsFired(1, 0xFFFF), WriteKills(kills),
                                    WriteSnapshot(4, destroyed), WriteChat("hello"), WriteTag("GO"),
                                    WriteTag("SS"), WriteCollision(CollisionMessage{}), {'d', '2', 2, 0}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace krv;
    StateMessage s;
    ReadStateBytes(data, size, &s);
    int32_t slot = 0;
    uint16_t bits = 0;
    if (ReadWeaponsBytes(data, size, &slot, &bits) && (bits & 0xC000)) __builtin_trap();
    CollisionMessage c;
    ReadCollisionBytes(data, size, &c);
    if (ReadStateBytes(data, size, &s))
        for (float v : s.front)
            if (!(v == v)) __builtin_trap();  // armour from the wire is a number
    uint16_t kills[kNetSlots];
    ReadKillsBytes(data, size, kills);
    bool destroyed[kSnapshotThings];
    int32_t seq = 0;
    ReadSnapshotBytes(data, size, &seq, destroyed);
    std::string text;
    if (ReadChatBytes(data, size, &text) && text.size() > CH_MAX_TEXT) __builtin_trap();
    MessageTag(data, size);
    return 0;
}
