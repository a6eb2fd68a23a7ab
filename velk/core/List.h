#pragma once
// The library's circular doubly linked list. Its sentinel node is allocated
// only by the first operation that needs a position, so a list that is never
// used owns no memory; the sentinel carries a default-constructed element,
// which is what reading the end position yields (the attribute and argument
// readers rely on that for absent names).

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

    list() : sentinel_(nullptr), allocated_(false) {}
    list(const list& other) : sentinel_(nullptr), allocated_(false) {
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
        delete sentinel_;
    }

    iterator begin() { return iterator(head()->next); }
    iterator end() { return iterator(head()); }
    const_iterator begin() const { return const_iterator(head()->next); }
    const_iterator end() const { return const_iterator(head()); }

    // Links a copy of value before position; answers its position.
    iterator insert(iterator position, const T& value) {
        head();
        ListNode<T>* next = position.node();
        ListNode<T>* node = new ListNode<T>{next, next->prev, value};
        next->prev->next = node;
        next->prev = node;
        return iterator(node);
    }

    // Copies [first, last) of another list before position, in their order.
    void insertRange(iterator position, const_iterator first, const_iterator last) {
        for (; first != last; ++first) insert(position, *first);
    }

    void push_back(const T& value) { insert(end(), value); }

    // Unlinks and destroys the element at position; answers the next position.
    // The end position is not an element: erasing it changes nothing.
    iterator erase(iterator position) {
        ListNode<T>* node = position.node();
        if (node == sentinel_) return position;
        ListNode<T>* next = node->next;
        node->prev->next = next;
        next->prev = node->prev;
        delete node;
        return iterator(next);
    }

    void clear() {
        if (!allocated_) return;
        ListNode<T>* node = sentinel_->next;
        while (node != sentinel_) {
            ListNode<T>* next = node->next;
            delete node;
            node = next;
        }
        sentinel_->next = sentinel_;
        sentinel_->prev = sentinel_;
    }

    // Counted by walking the ring.
    std::size_t size() const {
        if (!allocated_) return 0;
        std::size_t count = 0;
        for (const ListNode<T>* node = sentinel_->next; node != sentinel_; node = node->next) ++count;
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
    ListNode<T>* head() const {
        if (!allocated_) {
            sentinel_ = new ListNode<T>{nullptr, nullptr, T()};
            sentinel_->next = sentinel_;
            sentinel_->prev = sentinel_;
            allocated_ = true;
        }
        return sentinel_;
    }

    mutable ListNode<T>* sentinel_;
    mutable bool allocated_;
};

}  // namespace Common
