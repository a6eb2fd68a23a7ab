#pragma once
// The library's ordered map: a list of (key, value) pairs in ascending key
// order with a one-entry look-up cache (last key, its node or the end). The
// attribute stores read a name twice in a row (presence, then value); the
// cache answers the second read without walking the entries.
//
// Look-ups may run on several threads at once (finders match attributes
// without the tree lock), and a look-up writes the cache. The cache is
// therefore held under a busy flag that is only ever tried: a reader that
// finds it taken walks the entries and leaves the cache as it is, so no
// reader waits and none sees another thread's half-written entry. Changes of
// the entries are the caller's to keep to one thread; they take the flag
// for as long as the few reads holding it last.

#include "velk/core/Convertible.h"
#include "velk/core/List.h"
#include "velk/core/Pair.h"

#include <atomic>
#include <cstddef>
#include <utility>

namespace Common {

// Key order of the map: text keys compare as unsigned bytes (shorter first on
// a common prefix), number keys numerically.
template <class K>
struct less {
    bool operator()(const K& a, const K& b) const { return a < b; }
};

// Key identity, which must agree with the order (neither key before the
// other). Text equality looks at the lengths before any byte, so a walk past
// names of other lengths compares no bytes at all.
template <class K>
struct equal_to {
    bool operator()(const K& a, const K& b) const { return a == b; }
};

template <class K, class V>
class map : public Convertible {
public:
    using entry_type = pair<K, V>;
    using iterator = ListIterator<entry_type>;
    using const_iterator = ConstListIterator<entry_type>;

    map() : entries_(), cacheBusy_(), cacheValid_(false), cachedKey_(), cachedNode_(nullptr) {}
    map(const map& other)
        : Convertible(other),
          entries_(other.entries_),
          cacheBusy_(),
          cacheValid_(false),
          cachedKey_(),
          cachedNode_(nullptr) {}
    map& operator=(const map& other) {
        if (this == &other) return *this;
        entries_ = other.entries_;
        invalidateCache();
        return *this;
    }
    ~map() override = default;

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }

    // The key's node or the end; leaves the cache as it is.
    iterator find(const K& key) { return iterator(locate(key)); }
    const_iterator find(const K& key) const { return const_iterator(locate(key)); }

    // As find, and the cache then remembers (key, answer), the end included.
    iterator lookup(const K& key) { return iterator(remember(key)); }
    const_iterator lookup(const K& key) const { return const_iterator(remember(key)); }

    // Insert-or-assign: a present key keeps its node and takes the new value
    // (the cache is not touched); answers (node, whether it is new).
    // A temporary entry is moved in.
    pair<iterator, bool> insert(const entry_type& entry) { return assign(entry); }
    pair<iterator, bool> insert(entry_type&& entry) { return assign(std::move(entry)); }

    // Replaces any entry of the key by a new node at the same place. The new
    // node is linked before the old one is destroyed, so an entry that is the
    // old node's own (a store re-adding one of its attributes) is still alive
    // when it is copied.
    // A temporary entry is moved into the new node.
    pair<iterator, bool> insertOrReplace(const entry_type& entry) { return replace(entry); }
    pair<iterator, bool> insertOrReplace(entry_type&& entry) { return replace(std::move(entry)); }

    // True when an entry was removed; the cache then records the key as absent.
    bool erase(const K& key) {
        ListNode<entry_type>* found = locate(key);
        if (found == endNode()) return false;
        setCache(key, endNode());
        entries_.erase(iterator(found));
        return true;
    }

    V& operator[](const K& key) {
        ListNode<entry_type>* found = locateForInsert(key);
        if (found != endNode()) return found->value.second;
        return linkOrdered(entry_type(key, V()))->second;
    }

    // Drops every entry; the cache is invalidated so that no later look-up
    // answers a freed node.
    void clear() {
        entries_.clear();
        invalidateCache();
    }

private:
    static bool sameKey(const K& a, const K& b) { return equal_to<K>()(a, b); }

