/*
 * Exercises the linked-list calls over a sub-heap that the fixture creates fresh for each test and
 * destroys afterwards. Lists are set up with LISTINIT on a stack header or with LISTCREATE from
 * the heap, filled with LISTADDNODE, and checked through keys(), which walks the links in both
 * directions. The tests cover which flag sets are refused, linking and moving nodes at positions
 * and at the ends, case-insensitive key lookup with and without a sorted index, how much of a key
 * is kept, and lookup by a stored value or by a callback. Sub-heap byte counts show that refused
 * and deleted nodes are given back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qx/util_list.h"

namespace {

class ListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SUBHEAPCREATE(&heap, 0, 0), 0); }
    void TearDown() override { SUBHEAPDESTROY(heap); }
    // Collects keys forward through next and backward through prev, inserting at the front so both
    // lists come out in forward order; they must agree and match count.
    static std::vector<std::string> keys(const LISTHEAD& h) {
        std::vector<std::string> v;
        for (LISTNODE* n = h.first; n; n = n->next) v.emplace_back(list_node_key(n));
        std::vector<std::string> back;
        for (LISTNODE* n = h.last; n; n = n->prev) back.insert(back.begin(), list_node_key(n));
        EXPECT_EQ(v, back) << "links agree in both directions";
        EXPECT_EQ(v.size(), h.count);
        return v;
    }
    SUBHEAP heap = 0;
};

// Twelve data bytes after the node header: a keyed fixed-size node then keeps 11 characters and a
// terminator.
constexpr uint16_t kNode = sizeof(LISTNODE) + 12;

// Refused: LIST_VARSIZE without LIST_KEYED, a kind without LIST_KEYED, an index without a kind, a
// node smaller than the header, and a keyed fixed-size node with no data bytes; a bare header is
// accepted once LIST_VARSIZE is set.
TEST_F(ListTest, InitRefusesBadFlags) {
    LISTHEAD h;
    EXPECT_EQ(LISTINIT(&h, kNode, LIST_VARSIZE, heap), LIST_BADARGS);
    EXPECT_EQ(LISTINIT(&h, kNode, LIST_INDEXED | LIST_KIND_NATIONAL, heap), LIST_BADARGS);
    EXPECT_EQ(LISTINIT(&h, kNode, LIST_INDEXED | LIST_KEYED, heap), LIST_BADARGS);  // no kind
    EXPECT_EQ(LISTINIT(&h, sizeof(LISTNODE) - 1, 0, heap), LIST_BADARGS);
    EXPECT_EQ(LISTINIT(&h, sizeof(LISTNODE), LIST_KEYED, heap), LIST_BADARGS);
    EXPECT_EQ(LISTINIT(&h, sizeof(LISTNODE), LIST_KEYED | LIST_VARSIZE, heap), 0);
    LISTHEAD* p;
    EXPECT_EQ(LISTCREATE(&p, kNode, LIST_VARSIZE, heap), LIST_BADARGS);
    // On refusal LISTCREATE clears the pointer it was given.
    EXPECT_EQ(p, nullptr);
}

TEST_F(ListTest, LinkingAtBothEnds) {
    LISTHEAD h;
    ASSERT_EQ(LISTINIT(&h, kNode, LIST_KEYED, heap), 0);
    LISTNODE *a, *b, *c;
    ASSERT_EQ(LISTADDNODE(&h, "a", nullptr, &a), 0);
    // The third argument is the node to insert after, so adding "b" after "a" lands between "a"
    // and "c".
    ASSERT_EQ(LISTADDNODE(&h, "c", a, &c), 0);
    ASSERT_EQ(LISTADDNODE(&h, "b", a, &b), 0);
    EXPECT_EQ(keys(h), (std::vector<std::string>{"a", "b", "c"}));

    LISTNODE* n;
    // Positions count from 0; past the end the result is LIST_NOTFOUND with the out pointer
    // cleared.
    ASSERT_EQ(LISTGETNTH(&h, 2, &n), 0);
    EXPECT_EQ(n, c);
    EXPECT_EQ(LISTGETNTH(&h, 3, &n), LIST_NOTFOUND);
    EXPECT_EQ(n, nullptr);

    ASSERT_EQ(LISTUNLINK(&h, b), 0);
    ASSERT_EQ(LISTINSERTBEFORE(&h, b, nullptr), 0);  // appends
    EXPECT_EQ(keys(h), (std::vector<std::string>{"a", "c", "b"}));
    ASSERT_EQ(LISTUNLINK(&h, b), 0);
    ASSERT_EQ(LISTINSERTAFTER(&h, b, nullptr), 0);  // prepends
    EXPECT_EQ(keys(h), (std::vector<std::string>{"b", "a", "c"}));
    // A null target moves the node to the end for LISTMOVEBEFORE and to the front for
    // LISTMOVEAFTER, like the insert calls; traced: a,c,b with a moved after c gives c,a,b.
    ASSERT_EQ(LISTMOVEBEFORE(&h, b, nullptr), 0);
    EXPECT_EQ(keys(h), (std::vector<std::string>{"a", "c", "b"}));
    ASSERT_EQ(LISTMOVEAFTER(&h, a, c), 0);
    EXPECT_EQ(keys(h), (std::vector<std::string>{"c", "a", "b"}));
    ASSERT_EQ(LISTMOVEAFTER(&h, b, nullptr), 0);
    EXPECT_EQ(keys(h), (std::vector<std::string>{"b", "c", "a"}));
    // Moving a node before itself leaves the order unchanged.
    ASSERT_EQ(LISTMOVEBEFORE(&h, c, c), 0);
    EXPECT_EQ(keys(h), (std::vector<std::string>{"b", "c", "a"}));

    // Without an index, keys are found by scanning, without regard to case.
    ASSERT_EQ(LISTINIT(&h, kNode, LIST_KEYED | LIST_KIND_NATIONAL, heap), 0);
    ASSERT_EQ(LISTADDNODE(&h, "Alpha", nullptr, &a), 0);
    ASSERT_EQ(LISTADDNODE(&h, "alpha", a, &b), 0);
    // Both "Alpha" and "alpha" are in the list; the scan returns the first, a.
    ASSERT_EQ(LISTFINDKEY(&h, "ALPHA", &n), 0);
    EXPECT_EQ(n, a);
    EXPECT_EQ(LISTFINDKEY(&h, "beta", &n), LIST_NOTFOUND);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(LISTFREE(&h), 0);
}

TEST_F(ListTest, IndexedListRefusesDuplicateKeys) {
    LISTHEAD* h;
    ASSERT_EQ(LISTCREATE(&h, kNode, LIST_INDEXED | LIST_KEYED | LIST_KIND_NATIONAL, heap), 0);
    // LIST_ALLOCATED marks a header taken from the heap, which LISTFREE then gives back too.
    EXPECT_TRUE(h->flags & LIST_ALLOCATED);
    LISTNODE *n, *found;
    const char* names[] = {"Delta", "alpha", "Charlie", "bravo"};
    for (const char* k : names) ASSERT_EQ(LISTADDNODE(h, k, h->last, &n), 0);
    uint32_t before;
    SUBHEAPFREEBYTES(heap, &before);
    // The index compares keys without regard to case, so "ALPHA" clashes with "alpha"; nothing is
    // added and the out pointer is cleared.
    EXPECT_EQ(LISTADDNODE(h, "ALPHA", nullptr, &n), LIST_DUPLICATE);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(h->count, 4u);
    uint32_t after;
    SUBHEAPFREEBYTES(heap, &after);
    EXPECT_EQ(after, before) << "the refused node is freed";
    // An indexed keyed list needs a key; a null one is refused.
    EXPECT_EQ(LISTADDNODE(h, nullptr, nullptr, &n), LIST_BADARGS);

    ASSERT_EQ(LISTFINDKEY(h, "CHARLIE", &found), 0);
    EXPECT_STREQ(list_node_key(found), "Charlie");
    EXPECT_EQ(LISTFINDKEY(h, "echo", &found), LIST_NOTFOUND);

    // Deleting a node takes its key out of the index.
    ASSERT_EQ(LISTFINDKEY(h, "alpha", &found), 0);
    ASSERT_EQ(LISTDELETE(h, found), 0);
    EXPECT_EQ(LISTFINDKEY(h, "alpha", &found), LIST_NOTFOUND);
    EXPECT_EQ(keys(*h), (std::vector<std::string>{"Delta", "Charlie", "bravo"}));
    // Moving does not touch the index.
    ASSERT_EQ(LISTMOVEBEFORE(h, h->last, h->first), 0);
    EXPECT_EQ(keys(*h), (std::vector<std::string>{"bravo", "Delta", "Charlie"}));
    ASSERT_EQ(LISTFINDKEY(h, "Bravo", &found), 0);
    EXPECT_EQ(found, h->first);
    EXPECT_EQ(h->key_index->count, 3);

    // Deleting all leaves an empty, usable index.
    ASSERT_EQ(LISTDELETE(h, nullptr), 0);
    EXPECT_EQ(h->count, 0u);
    EXPECT_EQ(h->first, nullptr);
    ASSERT_NE(h->key_index, nullptr);
    EXPECT_EQ(h->key_index->count, 0);
    ASSERT_EQ(LISTADDNODE(h, "alpha", nullptr, &n), 0);
    ASSERT_EQ(LISTFINDKEY(h, "ALPHA", &found), 0);
    EXPECT_EQ(found, n);
    EXPECT_EQ(LISTFREE(h), 0);
    uint32_t left;
    // SUBHEAPFREEBYTES reads 0 here and is unchanged by the refused add, so it follows the bytes
    // the heap still holds.
    SUBHEAPFREEBYTES(heap, &left);
    EXPECT_EQ(left, 0u) << "nodes, index and header are all freed";
}

TEST_F(ListTest, UnlinkRefusesNodeMissingFromIndex) {
    LISTHEAD h;
    ASSERT_EQ(LISTINIT(&h, kNode, LIST_INDEXED | LIST_KEYED | LIST_KIND_NAME, heap), 0);
    LISTNODE* n;
    ASSERT_EQ(LISTADDNODE(&h, "x", nullptr, &n), 0);
    // Takes the key out of the index behind the list's back.
    ASSERT_EQ(SORTARRDELETE(h.key_index, list_node_key(n)), 0);
    // LISTUNLINK checks the index first: the node stays linked and the count stays 1.
    EXPECT_EQ(LISTUNLINK(&h, n), LIST_NOTFOUND);
    EXPECT_EQ(h.count, 1u);
    EXPECT_EQ(h.first, n);
    LISTFREE(&h);
}

TEST_F(ListTest, KeyLengthAndFindKeyRules) {
    struct Case {
        uint16_t node_size;
        uint16_t flags;
        const char* key;
        const char* kept;
    } cases[] = {
        {sizeof(LISTNODE) + 12, LIST_KEYED, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJK"},  // 11 characters
        {sizeof(LISTNODE) + 1, LIST_KEYED, "ABC", ""},
        {sizeof(LISTNODE) + 4, LIST_KEYED | LIST_VARSIZE, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
        {sizeof(LISTNODE), LIST_KEYED | LIST_VARSIZE, nullptr, ""},  // no key: an empty one
    };
    // Cases: 12 data bytes keep 11 characters; 1 byte keeps only the terminator; LIST_VARSIZE
    // keeps the whole key whatever the node size; a null key there becomes empty.
    for (const Case& c : cases) {
        LISTHEAD h;
        ASSERT_EQ(LISTINIT(&h, c.node_size, c.flags, heap), 0);
        LISTNODE* n;
        ASSERT_EQ(LISTADDNODE(&h, c.key, nullptr, &n), 0);
        EXPECT_STREQ(list_node_key(n), c.kept);
        LISTFREE(&h);
    }
    // Keyed, but bits 8-9 without bit 8: LISTFINDKEY refuses.
    LISTHEAD h;
    ASSERT_EQ(LISTINIT(&h, kNode, LIST_INDEXED | LIST_KEYED | LIST_KIND_LABEL, heap), 0);
    LISTNODE *n, *found;
    ASSERT_EQ(LISTADDNODE(&h, "Start", nullptr, &n), 0);
    EXPECT_EQ(LISTFINDKEY(&h, "Start", &found), LIST_BADARGS);
    EXPECT_EQ(found, nullptr);
    LISTFREE(&h);
    // A keyed list with no kind at all is refused by LISTFINDKEY as well.
    ASSERT_EQ(LISTINIT(&h, kNode, LIST_KEYED, heap), 0);
    EXPECT_EQ(LISTFINDKEY(&h, "Start", &found), LIST_BADARGS);
}

// Callback for LISTFINDBYPROC: true when the node's first data word equals w1; the third argument
// is ignored.
int16_t second_word_is(LISTNODE* n, uint16_t w1, uint16_t) {
    uint32_t v;
    std::memcpy(&v, list_node_data(n), 4);
    return v == w1;
}

TEST_F(ListTest, FindByValueAndProcedure) {
    LISTHEAD h;
    // LIST_ZEROFILL is checked by reading bytes 4 to 7 of each new node before they are written.
    ASSERT_EQ(LISTINIT(&h, sizeof(LISTNODE) + 8, LIST_ZEROFILL, heap), 0);
    for (uint32_t i = 1; i <= 5; ++i) {
        LISTNODE* n;
        ASSERT_EQ(LISTADDNODE(&h, nullptr, h.last, &n), 0);
        uint32_t zero;
        std::memcpy(&zero, static_cast<char*>(list_node_data(n)) + 4, 4);
        EXPECT_EQ(zero, 0u);
        // Node i holds i in its first word and i*i in its second, so the nodes hold 1/1, 2/4, 3/9,
        // 4/16 and 5/25.
        std::memcpy(list_node_data(n), &i, 4);
        uint32_t sq = i * i;
        std::memcpy(static_cast<char*>(list_node_data(n)) + 4, &sq, 4);
    }
    LISTNODE *n, *third;
    ASSERT_EQ(LISTGETNTH(&h, 2, &third), 0);
    // Value 9 at offset 4 is the third node's square; 7 is no square among them; offset 5 would
    // read a word ending at byte 9 of 8.
    ASSERT_EQ(LISTFINDVALUE(&h, 9, 4, &n), 0);
    EXPECT_EQ(n, third);
    EXPECT_EQ(LISTFINDVALUE(&h, 7, 4, &n), LIST_NOTFOUND);
    EXPECT_EQ(LISTFINDVALUE(&h, 9, 5, &n), LIST_BADARGS);  // past the node's data
    // The callback matches first word 3, the same third node; 6 is beyond the five nodes.
    ASSERT_EQ(LISTFINDBYPROC(&h, second_word_is, 3, 0, &n), 0);
    EXPECT_EQ(n, third);
    EXPECT_EQ(LISTFINDBYPROC(&h, second_word_is, 6, 0, &n), LIST_NOTFOUND);
    LISTFREE(&h);
}

}  // namespace
