#pragma once
// The glTF writer's document and export state, and the helpers every part of
// the writer uses: numbers that must be finite, bufferViews and accessors in
// the one binary buffer, URI encoding, empty-array removal.
#include "gltf/NonFiniteNumber.h"
#include "mesh/BufferData.h"

#include <picojson.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tsnx {

// A JSON number; throws NonFiniteNumber naming member for NaN and infinities.
picojson::value jsonNumber(double v, const char* member);
picojson::value jsonArray(const double* values, std::size_t count, const char* member);

// The export's binary buffer as a list of blocks that the file writer
// streams one after another: large arrays are moved in or borrowed instead
// of being copied into one assembled buffer. Every block is followed by the
// zero bytes that bring the buffer to a multiple of 4.
class GltfBinaryBuffer {
public:
    struct Block {
        std::shared_ptr<const void> owner; // keeps data alive; null for borrowed or copied bytes
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        std::size_t padding = 0;
    };

    // Bytes so far, padding included.
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Copies the bytes in.
    void append(const void* bytes, std::size_t size);
    // Takes the array over without copying its elements.
    template <typename T>
    void appendOwned(std::vector<T>&& values) {
        if (values.empty()) return;
        auto owner = std::make_shared<const std::vector<T>>(std::move(values));
        const auto* data = reinterpret_cast<const std::uint8_t*>(owner->data());
        const std::size_t size = owner->size() * sizeof(T);
        addBlock(std::move(owner), data, size);
    }
    // Refers to bytes the caller keeps unchanged until the buffer is written.
    void appendBorrowed(const void* bytes, std::size_t size);

    // The blocks in file order, each with data, size and padding.
    template <typename Visit>
    bool forEachBlock(Visit&& visit) const {
        for (const Block& block : blocks_)
            if (!visit(block.data, block.size, block.padding)) return false;
        return true;
    }

private:
    void addBlock(std::shared_ptr<const void> owner, const std::uint8_t* data, std::size_t size);

    std::vector<Block> blocks_;
    std::vector<std::vector<std::uint8_t>> copies_; // storage of copied bytes
    std::size_t size_ = 0;
};

// One bufferView of buffer 0, kept compact until the document is written.
struct GltfBufferViewEntry {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::int32_t target = 0; // 0: none
};

// One accessor, kept compact until the document is written; its bounds (when
// it has them) are components values each at boundsOffset in the state's
// bounds list, minimum first.
struct GltfAccessorEntry {
    std::int32_t bufferView = -1; // -1: none (the data comes from an extension)
    std::int32_t componentType = 0;
    std::uint64_t count = 0;
    const char* type = "";
    std::int32_t components = 0;
    std::int64_t boundsOffset = -1; // -1: no bounds
};

// The binary buffer and the document arrays that point into it. Accessors
// and bufferViews, a few per mesh, are held as compact entries rather than
// JSON objects: an asset of many small meshes would otherwise spend most of
// its export memory on their JSON maps.
struct GltfExportState {
    picojson::object document; // every member except "accessors" and "bufferViews"
    std::vector<GltfBufferViewEntry> bufferViews;
    std::vector<GltfAccessorEntry> accessors;
    std::vector<double> accessorBounds;
    GltfBinaryBuffer binary; // buffer 0: mesh data, then animation and skin data
    std::map<std::int32_t, std::int32_t> nodeIndices; // node id -> glTF node index
    std::map<const BufferData*, std::int32_t> accessorCache;

    picojson::array& array(const char* name);
    // Appends bytes (padded to 4) as a bufferView; its index.
    std::int32_t addBufferView(const void* bytes, std::size_t size, std::int32_t target);
    // The same for an array the buffer takes over, or for bytes it borrows
    // (unchanged and alive until the files are written).
    template <typename T>
    std::int32_t addOwnedBufferView(std::vector<T>&& values, std::int32_t target) {
        const std::size_t offset = binary.size(), size = values.size() * sizeof(T);
        binary.appendOwned(std::move(values));
        return addBufferViewEntry(offset, size, target);
    }
    std::int32_t addBorrowedBufferView(const void* bytes, std::size_t size, std::int32_t target);
    // bufferView -1: an accessor without one (its data comes from an extension).
    std::int32_t addAccessor(std::int32_t bufferView, std::int32_t componentType, std::size_t count, const char* type,
                             const double* minimum, const double* maximum, std::int32_t components);
    // The accessor of a shared buffer (one per buffer), tightly packed.
    std::int32_t bufferAccessor(const std::shared_ptr<BufferData>& buffer, bool withBounds);

private:
    std::int32_t addBufferViewEntry(std::size_t offset, std::size_t size, std::int32_t target);
};

// The accessor and bufferView at an index as the JSON objects the document holds.
picojson::value accessorJson(const GltfExportState& state, std::size_t index);
picojson::value bufferViewJson(const GltfExportState& state, std::size_t index);

// The whole document as JSON text: the same text picojson writes for it
// (members in key order; indented by two spaces per level when pretty),
// with the compact accessors and bufferViews written in their places.
std::string serializeGltfDocument(const GltfExportState& state, bool pretty);

// Percent-encodes every character except RFC 3986 unreserved ones and "/".
std::string encodeUri(const std::string& text);

// Removes every member that is an empty array.
void removeEmptyArrays(picojson::object& object);

} // namespace tsnx