    ListNode<entry_type>* endNode() const { return const_cast<ListNode<entry_type>*>(entries_.end().node()); }

    ListNode<entry_type>* locate(const K& key) const {
        ListNode<entry_type>* end = endNode();
        if (!cacheBusy_.test_and_set(std::memory_order_acquire)) {
            ListNode<entry_type>* cached = cacheValid_ && sameKey(cachedKey_, key) ? cachedNode_ : nullptr;
            cacheBusy_.clear(std::memory_order_release);
            if (cached != nullptr) return cached;
        }
        for (ListNode<entry_type>* node = end->next; node != end; node = node->next) {
            if (sameKey(node->value.first, key)) return node;
        }
        return end;
    }

    // A key beyond the last entry's is absent and belongs at the end, which
    // one comparison tells: entries added in ascending order cost no walk.
    bool followsLast(const K& key) const {
        ListNode<entry_type>* end = endNode();
        return end->prev != end && less<K>()(end->prev->value.first, key);
    }

    // As locate, without the walk for a key beyond the last entry's.
    ListNode<entry_type>* locateForInsert(const K& key) const {
        return followsLast(key) ? endNode() : locate(key);
    }

    // A look-up remembers its answer only when no other thread is at the cache.
    ListNode<entry_type>* remember(const K& key) const {
        ListNode<entry_type>* found = locate(key);
        if (!cacheBusy_.test_and_set(std::memory_order_acquire)) {
            storeCache(key, found);
            cacheBusy_.clear(std::memory_order_release);
        }
        return found;
    }

    // After a change of the entries the cache must be right: wait out a reader.
    void setCache(const K& key, ListNode<entry_type>* node) {
        takeCache();
        storeCache(key, node);
        cacheBusy_.clear(std::memory_order_release);
    }

    void invalidateCache() {
        takeCache();
        cacheValid_ = false;
        cacheBusy_.clear(std::memory_order_release);
    }

    void takeCache() {
        while (cacheBusy_.test_and_set(std::memory_order_acquire)) {
        }
    }

    void storeCache(const K& key, ListNode<entry_type>* node) const {
        cachedKey_ = key;
        cachedNode_ = node;
        cacheValid_ = true;
    }

    iterator firstNotLess(const K& key) {
        if (followsLast(key)) return entries_.end();
        less<K> before;
        iterator it = entries_.begin();
        while (it != entries_.end() && before(it->first, key)) ++it;
        return it;
    }

    template <class E>
    pair<iterator, bool> replace(E&& entry) {
        ListNode<entry_type>* found = locateForInsert(entry.first);
        if (found == endNode()) return pair<iterator, bool>(linkOrdered(std::forward<E>(entry)), true);
        iterator node = entries_.insert(iterator(found), std::forward<E>(entry));
        entries_.erase(iterator(found));
        setCache(node->first, node.node());
        return pair<iterator, bool>(node, true);
    }

    template <class E>
    pair<iterator, bool> assign(E&& entry) {
        ListNode<entry_type>* found = locateForInsert(entry.first);
        if (found != endNode()) {
            found->value.second = std::forward<E>(entry).second;
            return pair<iterator, bool>(iterator(found), false);
        }
        return pair<iterator, bool>(linkOrdered(std::forward<E>(entry)), true);
    }

    template <class E>
    iterator linkOrdered(E&& entry) {
        iterator node = entries_.insert(firstNotLess(entry.first), std::forward<E>(entry));
        setCache(node->first, node.node());
        return node;
    }

    list<entry_type> entries_;
    // Set while one thread reads or writes the three cache fields below.
    mutable std::atomic_flag cacheBusy_;
    mutable bool cacheValid_;
    mutable K cachedKey_;
    mutable ListNode<entry_type>* cachedNode_;
};

}  // namespace Common
