// Indexes against a model: random insertions and deletions with duplicate
// keys, for every index kind and key type, checked after every batch.
#include <algorithm>
#include <map>
#include <random>

#include "index_support.h"

namespace {

using fetest::Bytes;

// Mirrors the index as a map ordered by key bytes, then by the complement of an insertion tick, so
// entries with equal keys sort newest first. Map order is the order the forward walk, finds and
// ranges are expected to follow.
struct Model {
    // (key, newest first) -> record id
    std::map<std::pair<Bytes, uint64_t>, uint32_t> m;
    uint64_t tick = 0;
    // The tick grows on every insert, so ~tick shrinks. Two inserts of key "ab" get ticks 0 and 1,
    // stored as ~0 and ~1, and the second one sorts first.
    void insert(const Bytes& k, uint32_t rid) { m[{k, ~tick++}] = rid; }
    bool erase(const Bytes& k, uint32_t rid) {
        // {k, 0} sorts before every real entry of k, so the scan starts at the newest duplicate
        // and stops at the first different key. It returns false when no entry of k carries rid.
        for (auto it = m.lower_bound({k, 0}); it != m.end() && it->first.first == k; ++it)
            if (it->second == rid) {
                m.erase(it);
                return true;
            }
        return false;
    }
};

enum KeyType { kText, kInt16, kInt32, kReal };

// Draws keys from small ranges so that values repeat and duplicate keys are common. The returned
// bytes are the first k.length bytes of the image key_image writes.
Bytes make_key(KeyType t, std::mt19937& rng) {
    uint8_t b[KEYIMAGE_MAX];
    KEYIMAGE k{0, b};
    switch (t) {
        case kText: {
            std::string s;
            // One text key in eight is long, with 40 to 99 characters; the rest have 1 to 4
            // characters. All use only the letters a, b and c, so short keys repeat often.
            size_t n = rng() % 8 == 0 ? 40 + rng() % 60 : 1 + rng() % 4;
            for (size_t i = 0; i < n; ++i) s += char('a' + rng() % 3);
            qx::fe::key_image(FA_TEXT, 5, s.c_str(), &k);
            break;
        }
        case kInt16: {
            // Mostly -100..99, but one draw in ten takes any 16-bit value, so the extremes of the
            // range also get in.
            int16_t v = int16_t(int(rng() % 200) - 100);
            if (rng() % 10 == 0) v = int16_t(rng());
            qx::fe::key_image(FA_INT16, 5, &v, &k);
            break;
        }
        case kInt32: {
            int32_t v = int32_t(rng() % 300) - 150;
            if (rng() % 4 == 0) v = int32_t(rng());
            qx::fe::key_image(FA_INT32, 5, &v, &k);
            break;
        }
        case kReal: {
            // Multiples of 0.25 from -12.5 to 12.25. One draw in four instead scales a full 32-bit
            // value by 1e-3, giving fractions and a wide spread of signs and sizes.
            double v = double(int(rng() % 100) - 50) / 4;
            if (rng() % 4 == 0) v = double(int32_t(rng())) * 1e-3;
            qx::fe::key_image(FA_REAL, 5, &v, &k);
            break;
        }
    }
    return Bytes(b, b + k.length);
}

class IndexModelTest : public fetest::IndexTest, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    // Compares the whole index with the model: forward and backward walks, random exact lookups
    // and inclusive ranges. It then flushes and checks the shape of the stored index file. An
    // ASSERT here only returns from check, so the caller tests HasFatalFailure.
    void check(INDEXCURSOR* c, const Model& model, uint16_t number, std::mt19937& rng) {
        // Forward walk.
        std::vector<std::pair<Bytes, uint32_t>> want;
        for (auto& [k, rid] : model.m) want.push_back({k.first, rid});
        std::vector<std::pair<Bytes, uint32_t>> got;
        uint16_t e = FILEIDXMOVE(c, IDXMOVE_FIRST);
        while (e == 0) {
            got.push_back({key_of(c), uint32_t(c->record_id)});
            // Stops a walk that never reaches the end once it holds more entries than the model.
            // The size assertion then fails instead of looping.
            if (got.size() > want.size() + 1) break;
            e = FILEIDXMOVE(c, IDXMOVE_NEXT);
        }
        // 10 is the status that ends a walk at either end. Any other status means the walk broke
        // off early.
        ASSERT_EQ(e, 10);
        ASSERT_EQ(got.size(), want.size());
        ASSERT_TRUE(got == want) << "forward order";
        // Backward walk.
        got.clear();
        e = FILEIDXMOVE(c, IDXMOVE_LAST);
        while (e == 0) {
            got.push_back({key_of(c), uint32_t(c->record_id)});
            if (got.size() > want.size() + 1) break;
            e = FILEIDXMOVE(c, IDXMOVE_PREV);
        }
        ASSERT_EQ(e, 10);
        std::reverse(got.begin(), got.end());
        ASSERT_TRUE(got == want) << "backward order";
        // Lookups and ranges.
        for (int i = 0; i < 10 && !want.empty(); ++i) {
            const auto& [k, rid] = want[rng() % want.size()];
            ASSERT_EQ(find(c, k), 0);
            EXPECT_EQ(key_of(c), k);
            // lower_bound({k, 0}) gives the newest entry of k. A plain key find must land there,
            // while FILEIDXPOSITION with the record id must reach the exact duplicate.
            auto first = model.m.lower_bound({k, 0});
            EXPECT_EQ(uint32_t(c->record_id), first->second) << "find lands on the newest entry";
            KEYIMAGE ki{uint16_t(k.size()), const_cast<uint8_t*>(k.data())};
            ASSERT_EQ(FILEIDXPOSITION(c, &ki, rid), 0);
            EXPECT_EQ(uint32_t(c->record_id), rid);
        }
        for (int i = 0; i < 3 && !want.empty(); ++i) {
            // Both bounds are keys that exist, ordered bytewise. The expected ids follow model
            // order, so duplicates inside the range are expected newest first.
            Bytes lo = want[rng() % want.size()].first, hi = want[rng() % want.size()].first;
            if (hi < lo) std::swap(lo, hi);
            std::vector<uint32_t> expect;
            for (auto& [k, rid] : want)
                if (k >= lo && k <= hi) expect.push_back(rid);
            KEYIMAGE kl{uint16_t(lo.size()), lo.data()}, kh{uint16_t(hi.size()), hi.data()};
            uint32_t count = 0;
            uint32_t* list = nullptr;
            ASSERT_EQ(FILEIDXRANGE(c, &kl, &kh, &count, &list), 0);
            ASSERT_EQ(count, expect.size());
            EXPECT_TRUE(std::vector<uint32_t>(list, list + count) == expect) << "range";
            FILEIDXFREERANGE(ctx(), list);
        }
        ASSERT_EQ(FILEIDXFLUSH(c), 0);
        fetest::check_shape(bytes_of(number));
    }
};

