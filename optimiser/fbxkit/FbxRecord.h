#pragma once
// The document tree both FBX readers build: every record has a name, a list
// of typed values and child records. Binary files type their values by one
// letter (Y C I F D L, the arrays f d l i b, S string, R raw); ASCII files
// give numbers, quoted strings, single letters and "*N { a: ... }" arrays,
// which the ASCII reader maps onto the same letters.
#include "base/DefaultInitAllocator.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace fbxkit {

using tsn::DefaultInitAllocator;

template <typename T>
using FbxArray = std::vector<T, DefaultInitAllocator<T>>;

struct FbxValue {
    // 'Y', 'C', 'I', 'L' integers; 'F', 'D' reals; 'S' string, 'R' raw bytes;
    // 'i', 'l', 'b' integer arrays; 'f', 'd' real arrays.
    char type = 'I';
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
    FbxArray<std::int64_t> integers;
    FbxArray<double> reals;

    bool isNumber() const;
    bool isString() const { return type == 'S' || type == 'R'; }
    bool isArray() const { return type == 'i' || type == 'l' || type == 'b' || type == 'f' || type == 'd'; }
    // A number as double / int64 (0 for strings and arrays).
    double asReal() const;
    std::int64_t asInteger() const;
    // Array elements as doubles or integers (a single number gives one).
    std::vector<double> realArray() const;
    std::vector<std::int64_t> integerArray() const;
    std::size_t arraySize() const;
    // Frees the array elements (the type stays; the array reads as empty).
    void releaseArray();
};

struct FbxRecord {
    std::string name;
    std::vector<FbxValue> values;
    std::vector<FbxRecord> children;

    // The first child of that name, or null.
    const FbxRecord* find(const std::string& childName) const;
    FbxRecord* find(const std::string& childName);
    // The value at index, or null.
    const FbxValue* value(std::size_t index) const { return index < values.size() ? &values[index] : nullptr; }
};

// Records and ASCII blocks nest at most this deep.
constexpr int kMaxRecordDepth = 1024;
// Versions read: 7100 to 7700.
constexpr std::uint32_t kMinFbxVersion = 7100;
constexpr std::uint32_t kMaxFbxVersion = 7700;

struct FbxDocumentTree {
    std::uint32_t version = 0;
    bool binary = false;
    FbxRecord root; // unnamed; the top-level records are its children
};

// Whether the bytes start like a binary or an ASCII FBX file.
bool looksLikeBinaryFbx(const std::uint8_t* data, std::size_t size);
bool looksLikeAsciiFbx(const std::uint8_t* data, std::size_t size);

// Parsers: false with a reason in error (the tree is then unspecified).
bool readBinaryFbx(const std::uint8_t* data, std::size_t size, FbxDocumentTree& out, std::string& error);
bool readAsciiFbx(const std::uint8_t* data, std::size_t size, FbxDocumentTree& out, std::string& error);
// Either of the two by the bytes' kind; versions outside 7100..7700 are
// refused with "unsupported FBX version <n>".
bool readFbxDocument(const std::uint8_t* data, std::size_t size, FbxDocumentTree& out, std::string& error);

} // namespace fbxkit
