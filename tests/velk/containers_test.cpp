// The library's own containers: shared ownership, the lazily allocated list,
// the ordered map with its one-entry look-up cache, the indexed vector and
// the value holder.

#include "velk/core/Any.h"
#include "velk/core/List.h"
#include "velk/core/Map.h"
#include "velk/core/Pair.h"
#include "velk/core/SharedPtr.h"
#include "velk/core/Vector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Counts live objects in alive: the constructor raises it and the virtual destructor lowers it.
// Tests use this to check that owners delete exactly once, even through a base pointer, and each
// test expects the count back at zero once its pointers are gone.
struct Tracked {
    explicit Tracked(int v = 0) : value(v) { ++alive; }
    virtual ~Tracked() { --alive; }
    int value;
    static inline std::atomic<int> alive{0};
};

struct DerivedTracked : Tracked {
    // The value 7 identifies the derived object after a cast back from a base pointer.
    DerivedTracked() : Tracked(7) {}
};

// An object that keeps a handle to itself without keeping itself alive.
struct SelfOwned : Tracked {
    // The handle is built with the two-argument constructor, which the self-handle test expects
    // not to keep the object alive. Copies taken from the handle delete the object when the last
    // of them goes, and an object that is never copied dies on its own.
    SelfOwned() : self(this, 0) {}
    Common::shared_ptr<SelfOwned> self;
};

// A value whose copies are counted, to see when a container copies rather
// than moves what it is given.
struct CountedCopies {
    CountedCopies() = default;
    // Only copy construction and copy assignment raise copies, while the moves leave it alone, so
    // a count of zero shows that the container moved its value.
    CountedCopies(const CountedCopies&) { ++copies; }
    CountedCopies(CountedCopies&&) noexcept {}
    CountedCopies& operator=(const CountedCopies&) {
        ++copies;
        return *this;
    }
    CountedCopies& operator=(CountedCopies&&) noexcept { return *this; }
    static inline int copies = 0;
};

// A key whose comparisons are counted, to see when the map walks its entries.
struct CountedKey {
    int id = 0;
    static inline int comparisons = 0;
};

}  // namespace

// Every ordering and equality test on CountedKey raises the shared counter, so the map tests can
// tell a single cache check apart from a walk over the entries.
template <>
struct Common::less<CountedKey> {
    bool operator()(const CountedKey& a, const CountedKey& b) const {
        ++CountedKey::comparisons;
        return a.id < b.id;
    }
};

template <>
struct Common::equal_to<CountedKey> {
    bool operator()(const CountedKey& a, const CountedKey& b) const {
        ++CountedKey::comparisons;
        return a.id == b.id;
    }
};