TEST_P(IndexModelTest, RandomInsertsAndDeletes) {
    const auto [version, type] = GetParam();
    // The seed depends only on the parameters, so each of the 12 cases replays the same
    // operations.
    std::mt19937 rng(uint32_t(version * 31 + type));
    const uint16_t number = 5;
    INDEXCURSOR* c = create(number, uint16_t(version));
    INDEXCURSOR* other = nullptr;
    // A second cursor on the same index. Deletes through it test where a cursor rests after its
    // own entry is removed.
    ASSERT_EQ(open(number, uint16_t(version), 0, &other), 0);
    Model model;
    uint32_t next_rid = 1;
    std::vector<std::pair<Bytes, uint32_t>> live;
    // Swaps the picked entry with the last one and pops it, which takes constant time. Order in
    // live does not matter because picks are random.
    auto remove_live = [&](size_t i) {
        live[i] = live.back();
        live.pop_back();
    };
    // Grow, churn, shrink to nothing, grow again.
    const int phases[][2] = {{1200, 85}, {1200, 50}, {1300, 0}, {300, 90}};
    int batch = 0;
    for (const auto& ph : phases) {
        for (int op = 0; op < ph[0]; ++op) {
            // An empty index forces an insert, except in the shrinking phase, which ends as soon
            // as nothing is left.
            bool ins = live.empty() || int(rng() % 100) < ph[1];
            if (ph[1] == 0 && live.empty()) break;
            if (ins) {
                // One insert in three reuses a live key, which adds one more duplicate of it.
                Bytes k = rng() % 3 == 0 && !live.empty() ? live[rng() % live.size()].first
                                                          : make_key(KeyType(type), rng);
                uint32_t rid = next_rid++;
                ASSERT_EQ(insert(c, k, rid), 0);
                model.insert(k, rid);
                live.push_back({k, rid});
            } else {
                size_t i = rng() % live.size();
                auto [k, rid] = live[i];
                if (rng() % 4 == 0) {
                    // Through the cursor standing on the entry.
                    KEYIMAGE ki{uint16_t(k.size()), k.data()};
                    ASSERT_EQ(FILEIDXPOSITION(other, &ki, rid), 0);
                    ASSERT_EQ(FILEIDXDELETE(other, nullptr, 0), 0);
                    // The cursor rests on the entry that followed, or the last.
                    auto at = model.m.begin();
                    while (at != model.m.end() && !(at->first.first == k && at->second == rid)) ++at;
                    ASSERT_NE(at, model.m.end());
                    auto follow = std::next(at);
                    std::pair<Bytes, uint32_t> want;
                    bool positioned = true;
                    if (follow != model.m.end()) {
                        want = {follow->first.first, follow->second};
                    } else if (at != model.m.begin()) {
                        auto last = std::prev(at);
                        want = {last->first.first, last->second};
                    } else {
                        positioned = false;
                    }
                    model.m.erase(at);
                    if (positioned) {
                        ASSERT_EQ(FILEIDXMOVE(other, IDXMOVE_CHECK), 0);
                        EXPECT_EQ(key_of(other), want.first);
                        EXPECT_EQ(uint32_t(other->record_id), want.second);
                    } else {
                        // With the only entry deleted there is nothing to rest on. The cursor is
                        // then expected to have block 0.
                        EXPECT_EQ(uint32_t(other->block), 0u);
                    }
                } else {
                    ASSERT_EQ(erase(c, k, rid), 0);
                    model.erase(k, rid);
                }
                remove_live(i);
            }
            // Checks after every 300 operations and again at each phase end. That catches a fault
            // close to the batch that caused it.
            if (op % 300 == 299) {
                ++batch;
                check(c, model, number, rng);
                if (HasFatalFailure()) return;
            }
        }
        check(c, model, number, rng);
        if (HasFatalFailure()) return;
    }
    // Shrunk to nothing in the third phase, the tree was a single leaf.
    (void)batch;
}

