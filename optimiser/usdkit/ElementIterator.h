#pragma once
// A random-access iterator over elements stored one after another in raw
// bytes, each made into a T by a reader when dereferenced. Handing a pair of
// these to std::vector::assign sizes the vector once and builds every element
// in place: no zero-filled buffer is written first and then overwritten,
// which for arrays of millions of numbers is a whole extra pass over memory.
#include <cstddef>
#include <cstring>
#include <iterator>

namespace usdkit {

// Reads a value of type S from unaligned bytes and converts it to T.
template <typename S, typename T>
struct LoadAs {
    T operator()(const char* p) const {
        S v;
        std::memcpy(&v, p, sizeof(S));
        return static_cast<T>(v);
    }
};

// Read is a stateless function object: T Read()(const char* element).
template <typename T, typename Read, std::ptrdiff_t Step>
class ElementIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    ElementIterator() = default;
    explicit ElementIterator(const char* at) : at_(at) {}
    // The iterator at element index of the elements starting at first.
    static ElementIterator at(const void* first, std::size_t index) {
        return ElementIterator(static_cast<const char*>(first) + static_cast<std::ptrdiff_t>(index) * Step);
    }

    T operator*() const { return Read()(at_); }
    T operator[](difference_type n) const { return Read()(at_ + n * Step); }
    ElementIterator& operator++() { at_ += Step; return *this; }
    ElementIterator operator++(int) { ElementIterator old = *this; at_ += Step; return old; }
    ElementIterator& operator--() { at_ -= Step; return *this; }
    ElementIterator operator--(int) { ElementIterator old = *this; at_ -= Step; return old; }
    ElementIterator& operator+=(difference_type n) { at_ += n * Step; return *this; }
    ElementIterator& operator-=(difference_type n) { at_ -= n * Step; return *this; }
    friend ElementIterator operator+(ElementIterator i, difference_type n) { return i += n; }
    friend ElementIterator operator+(difference_type n, ElementIterator i) { return i += n; }
    friend ElementIterator operator-(ElementIterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const ElementIterator& a, const ElementIterator& b) { return (a.at_ - b.at_) / Step; }
    friend bool operator==(const ElementIterator& a, const ElementIterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const ElementIterator& a, const ElementIterator& b) { return a.at_ <=> b.at_; }

private:
    const char* at_ = nullptr;
};

// Fills out with count elements of type S read from bytes, converted to T.
template <typename S, typename Vector>
void assignConverted(Vector& out, const void* bytes, std::size_t count) {
    using T = typename Vector::value_type;
    using It = ElementIterator<T, LoadAs<S, T>, static_cast<std::ptrdiff_t>(sizeof(S))>;
    out.assign(It::at(bytes, 0), It::at(bytes, count));
}

} // namespace usdkit
