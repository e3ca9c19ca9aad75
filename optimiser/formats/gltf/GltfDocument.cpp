/*
 * Collects the bytes and the records of a glTF export and turns the records into JSON. Bytes go
 * into the binary buffer as blocks, a bufferView entry notes where they lie, and an accessor entry
 * refers to that view by its index, so the view has to be added first. Entries are only ever
 * appended here, which keeps the indices handed out valid. bufferViewJson and accessorJson build
 * the JSON objects from the compact entries on request.
 */
#include "gltf/GltfDocument.h"

namespace tsnx {

picojson::value jsonNumber(double v, const char* member) {
    requireFinite(v, member);
    return picojson::value(v);
}

picojson::value jsonArray(const double* values, std::size_t count, const char* member) {
    picojson::array list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(jsonNumber(values[i], member));
    return picojson::value(std::move(list));
}

// Creates the member on first use and replaces one that is not an array. The reference survives
// adding other members, since the object is a map.
picojson::array& GltfExportState::array(const char* name) {
    picojson::value& v = document[name];
    if (!v.is<picojson::array>()) v = picojson::value(picojson::array());
    return v.get<picojson::array>();
}

void GltfBinaryBuffer::append(const void* bytes, std::size_t size) {
    if (size == 0) return;
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    // The block keeps a pointer into this copy. When copies_ grows, the inner vectors are moved
    // and their storage stays where it is, so earlier blocks remain valid.
    copies_.emplace_back(first, first + size);
    addBlock(nullptr, copies_.back().data(), size);
}

void GltfBinaryBuffer::appendBorrowed(const void* bytes, std::size_t size) {
    if (size) addBlock(nullptr, static_cast<const std::uint8_t*>(bytes), size);
}

void GltfBinaryBuffer::addBlock(std::shared_ptr<const void> owner, const std::uint8_t* data, std::size_t size) {
    // For size 10 this is (4 - 2) % 4 = 2; for size 12 the outer % 4 turns 4 into 0. The total
    // thus stays a multiple of 4 and the next block starts aligned.
    const std::size_t padding = (4 - size % 4) % 4;
    blocks_.push_back({std::move(owner), data, size, padding});
    size_ += size + padding;
}

std::int32_t GltfExportState::addBufferView(const void* bytes, std::size_t size, std::int32_t target) {
    // Taken before the append, which moves the end of the buffer. The entry records size without
    // the padding.
    const std::size_t offset = binary.size();
    binary.append(bytes, size);
    return addBufferViewEntry(offset, size, target);
}

std::int32_t GltfExportState::addBorrowedBufferView(const void* bytes, std::size_t size, std::int32_t target) {
    const std::size_t offset = binary.size();
    binary.appendBorrowed(bytes, size);
    return addBufferViewEntry(offset, size, target);
}

std::int32_t GltfExportState::addBufferViewEntry(std::size_t offset, std::size_t size, std::int32_t target) {
    bufferViews.push_back({offset, size, target});
    return std::int32_t(bufferViews.size() - 1);
}

// Bounds are stored only when both pointers are given, and each must then hold components values.
// The type text is kept as a pointer, so it must outlive the export state; a string literal does.
std::int32_t GltfExportState::addAccessor(std::int32_t bufferView, std::int32_t componentType, std::size_t count,
                                          const char* type, const double* minimum, const double* maximum,
                                          std::int32_t components) {
    GltfAccessorEntry entry;
    entry.bufferView = bufferView;
    entry.componentType = componentType;
    entry.count = count;
    entry.type = type;
    entry.components = components;
    if (minimum && maximum) {
        // Checked here, where the member is named, as the JSON numbers were.
        for (std::int32_t c = 0; c < components; ++c) {
            // Called only for the exception it throws on a non-finite bound; the result is
            // dropped. Nothing has been added to the state yet, so a throw leaves it unchanged.
            jsonNumber(minimum[c], "accessor bounds");
            jsonNumber(maximum[c], "accessor bounds");
        }
        // A VEC3 accessor adds six doubles: the minimum at boundsOffset to boundsOffset + 2, the
        // maximum in the next three.
        entry.boundsOffset = std::int64_t(accessorBounds.size());
        accessorBounds.insert(accessorBounds.end(), minimum, minimum + components);
        accessorBounds.insert(accessorBounds.end(), maximum, maximum + components);
    }
    accessors.push_back(entry);
    return std::int32_t(accessors.size() - 1);
}

picojson::value bufferViewJson(const GltfExportState& state, std::size_t index) {
    // An index past the end throws std::out_of_range, here and in accessorJson.
    const GltfBufferViewEntry& entry = state.bufferViews.at(index);
    picojson::object view;
    view["buffer"] = picojson::value(0.0);
    view["byteOffset"] = picojson::value(double(entry.offset));
    view["byteLength"] = picojson::value(double(entry.size));
    if (entry.target) view["target"] = picojson::value(double(entry.target));
    return picojson::value(std::move(view));
}

picojson::value accessorJson(const GltfExportState& state, std::size_t index) {
    const GltfAccessorEntry& entry = state.accessors.at(index);
    picojson::object accessor;
    if (entry.bufferView >= 0) accessor["bufferView"] = picojson::value(double(entry.bufferView));
    accessor["componentType"] = picojson::value(double(entry.componentType));
    accessor["count"] = picojson::value(double(entry.count));
    accessor["type"] = picojson::value(std::string(entry.type));
    if (entry.boundsOffset >= 0) {
        // The pointer is formed from the offset at each call because accessorBounds may move while
        // accessors are still being added.
        const double* bounds = state.accessorBounds.data() + entry.boundsOffset;
        const auto components = std::size_t(entry.components);
        accessor["min"] = jsonArray(bounds, components, "accessor bounds");
        accessor["max"] = jsonArray(bounds + components, components, "accessor bounds");
    }
    return picojson::value(std::move(accessor));
}

// The cache is keyed by address, so a buffer must stay alive as long as the state is in use, or
// another one could take its address. The first call for a buffer decides whether its accessor has
// bounds; later calls return the same index whatever withBounds says.
std::int32_t GltfExportState::bufferAccessor(const std::shared_ptr<BufferData>& buffer, bool withBounds) {
    const auto found = accessorCache.find(buffer.get());
    if (found != accessorCache.end()) return found->second;
    const std::int32_t view = addBufferView(buffer->data(), std::size_t(buffer->byteSize()), 0);
    std::vector<double> minimum(std::size_t(buffer->componentCount())), maximum(minimum.size());
    if (withBounds) buffer->minMax(minimum.data(), maximum.data());
    const std::int32_t index = addAccessor(view, buffer->glComponentType(), std::size_t(buffer->elementCount()),
                                           buffer->elementTypeName(), withBounds ? minimum.data() : nullptr,
                                           withBounds ? maximum.data() : nullptr, std::int32_t(buffer->componentCount()));
    accessorCache[buffer.get()] = index;
    return index;
}

// Works byte by byte, so a character of several UTF-8 bytes gives several escapes: a space becomes
// %20 and é becomes %C3%A9. The unsigned char keeps bytes above 127 valid for isalnum and for the
// index into hex.
std::string encodeUri(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Looks at the object's direct members only. glTF does not allow empty arrays at the top level, so
// unused ones have to go. The iterator comes from erase because the erased one is no longer valid.
void removeEmptyArrays(picojson::object& object) {
    for (auto it = object.begin(); it != object.end();) {
        if (it->second.is<picojson::array>() && it->second.get<picojson::array>().empty()) it = object.erase(it);
        else ++it;
    }
}

} // namespace tsnx