// Runs each of the index kinds 1, 4 and 5 with each of the four key types.
INSTANTIATE_TEST_SUITE_P(KindsAndTypes, IndexModelTest,
                         ::testing::Combine(::testing::Values(1, 4, 5),
                                            ::testing::Values(int(kText), int(kInt16), int(kInt32),
                                                              int(kReal))));

}  // namespace

namespace {

class UniqueModelTest : public fetest::IndexTest {};

TEST_F(UniqueModelTest, PresentKeysRefused) {
    for (uint16_t version : {1, 4, 5}) {
        std::mt19937 rng(version);
        const uint16_t number = uint16_t(60 + version);
        // The third argument builds a unique index. Each kind gets its own file number (61, 64 or
        // 65), so the files do not clash.
        INDEXCURSOR* c = create(number, version, true);
        std::map<Bytes, uint32_t> model;
        for (int op = 0; op < 3000; ++op) {
            // Only 700 distinct dates, so over 3000 operations many inserts hit a key already
            // present.
            int32_t v = int32_t(rng() % 700);
            uint8_t b[KEYIMAGE_MAX];
            KEYIMAGE k{0, b};
            qx::fe::key_image(FA_DATE, version, &v, &k);
            Bytes key(b, b + k.length);
            auto it = model.find(key);
            if (rng() % 3) {
                // 57 is the refusal for a key already present. The model takes the record only
                // when the insert succeeds.
                uint16_t want = it == model.end() ? 0 : 57;
                ASSERT_EQ(insert(c, key, uint32_t(op + 1)), want);
                if (!want) model[key] = uint32_t(op + 1);
            } else if (it != model.end()) {
                ASSERT_EQ(erase(c, key, it->second), 0);
                model.erase(it);
            } else {
                // Erasing a key that is absent must return the not-found status 10.
                ASSERT_EQ(erase(c, key, 1), 10);
            }
        }
        std::vector<std::pair<Bytes, uint32_t>> got;
        // The index, walked forward, must match the map's byte order of keys, each with the id of
        // the insert that succeeded.
        for (uint16_t e = FILEIDXMOVE(c, IDXMOVE_FIRST); e == 0; e = FILEIDXMOVE(c, IDXMOVE_NEXT))
            got.push_back({key_of(c), uint32_t(c->record_id)});
        ASSERT_EQ(got.size(), model.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), model.begin(), [](const auto& a, const auto& b) {
            return a.first == b.first && a.second == b.second;
        }));
        ASSERT_EQ(FILEIDXFLUSH(c), 0);
        fetest::check_shape(bytes_of(number));
    }
}

}  // namespace
