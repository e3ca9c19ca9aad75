#pragma once
// Archive records of the typed element buffers of skins and animation
// samplers: the value count, the values as one block, the element type and
// the component count. Buffers are stored through shared pointers to the
// base under an export key naming their value type.
#include "archive/BoundedVectorLoad.h"
#include "mesh/BufferData.h"

#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/void_cast.hpp>

BOOST_SERIALIZATION_ASSUME_ABSTRACT(tsnx::BufferData)

namespace boost::serialization {

// The base contributes no data.
template <class Archive>
void serialize(Archive&, tsnx::BufferData&, const unsigned int) {}

template <class Archive, class T>
void save(Archive& ar, const tsnx::BufferDataT<T>& buffer, const unsigned int) {
    void_cast_register<tsnx::BufferDataT<T>, tsnx::BufferData>();
    ar << buffer.values;
    ar << buffer.type;
    ar << buffer.numComponents;
}

template <class Archive, class T>
void load(Archive& ar, tsnx::BufferDataT<T>& buffer, const unsigned int) {
    void_cast_register<tsnx::BufferDataT<T>, tsnx::BufferData>();
    ar >> buffer.values;
    ar >> buffer.type;
    ar >> buffer.numComponents;
    // Every reader of a buffer divides by the component count and reads
    // elements into arrays of at most 16 values.
    if (buffer.numComponents != tsnx::BufferData::componentCount(buffer.type)) {
        throw tsnx::CacheFormatError("a buffer's component count does not match its element type");
    }
}

template <class Archive, class T>
void serialize(Archive& ar, tsnx::BufferDataT<T>& buffer, const unsigned int version) {
    split_free(ar, buffer, version);
}

} // namespace boost::serialization

namespace tsnx {
// Loaded buffers start as empty scalar buffers.
template <class T>
struct CacheLoadConstruction<BufferDataT<T>> {
    static constexpr bool pointerTarget = true;
    static void construct(BufferDataT<T>* buffer) { ::new (buffer) BufferDataT<T>(BufferData::Scalar); }
};
} // namespace tsnx

BOOST_CLASS_EXPORT_KEY2(tsnx::BufferDataT<float>, "tsnx::BufferDataT<float>")
BOOST_CLASS_EXPORT_KEY2(tsnx::BufferDataT<std::uint32_t>, "tsnx::BufferDataT<uint32_t>")
BOOST_CLASS_EXPORT_KEY2(tsnx::BufferDataT<std::uint16_t>, "tsnx::BufferDataT<uint16_t>")
BOOST_CLASS_EXPORT_KEY2(tsnx::BufferDataT<std::uint8_t>, "tsnx::BufferDataT<uint8_t>")
BOOST_CLASS_EXPORT_KEY2(tsnx::BufferDataT<std::int16_t>, "tsnx::BufferDataT<int16_t>")
BOOST_CLASS_EXPORT_KEY2(tsnx::BufferDataT<std::int8_t>, "tsnx::BufferDataT<int8_t>")