namespace {

// Collects the keys in the map's iteration order, for comparison against the expected sort.
template <class K, class V>
std::vector<K> keysOf(const Common::map<K, V>& m) {
    std::vector<K> keys;
    for (auto it = m.begin(); it != m.end(); ++it) keys.push_back(it->first);
    return keys;
}

std::vector<std::string> valuesOf(const Common::list<std::string>& l) {
    return std::vector<std::string>(l.begin(), l.end());
}

// ---------------------------------------------------------------- shared_ptr

TEST(ContainersSharedPtr, ObjectLivesWhileAnyCopyLives) {
    {
        Common::shared_ptr<Tracked> first(new Tracked(1));
        Common::shared_ptr<Tracked> other(new Tracked(2));
        {
            Common::shared_ptr<Tracked> copy(first);
            EXPECT_EQ(copy.get(), first.get());
            EXPECT_EQ(Tracked::alive, 2);
        }
        EXPECT_EQ(Tracked::alive, 2);
        // Assigning first to other drops other's only reference to Tracked(2), so one object is
        // left alive.
        other = first;  // releases the second object
        EXPECT_EQ(Tracked::alive, 1);
        EXPECT_TRUE(other.SharesCountWith(first));
        const Common::shared_ptr<Tracked>& self = other;
        other = self;  // sharing the count block already: nothing happens
        // Resetting first leaves other as the sole owner, so the object survives.
        first = Common::shared_ptr<Tracked>();
        EXPECT_EQ(Tracked::alive, 1);
        EXPECT_EQ(other->value, 1);
    }
    EXPECT_EQ(Tracked::alive, 0);
}

// Each default-constructed pointer has its own count block, so two empty pointers do not share one
// until one is assigned from the other.
TEST(ContainersSharedPtr, EmptyPointersOwnCountBlocks) {
    Common::shared_ptr<Tracked> a;
    Common::shared_ptr<Tracked> b;
    EXPECT_FALSE(a.SharesCountWith(b));
    a = b;  // frees a's block and shares b's (the sanitizer checks the frees)
    EXPECT_TRUE(a.SharesCountWith(b));
    EXPECT_FALSE(a);
    EXPECT_TRUE(!a);
    a.swap(b);
    Common::shared_ptr<Tracked> null(static_cast<Tracked*>(nullptr));
    EXPECT_EQ(null.get(), nullptr);
}

// Swap moves the count block together with the object, so b, which now holds Tracked(1), shares
// its count with keepA.
TEST(ContainersSharedPtr, SwapExchangesObjectAndCount) {
    Common::shared_ptr<Tracked> a(new Tracked(1));
    Common::shared_ptr<Tracked> b(new Tracked(2));
    Common::shared_ptr<Tracked> keepA(a);
    a.swap(b);
    EXPECT_EQ(a->value, 2);
    EXPECT_EQ(b->value, 1);
    EXPECT_TRUE(b.SharesCountWith(keepA));
}

// A base pointer made from a derived one shares its count, so the object outlives the reset of the
// derived pointer. A dynamic cast back shares the same count, and a cast of a plain Tracked gives
// an empty pointer.
TEST(ContainersSharedPtr, BaseAndDerivedShareTheCount) {
    {
        Common::shared_ptr<DerivedTracked> derived(new DerivedTracked);
        Common::shared_ptr<Tracked> base(derived);
        EXPECT_TRUE(base.SharesCountWith(derived));
        derived = Common::shared_ptr<DerivedTracked>();
        EXPECT_EQ(Tracked::alive, 1);

        auto back = Common::dynamic_pointer_cast<DerivedTracked>(base);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->value, 7);
        EXPECT_TRUE(back.SharesCountWith(base));

        Common::shared_ptr<Tracked> plain(new Tracked(3));
        EXPECT_FALSE(Common::dynamic_pointer_cast<DerivedTracked>(plain));
    }
    EXPECT_EQ(Tracked::alive, 0);  // deleted through the virtual destructor
}

TEST(ContainersSharedPtr, SelfHandleDoesNotKeepItsObjectAlive) {
    // Owned through copies of the self handle: the last copy destroys it.
    SelfOwned* owned = new SelfOwned;
    {
        Common::shared_ptr<SelfOwned> owner(owned->self);
        Common::shared_ptr<SelfOwned> another(owner);
        EXPECT_EQ(Tracked::alive, 1);
    }
    EXPECT_EQ(Tracked::alive, 0);

    // Never copied: destroying the object frees the handle's block alone.
    { SelfOwned onStack; }
    EXPECT_EQ(Tracked::alive, 0);
}

// Eight threads each make 20000 copies and assignments of one pointer. Every copy must see the
// value, so seen reaches 160000, the object is still alive after the joins, and it is deleted once
// at the end of the scope.
TEST(ContainersSharedPtr, CopiesOnManyThreadsReleaseTheObjectOnce) {
    {
        Common::shared_ptr<Tracked> shared(new Tracked(5));
        std::vector<std::thread> threads;
        std::atomic<int> seen{0};
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&shared, &seen] {
                for (int i = 0; i < 20000; ++i) {
                    Common::shared_ptr<Tracked> copy(shared);
                    Common::shared_ptr<Tracked> other;
                    other = copy;
                    if (other->value == 5) seen.fetch_add(1, std::memory_order_relaxed);
                }
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(seen, 8 * 20000);
        EXPECT_EQ(Tracked::alive, 1);
    }
    EXPECT_EQ(Tracked::alive, 0);
}

// ---------------------------------------------------------------------- list

TEST(ContainersList, UnusedListOwnsNothingAndCopiesEmpty) {
    Common::list<std::string> unused;
    EXPECT_EQ(unused.size(), 0u);
    Common::list<std::string> copy(unused);
    EXPECT_EQ(copy.size(), 0u);
    EXPECT_TRUE(copy.begin() == copy.end());
    unused.clear();  // nothing to do
    EXPECT_EQ(unused.size(), 0u);
}

