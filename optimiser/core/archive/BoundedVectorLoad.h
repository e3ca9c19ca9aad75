#pragma once
// Loads of the bounded archive that replace boost's own with the same bytes:
// vectors of numbers, whose stored count is checked against the bytes left
// for count values before the vector is sized (then the values are read as
// one block), and shared pointers, which tell the archive when they own an
// object it created.
#include "archive/BoundedBinaryIArchive.h"

#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/shared_ptr_helper.hpp>

#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/vector.hpp>

#include <memory>
#include <type_traits>
#include <vector>

namespace boost::serialization {

template <class U, class Allocator>
    requires std::is_arithmetic_v<U> && (!std::is_same_v<U, bool>)
void load(tsnx::BoundedBinaryIArchive& ar, std::vector<U, Allocator>& values, const unsigned int) {
    collection_size_type count;
    ar >> count;
    ar.requireBytes(std::uint64_t(count), sizeof(U));
    values.resize(count);
    // Archives of library versions 4 and 5 carry an item version here.
    const library_version_type version = ar.get_library_version();
    if (version == library_version_type(4) || version == library_version_type(5)) {
        unsigned int itemVersion = 0;
        ar >> itemVersion;
    }
    if (!values.empty()) ar >> make_array<U, collection_size_type>(values.data(), count);
}

// Vectors of records grow with the elements actually read instead of being
// sized from the stored count up front (a record takes many bytes in memory
// for few in the file).
template <class U, class Allocator>
    requires(!std::is_arithmetic_v<U>)
void load(tsnx::BoundedBinaryIArchive& ar, std::vector<U, Allocator>& values, const unsigned int) {
    collection_size_type count;
    ar >> count;
    item_version_type itemVersion(0);
    if (library_version_type(3) < ar.get_library_version()) ar >> itemVersion;
    values.clear();
    for (std::size_t i = 0; i < std::size_t(count); ++i) {
        values.emplace_back();
        ar >> make_nvp("item", values.back());
    }
}

template <class T>
void load(tsnx::BoundedBinaryIArchive& ar, std::shared_ptr<T>& pointer, const unsigned int) {
    T* object = nullptr;
    ar.template expectPointer<T>();
    ar >> make_nvp("px", object);
    if (object) {
        if constexpr (std::is_polymorphic_v<T>) {
            ar.owned(dynamic_cast<void*>(object));
        } else {
            ar.owned(object);
        }
    }
    auto& helper = ar.template get_helper<shared_ptr_helper<std::shared_ptr>>(shared_ptr_helper_id);
    helper.reset(pointer, object);
}

} // namespace boost::serialization
