// The resource cache: locking, the purge list, the full and short-of-memory paths, temporary
// numbers, the dump file, the shell's policy and releases from another thread.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sim/util/tests/resource_fixture.h"

namespace {

using krvtest::Bytes;
using krvtest::Filled;

// An allocator with a byte budget, so the heap-short path can be driven.
struct Budget {
    // Unlimited until a test lowers it. Setting it to `used` makes the next allocation of any size
    // above zero fail until a block is freed.
    size_t limit = SIZE_MAX;
    // Counts the requested bytes only, not the 16-byte prefix of each block.
    size_t used = 0;
    // Blocks still outstanding; TearDown expects zero, which catches an entry the cache failed to
    // free.
    int blocks = 0;
};
Budget g_budget;
void* BudgetAlloc(size_t n) {
    if (g_budget.used + n > g_budget.limit) return nullptr;
    // The size is kept in front of the block because BudgetFree receives only the pointer. The
    // prefix is 16 bytes rather than sizeof(size_t) so that the returned address keeps malloc's
    // alignment up to 16.
    auto* p = static_cast<size_t*>(std::malloc(n + 16));
    p[0] = n;
    g_budget.used += n;
    ++g_budget.blocks;
    return reinterpret_cast<uint8_t*>(p) + 16;
}
void BudgetFree(void* b) {
    // Steps back over the prefix to the address malloc returned, so the pointer must come from
    // BudgetAlloc and must not be null.
    auto* p = reinterpret_cast<size_t*>(static_cast<uint8_t*>(b) - 16);
    g_budget.used -= p[0];
    --g_budget.blocks;
    std::free(p);
}
std::vector<krv::CacheNotice> g_notices;
void RecordNotice(krv::CacheNotice k) {
    g_notices.push_back(k);
}

krv::ResourcePolicy TestPolicy() {
    return krv::ResourcePolicy{BudgetAlloc, BudgetFree, RecordNotice, false, false, true};
}

class Cache : public krvtest::ResourceDir {
protected:
    void SetUp() override {
        ResourceDir::SetUp();
        // The budget and the notices are globals reached through plain function pointers in the
        // policy, so each test has to start them afresh.
        g_budget = Budget{};
        g_notices.clear();
    }
    void TearDown() override {
        // The base class must finish first, since the block count is meaningful only once the
        // cache has been freed.
        ResourceDir::TearDown();
        EXPECT_EQ(g_budget.blocks, 0) << "blocks left after the cache was freed";
    }
    // CEL and SHP share the number 5 to show that the type is part of the key. The palettes are
    // equal in size but differ in fill, so their content tells them apart.
    krv::ProjectBuild SmallProject() {
        krv::ProjectBuild b{};
        krv::AddProjectResource(&b, "CEL", 5, Bytes("cel five"));
        krv::AddProjectResource(&b, "SHP", 5, Bytes("shape five"));
        krv::AddProjectResource(&b, "PAL", 1, Filled(768, 3));
        krv::AddProjectResource(&b, "PAL", 2, Filled(768, 9));
        krv::AddProjectResource(&b, "PAL", 3, Filled(768, 11));
        return b;
    }
    // Returns the numbers in purge order, oldest release first. Locked entries do not appear. The
    // callback takes no captures, so the vector travels through the user pointer.
    std::vector<int32_t> PurgeNumbers() {
        std::vector<int32_t> out;
        krv::ForEachReleasedResource(
            [](const krv::CacheEntry* e, void* u) {
                static_cast<std::vector<int32_t>*>(u)->push_back(e->number);
            },
            &out);
        return out;
    }
};

TEST_F(Cache, FetchLocksReleasePutsOnPurgeListOnce) {
    OpenCache(SmallProject(), TestPolicy());
    int32_t size = 0;
    void* a = krv::GetResource(1, "PAL", &size);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(size, 768);
    EXPECT_EQ(std::memcmp(a, Filled(768, 3).data(), 768), 0);
    EXPECT_EQ(krv::GetResource(1, "PAL", nullptr), a) << "a second fetch is the same entry";
    EXPECT_EQ(krv::CacheEntryCount(), 1);
    krv::ReleaseResource(1, "PAL");
    krv::ReleaseResource(1, "PAL");  // the lock is a flag: a second release changes nothing
    krv::ReleaseResource(2, "PAL");  // never fetched
    EXPECT_EQ(PurgeNumbers(), std::vector<int32_t>{1});
    EXPECT_EQ(krv::GetResource(1, "PAL", nullptr), a) << "re-fetch takes it off the purge list";
    EXPECT_TRUE(PurgeNumbers().empty());
    // Keys differing only in type are separate entries.
    auto* cel = static_cast<const char*>(krv::GetResource(5, "CEL", &size));
    auto* shp = static_cast<const char*>(krv::GetResource(5, "SHP", nullptr));
    ASSERT_TRUE(cel && shp);
    EXPECT_EQ(std::string(cel, size), "cel five");
    EXPECT_EQ(std::string(shp, 10), "shape five");
    // Missing, negative and out-of-range keys name nothing and add nothing.
    EXPECT_EQ(krv::GetResource(4, "PAL", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(krv::GetResource(-1, "PAL", nullptr), nullptr);
    // The low 16 bits of 0x10001 are 1, so a key cut to 16 bits would wrongly find PAL 1.
    EXPECT_EQ(krv::GetResource(0x10001, "PAL", nullptr), nullptr);
    EXPECT_EQ(krv::GetResource(1, "XYZ", nullptr), nullptr);
    // The three are PAL 1, CEL 5 and SHP 5; the failed lookups left no entries behind.
    EXPECT_EQ(krv::CacheEntryCount(), 3);
}

TEST_F(Cache, PurgeListIsOldestFirstAndDiscardFreesLockedEntries) {
    OpenCache(SmallProject(), TestPolicy());
    for (int n = 1; n <= 3; ++n) krv::GetResource(n, "PAL", nullptr);
    krv::ReleaseResource(2, "PAL");
    krv::ReleaseResource(3, "PAL");
    krv::ReleaseResource(1, "PAL");
    EXPECT_EQ(PurgeNumbers(), (std::vector<int32_t>{2, 3, 1}));
    krv::GetResource(3, "PAL", nullptr);  // from the middle
    EXPECT_EQ(PurgeNumbers(), (std::vector<int32_t>{2, 1}));
    // Frees PAL 2, the first one released, and returns 1. A return of 0 means that nothing was on
    // the list.
    EXPECT_EQ(krv::PurgeOldestResource(), 1);
    EXPECT_EQ(PurgeNumbers(), std::vector<int32_t>{1});
    krv::DiscardResource(3, "PAL");  // locked, freed all the same
    // PAL 2 was purged and PAL 3 discarded, so only the released PAL 1 is left.
    EXPECT_EQ(krv::CacheEntryCount(), 1);
    EXPECT_EQ(krv::PurgeOldestResource(), 1);
    EXPECT_EQ(krv::PurgeOldestResource(), 0);
    EXPECT_EQ(krv::CacheEntryCount(), 0);
}

TEST_F(Cache, FullCacheFreesOneReleasedEntryOrRefusesWithTheNotice) {
    krv::ProjectBuild b{};
    // One resource more than the cache can hold, so that the last fetch has to find room.
    for (int n = 1; n <= krv::kCacheMaxEntries + 1; ++n)
        krv::AddProjectResource(&b, "SNDS", n, Filled(4, uint8_t(n)));
    OpenCache(b, TestPolicy());
    for (int n = 1; n <= krv::kCacheMaxEntries; ++n)
        ASSERT_NE(krv::GetResource(n, "SNDS", nullptr), nullptr) << n;
    // Every entry is still locked here, so none can be given up and the fetch fails with a notice.
    EXPECT_EQ(krv::GetResource(krv::kCacheMaxEntries + 1, "SNDS", nullptr), nullptr);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0], krv::CacheNotice::CacheFull);
    // Any one released entry is enough. The next fetch replaces it and the count stays at the
    // maximum.
    krv::ReleaseResource(17, "SNDS");
    EXPECT_NE(krv::GetResource(krv::kCacheMaxEntries + 1, "SNDS", nullptr), nullptr);
    EXPECT_EQ(krv::CacheEntryCount(), krv::kCacheMaxEntries);
    EXPECT_TRUE(PurgeNumbers().empty()) << "the released entry made the room";
    EXPECT_STREQ(krv::CacheNoticeText(krv::CacheNotice::CacheFull, true),
                 "CACHE FULL!!! Nothing to purge...");
    EXPECT_STREQ(krv::CacheNoticeText(krv::CacheNotice::CacheFull, false),
                 "Memory running low (2) -- strange things may happen");
    EXPECT_STREQ(krv::CacheNoticeText(krv::CacheNotice::MemoryLow1, true),
                 "Memory running low (1) -- strange things may happen");
}

TEST_F(Cache, ShortHeapPurgesOldestUntilItFitsElseMemoryLow) {
    OpenCache(SmallProject(), TestPolicy());
    krv::GetResource(1, "PAL", nullptr);
    krv::GetResource(2, "PAL", nullptr);
    krv::ReleaseResource(1, "PAL");
    krv::ReleaseResource(2, "PAL");
    // The palettes are equal in size, so freeing PAL 1 makes exactly the room PAL 3 needs and PAL
    // 2 can stay.
    g_budget.limit = g_budget.used;  // nothing more fits until something goes
    EXPECT_NE(krv::GetResource(3, "PAL", nullptr), nullptr);
    EXPECT_EQ(PurgeNumbers(), std::vector<int32_t>{2}) << "only the oldest had to go";
    EXPECT_TRUE(g_notices.empty());
    // The limit is lowered again to the present use. CEL 5 is small, yet it still needs a whole
    // entry to go, which takes PAL 2.
    g_budget.limit = g_budget.used;
    EXPECT_NE(krv::GetResource(5, "CEL", nullptr), nullptr);
    EXPECT_TRUE(PurgeNumbers().empty());
    EXPECT_TRUE(g_notices.empty());
    g_budget.limit = g_budget.used;  // PAL 3 and CEL 5 are locked: nothing can go
    EXPECT_EQ(krv::GetResource(1, "PAL", nullptr), nullptr);
    EXPECT_EQ(krv::CacheEntryCount(), 2);
    // Only the last notice is compared, so the test does not fix how many a failed fetch may
    // raise.
    ASSERT_FALSE(g_notices.empty());
    EXPECT_EQ(g_notices.back(), krv::CacheNotice::MemoryLow1);
}

TEST_F(Cache, OpeningAnArchivePurgesTemporaryNumbersEvenLocked) {
    krv::WriteTarFile("add.tar", {{"a.bwd", Bytes("first"), false}, {"b.bwd", Bytes("second"), false}});
    OpenCache(SmallProject(), TestPolicy());
    krv::AddonArchive = krv::OpenTarArchive("add.tar");
    ASSERT_NE(krv::AddonArchive, nullptr);
    int32_t size = 0;
    // Archive members are numbered from 0xF000 in file order: a.bwd is 0xF000, b.bwd is 0xF001,
    // and 0xF002 would be a third.
    auto* b = static_cast<const char*>(krv::GetResource(0xF001, "BWD", &size));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(b, size), "second");
    krv::GetResource(0xF000, "BWD", nullptr);
    krv::ReleaseResource(0xF000, "BWD");
    krv::GetResource(1, "PAL", nullptr);
    // At this point 0xF001 is locked and 0xF000 is on the purge list. Both must go, while PAL 1,
    // an ordinary number, stays although it shares the cache.
    krv::PurgeTempResources();
    EXPECT_EQ(krv::CacheEntryCount(), 1);
    EXPECT_TRUE(PurgeNumbers().empty());
    EXPECT_EQ(krv::GetResource(0xF002, "BWD", nullptr), nullptr) << "no third member";
}