TEST(ContainersList, InsertEraseAndTheEndElement) {
    Common::list<std::string> l;
    l.push_back("b");
    // insert places the element before the given position and returns an iterator to it. Inserting
    // before the last element therefore puts c between b and d.
    auto a = l.insert(l.begin(), "a");
    l.push_back("d");
    auto d = l.end();
    --d;
    l.insert(d, "c");
    EXPECT_EQ(*a, "a");
    EXPECT_EQ(valuesOf(l), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(l.size(), 4u);

    auto next = l.erase(++l.begin());
    EXPECT_EQ(*next, "c");
    EXPECT_EQ(l.erase(l.end()), l.end());  // the end is not an element
    EXPECT_EQ(valuesOf(l), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(*l.end(), "");  // the sentinel's default element

    Common::list<std::string> other;
    other.push_back("x");
    // insertRange copies the half-open range from the second element to the end, here c and d, in
    // front of other's end.
    other.insertRange(other.end(), ++l.begin(), l.end());
    EXPECT_EQ(valuesOf(other), (std::vector<std::string>{"x", "c", "d"}));

    other = l;
    EXPECT_EQ(valuesOf(other), valuesOf(l));
    const Common::list<std::string>& self = other;
    // Self-assignment must leave all three elements in place.
    other = self;
    EXPECT_EQ(other.size(), 3u);
    l.clear();
    EXPECT_EQ(l.size(), 0u);
    l.push_back("again");
    EXPECT_EQ(valuesOf(l), (std::vector<std::string>{"again"}));
    EXPECT_EQ(other.size(), 3u);  // copies are independent
}

// ----------------------------------------------------------------------- map

TEST(ContainersMap, TextKeysAreOrderedByUnsignedBytes) {
    Common::map<std::string, std::string> m;
    for (const char* key : {"B", "AB", "A", "\xff", "a", ""}) m[key] = key;
    EXPECT_EQ(keysOf(m), (std::vector<std::string>{"", "A", "AB", "B", "a", "\xff"}));

    Common::map<unsigned int, int> numbers;
    for (unsigned int key : {10u, 9u, 100u, 0u}) numbers[key] = 1;
    EXPECT_EQ(keysOf(numbers), (std::vector<unsigned int>{0, 9, 10, 100}));
}

// On an existing key, insert returns false together with an iterator to the same node, and writes
// the new value into that node, so earlier iterators see 2. insertOrReplace returns true with a
// new node for the key, still in its sorted place.
TEST(ContainersMap, InsertKeepsTheNodeInsertOrReplaceMakesANewOne) {
    Common::map<std::string, std::string> m;
    auto first = m.insert(Common::pair<std::string, std::string>("k", "1"));
    EXPECT_TRUE(first.second);
    auto again = m.insert(Common::pair<std::string, std::string>("k", "2"));
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first, first.first);  // same node, still valid
    EXPECT_EQ(first.first->second, "2");

    auto replaced = m.insertOrReplace(Common::pair<std::string, std::string>("k", "3"));
    EXPECT_TRUE(replaced.second);
    EXPECT_EQ(replaced.first->second, "3");
    EXPECT_EQ(m.size(), 1u);
    m.insertOrReplace(Common::pair<std::string, std::string>("a", "0"));
    m.insertOrReplace(Common::pair<std::string, std::string>("z", "9"));
    m.insertOrReplace(Common::pair<std::string, std::string>("k", "4"));  // keeps its place
    EXPECT_EQ(keysOf(m), (std::vector<std::string>{"a", "k", "z"}));
    EXPECT_EQ(m.find("k")->second, "4");
}

// Temporaries handed to list insert, map insert and insertOrReplace are moved, so no copies are
// counted. Each const entry passed by reference is copied once, which raises the count to 1 and
// then to 2.
TEST(ContainersMap, TemporariesAreMovedIntoTheirNodesAndOthersCopied) {
    Common::list<CountedCopies> values;
    CountedCopies::copies = 0;
    values.insert(values.end(), CountedCopies());
    EXPECT_EQ(CountedCopies::copies, 0);
    const CountedCopies kept;
    values.push_back(kept);
    EXPECT_EQ(CountedCopies::copies, 1);

    Common::map<int, CountedCopies> m;
    CountedCopies::copies = 0;
    m.insertOrReplace(Common::pair<int, CountedCopies>(1, CountedCopies()));
    m.insertOrReplace(Common::pair<int, CountedCopies>(1, CountedCopies()));  // replaces the node
    EXPECT_EQ(CountedCopies::copies, 0);
    m.insert(Common::pair<int, CountedCopies>(3, CountedCopies()));
    m.insert(Common::pair<int, CountedCopies>(3, CountedCopies()));  // assigns the value
    EXPECT_EQ(CountedCopies::copies, 0);
    const Common::pair<int, CountedCopies> entry(2, CountedCopies());
    m.insertOrReplace(entry);
    EXPECT_EQ(CountedCopies::copies, 1);
    m.insert(entry);
    EXPECT_EQ(CountedCopies::copies, 2);
    EXPECT_EQ(keysOf(m), (std::vector<int>{1, 2, 3}));
}

TEST(ContainersMap, ReplacingAnEntryByItselfKeepsIt) {
    // The entry handed in is the replaced node's own: it must be copied
    // before that node is destroyed (the sanitizer checks the read).
    Common::map<std::string, std::string> m;
    m["a"] = "1";
    m["k"] = "2";
    m["z"] = "3";
    // The pair passed in is a reference to the very node being replaced, which the map itself
    // holds.
    auto replaced = m.insertOrReplace(*m.find("k"));
    EXPECT_TRUE(replaced.second);
    EXPECT_EQ(replaced.first->first, "k");
    EXPECT_EQ(replaced.first->second, "2");
    EXPECT_EQ(keysOf(m), (std::vector<std::string>{"a", "k", "z"}));
    EXPECT_EQ(m.lookup("k")->second, "2");
}

// For an absent key, find reports end. lookup also returns end, but its element reads as an empty
// value. Neither call inserts, unlike operator[].
TEST(ContainersMap, AbsentKeysReadAsTheDefaultElement) {
    Common::map<std::string, std::string> m;
    EXPECT_EQ(m.find("none"), m.end());
    EXPECT_EQ(m.lookup("none")->second, "");
    EXPECT_EQ(m.size(), 0u);
    EXPECT_EQ(m["none"], "");  // inserts an empty value
    EXPECT_EQ(m.size(), 1u);
    m["x"] = "y";
    EXPECT_EQ(m.find("x")->second, "y");
}

// lookup keeps the last key it looked up together with the answer, and find checks that entry
// first. So after a lookup of 2, finding 2 costs a single equality comparison.
TEST(ContainersMap, LookupCacheAnswersWithoutWalking) {
    Common::map<CountedKey, int> m;
    for (int id = 1; id <= 5; ++id) m.insert(Common::pair<CountedKey, int>(CountedKey{id}, id * 10));

    m.lookup(CountedKey{2});
    CountedKey::comparisons = 0;
    EXPECT_EQ(m.find(CountedKey{2})->second, 20);
    EXPECT_EQ(CountedKey::comparisons, 1);  // only the cached key was compared

    // find does not remember: looking for 4 twice walks twice.
    CountedKey::comparisons = 0;
    m.find(CountedKey{4});
    // oneWalk is the comparison count of one uncached search, so a second identical find must cost
    // the same amount again.
    const int oneWalk = CountedKey::comparisons;
    m.find(CountedKey{4});
    EXPECT_EQ(CountedKey::comparisons, 2 * oneWalk);

    // An absent key is remembered too.
    m.lookup(CountedKey{9});
    CountedKey::comparisons = 0;
    EXPECT_EQ(m.find(CountedKey{9}), m.end());
    EXPECT_EQ(CountedKey::comparisons, 1);
}

// Erasing a missing key keeps key 1 in the cache. Erasing key 2 records 2 as absent in the cache,
// so each of the later finds takes one comparison.
TEST(ContainersMap, EraseRecordsTheKeyAsAbsent) {
    Common::map<CountedKey, int> m;
    for (int id = 1; id <= 3; ++id) m.insert(Common::pair<CountedKey, int>(CountedKey{id}, id));
    m.lookup(CountedKey{1});

    EXPECT_FALSE(m.erase(CountedKey{7}));  // the cache still holds key 1
    CountedKey::comparisons = 0;
    EXPECT_EQ(m.find(CountedKey{1})->second, 1);
    EXPECT_EQ(CountedKey::comparisons, 1);

    EXPECT_TRUE(m.erase(CountedKey{2}));
    CountedKey::comparisons = 0;
    EXPECT_EQ(m.find(CountedKey{2}), m.end());
    EXPECT_EQ(CountedKey::comparisons, 1);  // answered by the cache
    EXPECT_EQ(m.size(), 2u);
}

TEST(ContainersMap, ClearAndCopiesStartWithoutCache) {
    Common::map<std::string, std::string> m;
    m["a"] = "1";
    m.lookup("a");
    // clear drops the cached node together with the entries, so a later find cannot answer with
    // it.
    m.clear();
    EXPECT_EQ(m.find("a"), m.end());  // never the freed node
    EXPECT_EQ(m.size(), 0u);

    Common::map<CountedKey, int> counted;
    counted.insert(Common::pair<CountedKey, int>(CountedKey{1}, 1));
    counted.insert(Common::pair<CountedKey, int>(CountedKey{2}, 2));
    counted.lookup(CountedKey{2});
    Common::map<CountedKey, int> copy(counted);
    CountedKey::comparisons = 0;
    EXPECT_EQ(copy.find(CountedKey{2})->second, 2);
    EXPECT_EQ(CountedKey::comparisons, 2);  // walked both: the copy has no cache
    copy.insert(Common::pair<CountedKey, int>(CountedKey{3}, 3));
    EXPECT_EQ(counted.size(), 2u);
    // Assignment replaces the whole content, taking counted from two entries to the copy's three.
    counted = copy;
    EXPECT_EQ(counted.size(), 3u);
}

// A look-up writes the cache and, on a map never used, allocates its entry
// list: readers on several threads must each get their own key's answer.
TEST(ContainersMap, LookupsOnSeveralThreadsAnswerTheirOwnKeys) {
    Common::map<std::string, std::string> shared;
    std::vector<std::string> keys;
    for (char k = 0; k < 8; ++k) {
        keys.push_back(std::string(40, static_cast<char>('a' + k)));
        shared[keys.back()] = std::string(1, static_cast<char>('0' + k));
    }
    keys.push_back("absent");
    Common::map<std::string, std::string> unused;
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    // Each reader announces itself and spins until both are ready, so that their look-ups overlap.
    // It then cycles through the nine keys, starting from its own offset of 0 or 3.
    auto reader = [&](std::size_t first) {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        // Both threads make the first look-up on unused at the same moment, and each must still be
        // answered with end.
        if (unused.lookup("x") != unused.end()) ++wrong;
        for (std::size_t i = 0; i < 20000; ++i) {
            const std::size_t k = (first + i) % keys.size();
            // Index 8 is the absent key, answered with end and an empty value, and any other index
            // k expects the digit k.
            const std::string expected = k < 8 ? std::string(1, static_cast<char>('0' + k)) : "";
            auto found = shared.lookup(keys[k]);
            if ((found == shared.end()) != (k == 8) || found->second != expected) ++wrong;
        }
    };
    std::thread one(reader, 0), other(reader, 3);
    one.join();
    other.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(unused.size(), 0u);
}

// -------------------------------------------------------------------- vector

TEST(ContainersVector, PositionsAreMapKeys) {
    Common::vector<std::string> v;
    v.push_back("zero");
    v.push_back("one");
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1], "one");
    EXPECT_EQ(v[5], "");  // stored empty
    EXPECT_EQ(v.size(), 3u);
    v.push_back("three");  // at position size() = 3
    EXPECT_EQ(v[3], "three");
    EXPECT_EQ(v[5], "");
}

