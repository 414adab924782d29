// Fuzz target: any bytes as a dedu file, loaded into a vehicle block (integer and float armour)
// and written back; what is written must read again. Seeds come from the dedu-file writer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/units/vehicle.h"
#include "sim/util/fuzz/fuzz_seeds.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/dedu.h"
#include "sim/util/world/dedufile.h"
#include "sim/util/world/persist.h"

namespace {

// Takes a file image through read, apply, build and read again, trapping when a later stage breaks
// what an earlier one accepted. Input the reader refuses ends the run at once. An accepted image
// is applied twice to the same static vehicle block, once for each armour form, and the block is
// cleared before each pass. The seeds are one filled image with a trailer and one default image.
std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    krv::MekImage m{};
    m.header = {50, 5, 3, 10, 0, 0};
    for (krv::MekSection& s : m.sections) s = krv::MekSection{20, 5, 12, {7001, 501, 10501, 2201}, 12, 256};
    m.weapons = {{501, 0x100}, {2201, -1}};
    m.ammo = {{10501, 500}, {10502, 500}};
    krv::SetMekTrailerName(m.trailer, "Seed");
    seeds.push_back(krv::WriteMekImage(m, krv::kMekLabTrailerSize));
    seeds.push_back(krv::WriteMekImage(krv::MekImage{}));
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "mek_seed_", Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    krv::ResetSimState();
    krv::MekImage image;
    if (krv::ReadMekImage(data, size, &image) != krv::MEK_OK) return 0;
    static krv::VehicleState vs;
    for (bool float_armour : {false, true}) {
        std::memset(&vs, 0, sizeof vs);
        krv::InitVehicleState(&vs);
        // Apply may still refuse an image that was read without error; that only skips this armour
        // form.
        if (!krv::ApplyMekImage(&vs, image, "fuzz0abc", float_armour)) continue;
        // The counts are checked before the slots because the feed test below relies on feed_count
        // being in range.
        if (vs.weapon_count > krv::kWeaponSlots || vs.ammo_count > krv::kAmmoBins ||
            vs.feed_count > krv::kAmmoFeeds)
            __builtin_trap();
        // Only slots marked present are held to the rules: a section from 0 to 7, and a feed that
        // is either kNoFeed or an index below feed_count.
        for (const krv::WeaponSlot& w : vs.slots)
            if (w.present == 1 &&
                (w.section < 0 || w.section > 7 || (w.feed != krv::kNoFeed && w.feed >= vs.feed_count)))
                __builtin_trap();
        std::strcpy(vs.mek_name, float_armour ? "fuzz0PLR" : "fuzz0abc");
        vs.flags2 |= krv::VF2_LOOSE_FILE;
        std::vector<uint8_t> bytes;
        // Once an image has been applied, building a file from the block has to succeed, so a
        // failure here is a trap and not a skip.
        if (!krv::BuildMekFile(&vs, &bytes)) __builtin_trap();
        krv::MekImage back;
        // The rebuilt bytes need only be accepted by the reader; they are not compared with the
        // first image.
        if (krv::ReadMekImage(bytes.data(), bytes.size(), &back) != krv::MEK_OK) __builtin_trap();
    }
    krv::ResetSimState();
    return 0;
}