TEST_F(Cache, DumpFilesAreNumberedAndListBucketsThenPurgeList) {
    OpenCache(SmallProject(), TestPolicy());
    krv::GetResource(1, "PAL", nullptr);
    krv::GetResource(5, "CEL", nullptr);
    krv::ReleaseResource(1, "PAL");
    ASSERT_EQ(krv::DumpResourceCache(), 1);
    ASSERT_EQ(krv::DumpResourceCache(), 1);
    // CEL 5 hashes below PAL 1 (bucket order is the listing order).
    ASSERT_LT(krv::CacheBucketOf(5, krv::ResourceTypeWord("CEL")),
              krv::CacheBucketOf(1, krv::ResourceTypeWord("PAL")));
    // The listed sizes are 20 bytes above the payload: 8 + 20 = 28 for "cel five" and 768 + 20 =
    // 788 for the palette. PAL 1 appears twice because a released entry stays in its bucket while
    // it is on the purge list. The second file must match the first, so dumping changes nothing.
    std::string expected =
        "Cache table\n-----------------------\n"
        "ID=    5  Type=CEL  Lock=1  Size=     28\n"
        "ID=    1  Type=PAL  Lock=0  Size=    788\n"
        "\nPurge list\n-----------------------\n"
        "ID=    1  Type=PAL  Lock=0  Size=    788\n";
    EXPECT_EQ(ReadText("dbugcch0.log"), expected);
    EXPECT_EQ(ReadText("dbugcch1.log"), expected);
}

