// The collection and the Basic helpers on a shell heap of their own.
#include "shell/framework/collect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dialog.h"
#include "platform/system.h"
#include "shell/framework/basic.h"

using namespace krv;

namespace {

// Exercises the collection through its calls and through its raw fields, so that growth, lazy
// sorting and ownership can be seen from outside. Each fixture test gets a fresh shell heap, which
// must exist before the first collection is created and goes away after the test body. Items are
// plain numbers, which lets a test use a value as its own identity. The free callback appends to
// Freed, a vector that outlives a test, so a test that reads it clears it first.
class CollectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateShellHeap()); }
    void TearDown() override { DestroyShellHeap(); }
};

std::vector<CollectionItem> Freed;
void RecordFree(CollectionItem item) {
    Freed.push_back(item);
}

// Receives pointers to two items, not the items themselves, as qsort-style callbacks do. It
// compares instead of subtracting, so large values cannot wrap or be cut to an int with the wrong
// sign.
int CompareItems(const void* a, const void* b) {
    auto x = *static_cast<const CollectionItem*>(a);
    auto y = *static_cast<const CollectionItem*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Reads through GetCollectionItem and not c->items: on a sorted collection that still has unsorted
// additions, this read is what triggers the sort.
std::vector<CollectionItem> Items(Collection* c) {
    std::vector<CollectionItem> out;
    for (int32_t i = 0; i < c->count; ++i) out.push_back(GetCollectionItem(c, i));
    return out;
}

}  // namespace

TEST_F(CollectionTest, GrowsByItsStepAndZeroesNewSlots) {
    Collection* c = nullptr;
    ASSERT_EQ(CreateCollection(&c, 10, nullptr, 4, nullptr), 0);
    EXPECT_EQ(c->capacity, 10);
    CollectionItem* first_array = c->items;
    for (int i = 1; i <= 10; ++i) AddToCollection(c, static_cast<CollectionItem>(i));
    EXPECT_EQ(c->capacity, 10) << "ten items fit the first array";
    EXPECT_EQ(c->items, first_array);
    AddToCollection(c, 11);
    EXPECT_EQ(c->capacity, 20);
    EXPECT_EQ(c->count, 11);
    // Slot 10 holds the eleventh item, so 11 to 19 are the slots the growth added and nothing has
    // filled. The added values start at 1, which keeps a zero slot distinct from an item.
    for (int i = 11; i < 20; ++i) EXPECT_EQ(c->items[i], 0u) << "slot " << i;
    EXPECT_EQ(GetCollectionItem(c, 10), 11u);
    // Without the sorted flag nothing sorts, so the read above leaves the mark that the additions
    // set.
    EXPECT_EQ(c->dirty, 1u);
    DestroyCollection(c);
}

TEST_F(CollectionTest, OutOfRangeAndNullGiveZero) {
    Collection* c = nullptr;
    CreateCollection(&c, 4, nullptr, 4, nullptr);
    AddToCollection(c, 7);
    EXPECT_EQ(GetCollectionItem(c, 1), 0u) << "index == count";
    EXPECT_EQ(GetCollectionItem(c, -1), 0u);
    EXPECT_EQ(GetCollectionItem(nullptr, 0), 0u);
    EXPECT_EQ(AddToCollection(nullptr, 1), -1);
    EXPECT_EQ(FindInCollection(nullptr, 1), -1);
    // These two return nothing to compare; coming back from the call is the check.
    RemoveFromCollection(nullptr, 1, 1);
    ClearCollection(nullptr, 1);
    EXPECT_EQ(DestroyCollection(nullptr), 0);
    DestroyCollection(c);
}

TEST_F(CollectionTest, SortedModeSortsLazilyAndFindsByKey) {
    Collection* c = nullptr;
    CreateCollection(&c, 3, nullptr, COLLECTION_SORTED, CompareItems);
    const CollectionItem added[] = {42, 7, 19, 3, 88, 7, 50};
    for (CollectionItem v : added) AddToCollection(c, v);
    EXPECT_EQ(c->items[0], 42u) << "adding does not sort";
    EXPECT_EQ(Items(c), (std::vector<CollectionItem>{3, 7, 7, 19, 42, 50, 88}));
    EXPECT_EQ(c->dirty, 0u);
    for (CollectionItem v : added) {
        // 7 was added twice and sits at 1 and 2 after sorting. Either index is a valid answer, so
        // the value found is checked and not its position.
        int32_t at = FindInCollection(c, v);
        ASSERT_GE(at, 0) << "key " << v;
        EXPECT_EQ(c->items[at], v);
    }
    EXPECT_EQ(FindInCollection(c, 4), -1);
    AddToCollection(c, 1);  // dirty again: the next find sorts first
    // The new 1 was appended behind seven items; index 0 is possible only if the find sorted the
    // array before searching.
    EXPECT_EQ(FindInCollection(c, 1), 0);
    DestroyCollection(c);
}

