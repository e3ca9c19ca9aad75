#pragma once
// The glTF writer's document and export state, and the helpers every part of
// the writer uses: numbers that must be finite, bufferViews and accessors in
// the one binary buffer, URI encoding, empty-array removal.
#include "mesh/BufferData.h"

#include <picojson.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tsnx {

// Thrown while the document is built when a number cannot be stored in JSON.
struct NonFiniteNumber : std::runtime_error {
    explicit NonFiniteNumber(const std::string& member) : std::runtime_error(member) {}
};

// A JSON number; throws NonFiniteNumber naming member for NaN and infinities.
picojson::value jsonNumber(double v, const char* member);
picojson::value jsonArray(const double* values, std::size_t count, const char* member);

// The binary buffer and the document arrays that point into it.
struct GltfExportState {
    picojson::object document;
    std::vector<std::uint8_t> binary; // buffer 0: mesh data, then animation and skin data
    std::map<std::int32_t, std::int32_t> nodeIndices; // node id -> glTF node index
    std::map<const BufferData*, std::int32_t> accessorCache;

    picojson::array& array(const char* name);
    // Appends bytes (padded to 4) as a bufferView; its index.
    std::int32_t addBufferView(const void* bytes, std::size_t size, std::int32_t target);
    // bufferView -1: an accessor without one (its data comes from an extension).
    std::int32_t addAccessor(std::int32_t bufferView, std::int32_t componentType, std::size_t count, const char* type,
                             const double* minimum, const double* maximum, std::int32_t components);
    // The accessor of a shared buffer (one per buffer), tightly packed.
    std::int32_t bufferAccessor(const std::shared_ptr<BufferData>& buffer, bool withBounds);
};

// Percent-encodes every character except RFC 3986 unreserved ones and "/".
std::string encodeUri(const std::string& text);

// Removes every member that is an empty array.
void removeEmptyArrays(picojson::object& object);

} // namespace tsnx