TEST_F(Cache, BucketsStayInRangeForTagsWithHighBytes) {
    EXPECT_EQ(krv::CacheBucketOf(5, krv::ResourceTypeWord("CEL")), (5 + 'C' + 'E' + 'L') % 1009);
    // Where char is signed, 0xF0 is -16; four of them add up to -64, and C++ would keep the
    // remainder negative, giving an index before the table.
    int b = krv::CacheBucketOf(0, krv::ResourceTypeWord("\xF0\xF0\xF0\xF0"));
    EXPECT_GE(b, 0);
    EXPECT_LT(b, krv::kCacheBuckets);
}

TEST_F(Cache, ShellPolicyLogsFailuresKeepsTemporaryNumbersAndUsesSignedNumbers) {
    krv::ProjectBuild b = SmallProject();
    // 0xF000 is a number that the other policy takes from the add-on archive, and 0x8001 is
    // negative as a signed 16-bit value.
    krv::AddProjectResource(&b, "TEXT", 0xF000, Bytes("in the project"));
    krv::AddProjectResource(&b, "TEXT", 0x8001, Bytes("high"));
    ASSERT_TRUE(krv::WriteProjectFile("krv.prj", b));
    // The policy is set before the cache is initialised, and the project is opened by hand to keep
    // these steps in view.
    krv::SetResourcePolicy(krv::ShellResourcePolicy());
    ASSERT_EQ(krv::OpenProjectFile("krv.prj", 0), 0);
    krv::SetCacheProject(0);
    krv::InitResourceCache();
    EXPECT_EQ(krv::GetResource(9, "PAL", nullptr), nullptr);
    EXPECT_EQ(krv::GetResource(2, "CEL", nullptr), nullptr);
    // One line for each failed fetch, in the order of the calls.
    EXPECT_EQ(ReadText("symlog.txt"), "Couldn't load ID=9 Type=PAL\nCouldn't load ID=2 Type=CEL\n");
    int32_t size = 0;
    auto* t = static_cast<const char*>(krv::GetResource(0xF000, "TEXT", &size));
    ASSERT_NE(t, nullptr) << "the shell reads high numbers from the project file";
    EXPECT_EQ(std::string(t, size), "in the project");
    krv::PurgeTempResources();
    EXPECT_EQ(krv::CacheEntryCount(), 1) << "the shell has no purge of temporary numbers";
    // As a signed 16-bit number 0x8001 is -32767. If storing and searching treated the sign
    // differently, the second fetch would miss and load a duplicate, making the count 3.
    void* high = krv::GetResource(0x8001, "TEXT", nullptr);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(krv::GetResource(0x8001, "TEXT", nullptr), high) << "a signed number still finds its entry";
    EXPECT_EQ(krv::CacheEntryCount(), 2);
}

