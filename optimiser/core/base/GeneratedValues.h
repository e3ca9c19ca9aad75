#pragma once
// Appends generated values to a vector in one pass: element i of the new
// ones is f(i), computed once each in increasing i and written straight into
// the vector's storage. Large arrays filled this way are not zeroed by a
// resize first.
#include <cstddef>
#include <iterator>
#include <vector>

namespace tsn {

template <typename T, typename F>
class GeneratingIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    GeneratingIterator(std::size_t index, F* generate) : index_(index), generate_(generate) {}
    T operator*() const { return T((*generate_)(index_)); }
    GeneratingIterator& operator++() {
        ++index_;
        return *this;
    }
    GeneratingIterator operator++(int) {
        GeneratingIterator before = *this;
        ++index_;
        return before;
    }
    bool operator==(const GeneratingIterator& other) const { return index_ == other.index_; }
    bool operator!=(const GeneratingIterator& other) const { return index_ != other.index_; }
    friend difference_type operator-(const GeneratingIterator& a, const GeneratingIterator& b) {
        return difference_type(a.index_) - difference_type(b.index_);
    }

private:
    std::size_t index_;
    F* generate_;
};

template <typename T, typename A, typename F>
void appendGenerated(std::vector<T, A>& values, std::size_t count, F generate) {
    values.insert(values.end(), GeneratingIterator<T, F>(0, &generate), GeneratingIterator<T, F>(count, &generate));
}

} // namespace tsn
