#pragma once
// The library's circular doubly linked list. Its sentinel node is allocated
// only by the first operation that needs a position, so a list that is never
// used owns no memory; the sentinel carries a default-constructed element,
// which is what reading the end position yields (the attribute and argument
// readers rely on that for absent names). Two threads reading a list that was
// never used may both allocate it: one sentinel is kept, the other freed.

#include <atomic>
#include <cstddef>
#include <iterator>
#include <utility>

namespace Common {

template <class T>
class list;

template <class T>
struct ListNode {
    ListNode* next;
    ListNode* prev;
    T value;
};

template <class T>
class ListIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    ListIterator() : node_(nullptr) {}
    explicit ListIterator(ListNode<T>* node) : node_(node) {}

    T& operator*() const { return node_->value; }
    T* operator->() const { return &node_->value; }
    ListIterator& operator++() {
        node_ = node_->next;
        return *this;
    }
    ListIterator operator++(int) {
        ListIterator before = *this;
        node_ = node_->next;
        return before;
    }
    ListIterator& operator--() {
        node_ = node_->prev;
        return *this;
    }
    ListIterator operator--(int) {
        ListIterator before = *this;
        node_ = node_->prev;
        return before;
    }
    bool operator==(const ListIterator& other) const { return node_ == other.node_; }
    bool operator!=(const ListIterator& other) const { return node_ != other.node_; }

    ListNode<T>* node() const { return node_; }

private:
    ListNode<T>* node_;
};

template <class T>
class ConstListIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    ConstListIterator() : node_(nullptr) {}
    explicit ConstListIterator(const ListNode<T>* node) : node_(node) {}
    ConstListIterator(const ListIterator<T>& it) : node_(it.node()) {}

    const T& operator*() const { return node_->value; }
    const T* operator->() const { return &node_->value; }
    ConstListIterator& operator++() {
        node_ = node_->next;
        return *this;
    }
    ConstListIterator operator++(int) {
        ConstListIterator before = *this;
        node_ = node_->next;
        return before;
    }
    ConstListIterator& operator--() {
        node_ = node_->prev;
        return *this;
    }
    ConstListIterator operator--(int) {
        ConstListIterator before = *this;
        node_ = node_->prev;
        return before;
    }
    bool operator==(const ConstListIterator& other) const { return node_ == other.node_; }
    bool operator!=(const ConstListIterator& other) const { return node_ != other.node_; }

    const ListNode<T>* node() const { return node_; }

private:
    const ListNode<T>* node_;
};

template <class T>
class list {
public:
    using iterator = ListIterator<T>;
    using const_iterator = ConstListIterator<T>;
    using value_type = T;

    list() : sentinel_(nullptr) {}
    list(const list& other) : sentinel_(nullptr) {
        insertRange(end(), other.begin(), other.end());
    }
    list& operator=(const list& other) {
        if (this == &other) return *this;
        clear();
        insertRange(begin(), other.begin(), other.end());
        return *this;
    }
    ~list() {
        clear();
        delete sentinel_.load(std::memory_order_relaxed);
    }

    iterator begin() { return iterator(head()->next); }
    iterator end() { return iterator(head()); }
    const_iterator begin() const { return const_iterator(head()->next); }
    const_iterator end() const { return const_iterator(head()); }

    // Links a copy of value before position (a temporary is moved into the
    // node); answers its position.
    iterator insert(iterator position, const T& value) { return link(position, value); }
    iterator insert(iterator position, T&& value) { return link(position, std::move(value)); }

    // Copies [first, last) of another list before position, in their order.
    void insertRange(iterator position, const_iterator first, const_iterator last) {
        for (; first != last; ++first) insert(position, *first);
    }

    void push_back(const T& value) { insert(end(), value); }

    // Unlinks and destroys the element at position; answers the next position.
    // The end position is not an element: erasing it changes nothing.
    iterator erase(iterator position) {
        ListNode<T>* node = position.node();
        if (node == sentinel_.load(std::memory_order_relaxed)) return position;
        ListNode<T>* next = node->next;
        node->prev->next = next;
        next->prev = node->prev;
        delete node;
        return iterator(next);
    }

    void clear() {
        ListNode<T>* sentinel = sentinel_.load(std::memory_order_acquire);
        if (sentinel == nullptr) return;
        ListNode<T>* node = sentinel->next;
        while (node != sentinel) {
            ListNode<T>* next = node->next;
            delete node;
            node = next;
        }
        sentinel->next = sentinel;
        sentinel->prev = sentinel;
    }

    // Counted by walking the ring.
    std::size_t size() const {
        const ListNode<T>* sentinel = sentinel_.load(std::memory_order_acquire);
        if (sentinel == nullptr) return 0;
        std::size_t count = 0;
        for (const ListNode<T>* node = sentinel->next; node != sentinel; node = node->next) ++count;
        return count;
    }

    // Exchange sort of [first, last): n - 1 passes over neighbouring pairs;
    // a pair is exchanged (the values, the nodes stay) unless comparator
    // answers true for (earlier, later). The comparator gets copies.
    template <class Compare>
    void sort(iterator first, iterator last, Compare comparator) {
        std::size_t count = 0;
        for (iterator it = first; it != last; ++it) ++count;
        for (std::size_t pass = 1; pass < count; ++pass) {
            iterator earlier = first;
            for (std::size_t pair = 0; pair < count - pass; ++pair) {
                iterator later = earlier;
                ++later;
                if (!comparator(T(*earlier), T(*later))) std::swap(*earlier, *later);
                earlier = later;
            }
        }
    }

private:
    template <class V>
    iterator link(iterator position, V&& value) {
        head();
        ListNode<T>* next = position.node();
        ListNode<T>* node = new ListNode<T>{next, next->prev, std::forward<V>(value)};
        next->prev->next = node;
        next->prev = node;
        return iterator(node);
    }

    ListNode<T>* head() const {
        ListNode<T>* sentinel = sentinel_.load(std::memory_order_acquire);
        if (sentinel != nullptr) return sentinel;
        ListNode<T>* fresh = new ListNode<T>{nullptr, nullptr, T()};
        fresh->next = fresh;
        fresh->prev = fresh;
        if (sentinel_.compare_exchange_strong(sentinel, fresh, std::memory_order_acq_rel, std::memory_order_acquire)) {
            return fresh;
        }
        delete fresh;
        return sentinel;
    }

    // Null until the first operation that needs a position.
    mutable std::atomic<ListNode<T>*> sentinel_;
};

}  // namespace Common