TEST_F(CollectionTest, UnsortedFindUsesCompareOrIdentity) {
    Collection* c = nullptr;
    CreateCollection(&c, 4, nullptr, 4, CompareItems);
    for (CollectionItem v : {5, 2, 9}) AddToCollection(c, v);
    EXPECT_EQ(FindInCollection(c, 9), 2) << "insertion order kept without the sorted flag";
    // 9 would be at index 2 in sorted order (2, 5, 9) as well, so the whole list is what shows
    // that nothing was moved.
    EXPECT_EQ(Items(c), (std::vector<CollectionItem>{5, 2, 9}));
    Collection* plain = nullptr;
    CreateCollection(&plain, 4, nullptr, 4, nullptr);
    AddToCollection(plain, 5);
    // With no compare function a find matches the item value itself.
    EXPECT_EQ(FindInCollection(plain, 5), 0);
    EXPECT_EQ(FindInCollection(plain, 6), -1);
    DestroyCollection(c);
    DestroyCollection(plain);
}

TEST_F(CollectionTest, RemoveKeepsOrderAndFreesOnlyWhenAsked) {
    Freed.clear();
    Collection* c = nullptr;
    CreateCollection(&c, 4, RecordFree, 4, nullptr);
    for (CollectionItem v : {1, 2, 3, 4, 5}) AddToCollection(c, v);
    RemoveFromCollection(c, 9, 1);
    EXPECT_EQ(Items(c), (std::vector<CollectionItem>{1, 2, 3, 4, 5})) << "absent value changes nothing";
    RemoveFromCollection(c, 2, 1);
    EXPECT_EQ(Items(c), (std::vector<CollectionItem>{1, 3, 4, 5}));
    EXPECT_EQ(Freed, (std::vector<CollectionItem>{2}));
    RemoveFromCollection(c, 4, 0);
    EXPECT_EQ(Items(c), (std::vector<CollectionItem>{1, 3, 5}));
    EXPECT_EQ(Freed.size(), 1u);
    // Drops the 2 recorded above, so the last check sees just what destruction frees. The 4 was
    // removed with flag 0 and must not turn up there.
    Freed.clear();
    DestroyCollection(c);
    EXPECT_EQ(Freed, (std::vector<CollectionItem>{1, 3, 5})) << "each remaining item freed once";
}

TEST_F(CollectionTest, ClearAndMoveHandOwnershipOver) {
    Freed.clear();
    Collection* a = nullptr;
    Collection* b = nullptr;
    CreateCollection(&a, 2, RecordFree, 4, nullptr);
    CreateCollection(&b, 2, RecordFree, 4, nullptr);
    for (CollectionItem v : {1, 2, 3, 4, 5}) AddToCollection(a, v);
    ClearCollection(a, 0);
    EXPECT_TRUE(Freed.empty()) << "free flag 0 leaves the items to the caller";
    EXPECT_EQ(a->count, 0);
    // Five items at a step of 2 had grown the array from 2 through 4 to 6; clearing returns it to
    // a single step.
    EXPECT_EQ(a->capacity, 2);
    for (CollectionItem v : {6, 7, 8}) AddToCollection(a, v);
    AddToCollection(b, 9);
    // The destination comes first. Both collections carry RecordFree, so a free on either side
    // would show, and b's own 9 stays ahead of the arrivals.
    MoveCollectionItems(b, a);
    EXPECT_TRUE(Freed.empty()) << "moving frees nothing";
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(a->capacity, 2);
    EXPECT_EQ(Items(b), (std::vector<CollectionItem>{9, 6, 7, 8}));
    ClearCollection(b, 1);
    EXPECT_EQ(Freed, (std::vector<CollectionItem>{9, 6, 7, 8}));
    DestroyCollection(a);
    DestroyCollection(b);
}

TEST_F(CollectionTest, BasicStringsAndPaths) {
    size_t blocks = pf::HeapBlockCount(ShellHeap);
    EXPECT_EQ(AllocateString(""), nullptr);
    EXPECT_EQ(pf::HeapBlockCount(ShellHeap), blocks) << "an empty text allocates nothing";
    char* copy = AllocateString("Mission 5");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(StringToUpper(copy), "MISSION 5");
    ShellFree(copy);
    EXPECT_STREQ(MakeDataPath("mek\\hunter.mek"), "mek\\hunter.mek");
    EXPECT_STREQ(MakeDataPath("krv.prj"), "krv.prj");
    // The directory goes in front of a bare file name; a name that already has a folder, such as
    // mek\a.mek, comes back as it is.
    SetShellDataDirectory("data");
    EXPECT_STREQ(MakeDataPath("krv.prj"), "data\\krv.prj");
    EXPECT_STREQ(MakeDataPath("mek\\a.mek"), "mek\\a.mek");
    SetShellDataDirectory("");
    int x = 0;
    pf::ClearRecordedMessageBoxes();
    EXPECT_EQ(CheckAllocation(&x, "Test", 1), &x);
    EXPECT_TRUE(pf::RecordedMessageBoxes().empty());
}

TEST(CheckAllocationDeathTest, NullIsFatalWithItsMessageAndExitCode) {
    // The call ends the process, so it runs in a child whose stderr is matched against the text.
    // An exit status can be limited to its low eight bits, hence the mask on the expected code.
    EXPECT_EXIT(CheckAllocation(nullptr, "Collect", 12),
                ::testing::ExitedWithCode(kOutOfMemoryExitCode & 0xFF),
                "Fatal Error: Out of memory at 12 in Collect");
}