// ----------------------------------------------------------------------- Any

TEST(ContainersAny, TextOfEachHeldType) {
    int object = 0;
    const char* text = "pointed";
    struct Case {
        Common::Any value;
        std::string text;
    };
    const Case cases[] = {
        {Common::Any(std::string("abc")), "abc"},
        {Common::Any(static_cast<unsigned char>(255)), "255"},
        {Common::Any(static_cast<unsigned short>(65535)), "65535"},
        {Common::Any(-42), "-42"},
        {Common::Any(4000000000u), "4000000000"},
        {Common::Any(18446744073709551615ull), "18446744073709551615"},
        {Common::Any(1.5), "1.500000"},
        {Common::Any(text), "pointed"},
        {Common::Any(static_cast<const char*>(nullptr)), ""},
        {Common::Any(static_cast<int*>(nullptr)), "0"},
        {Common::Any(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.ToString(), c.text);

    Common::Any pointer(&object);
    EXPECT_EQ(pointer.ToString(), std::to_string(reinterpret_cast<std::uintptr_t>(&object)));
}

// Equality needs the same held type and the same value. An empty Any equals nothing, not even
// another empty one, and int 5 differs from unsigned 5. C strings compare as pointers, so the same
// text at another address is unequal, and NaN is unequal to itself.
TEST(ContainersAny, EqualOnlyForTheSameTypeAndValue) {
    struct Case {
        Common::Any a;
        Common::Any b;
        bool equal;
    };
    const char* one = "same";
    std::string copyOfOne(one);
    int x = 0;
    int y = 0;
    const Case cases[] = {
        {Common::Any(), Common::Any(), false},
        {Common::Any(), Common::Any(5), false},
        {Common::Any(std::string("5")), Common::Any(5), false},
        {Common::Any(5), Common::Any(5), true},
        {Common::Any(5), Common::Any(5u), false},
        {Common::Any(std::string("t")), Common::Any(std::string("t")), true},
        {Common::Any(one), Common::Any(one), true},
        {Common::Any(one), Common::Any(static_cast<const char*>(copyOfOne.c_str())), false},
        {Common::Any(&x), Common::Any(&x), true},
        {Common::Any(&x), Common::Any(&y), false},
        {Common::Any(std::nan("")), Common::Any(std::nan("")), false},
        {Common::Any(2.0), Common::Any(2.0), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.ToString() << " vs " << c.b.ToString();
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

// Get returns the held value only for its exact type, and a default value otherwise, which
// includes every read from an empty Any.
TEST(ContainersAny, GetAnswersTheHeldValueOrADefault) {
    Common::Any number(static_cast<unsigned short>(7));
    EXPECT_EQ(number.Get<unsigned short>(), 7);
    EXPECT_EQ(number.Get<unsigned int>(), 0u);
    EXPECT_EQ(number.Get<std::string>(), "");
    EXPECT_EQ(Common::Any().Get<int>(), 0);

    // The platform's 64-bit integer is kept as unsigned long long.
    Common::Any wide(static_cast<unsigned long>(1) << 40);
    EXPECT_EQ(wide.Get<unsigned long long>(), 1ull << 40);
    EXPECT_EQ(wide.Get<unsigned long>(), 1ul << 40);
    EXPECT_TRUE(wide == Common::Any(1ull << 40));
}

TEST(ContainersAny, CopiesCloneTheHeldValue) {
    Common::Any original(std::string("value"));
    Common::Any copy(original);
    Common::Any assigned(1);
    assigned = original;
    EXPECT_TRUE(copy == original);
    EXPECT_TRUE(assigned == original);
    const Common::Any& self = assigned;
    // Self-assignment must keep the held string.
    assigned = self;
    EXPECT_EQ(assigned.ToString(), "value");
    assigned = Common::Any();
    EXPECT_EQ(assigned.ToString(), "");
    // The emptied Any now holds nothing, so, like any empty Any, it is unequal to another empty
    // one.
    EXPECT_FALSE(assigned == Common::Any());
}

TEST(ContainersAny, AMoveTakesTheHolderAndLeavesTheSourceEmpty) {
    Common::Any source(std::string("value"));
    Common::Any moved(std::move(source));
    EXPECT_EQ(moved.ToString(), "value");
    EXPECT_EQ(source.ToString(), "");  // NOLINT(bugprone-use-after-move): moved from on purpose
    Common::Any assigned(1);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Get<std::string>(), "value");
    // Move assignment also empties its source, so Peek on it finds no string.
    EXPECT_EQ(moved.Peek<std::string>(), nullptr);  // NOLINT(bugprone-use-after-move)
    // A look at the held value without a copy, for its own type only.
    ASSERT_NE(assigned.Peek<std::string>(), nullptr);
    EXPECT_EQ(*assigned.Peek<std::string>(), "value");
    EXPECT_EQ(assigned.Peek<int>(), nullptr);
}

}  // namespace