TEST_F(Cache, ReleasesFromAnotherThreadMeetFetchesSafely) {
    krv::ProjectBuild b{};
    for (int n = 1; n <= 64; ++n) krv::AddProjectResource(&b, "SNDS", n, Filled(64, uint8_t(n)));
    OpenCache(b, TestPolicy());
    std::atomic<bool> stop{false};
    // This thread releases without regard to state. Releasing an entry that is already released or
    // no longer cached changes nothing, so its timing against the fetches does not matter.
    std::thread sound([&] {
        while (!stop.load())
            for (int n = 1; n <= 64; ++n) krv::ReleaseResource(n, "SNDS");
    });
    for (int round = 0; round < 300; ++round) {
        for (int n = 1; n <= 64; ++n) ASSERT_NE(krv::GetResource(n, "SNDS", nullptr), nullptr);
        // Purging now and then makes entries vanish and be loaded again while the other thread is
        // releasing, so list removal is exercised as well as locking.
        if (round % 3 == 0) krv::PurgeOldestResource();
    }
    stop = true;
    sound.join();
    // With the thread joined and everything released, no entry is locked. The purge list must then
    // hold as many entries as the cache; a lost or doubled link would break the equality.
    for (int n = 1; n <= 64; ++n) krv::ReleaseResource(n, "SNDS");
    EXPECT_LE(krv::CacheEntryCount(), 64);
    EXPECT_EQ(PurgeNumbers().size(), size_t(krv::CacheEntryCount()));
}

}  // namespace
