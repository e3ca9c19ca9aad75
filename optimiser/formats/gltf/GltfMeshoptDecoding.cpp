// Decoding of EXT_meshopt_compression buffer views after parsing, with
// meshoptimizer's own decoders and filters. Every number of the extension is
// checked before its data is read or its output is allocated; each decoded
// view gets a buffer of its own, so that the accessors over it read plain
// data. The fallback buffers the extension marks were given a placeholder
// before parsing (prepareGltfDocument) and are never read.
#include "gltf/GltfImport.h"
#include "settings/Logging.h"

#include <meshoptimizer.h>

#include <cmath>
#include <limits>
#include <string>

namespace tsnx {

const char* const kMeshoptExtension = "EXT_meshopt_compression";

namespace {

// The largest output meshoptimizer's codecs can give per input byte: the
// vertex codec spends at least 2 header bits on 16 bytes of a byte channel
// (64 bytes per input byte), the index codecs at least a byte per triangle
// or index. A count that needs more output than this is not backed by data.
constexpr std::size_t kMaxExpansion = 64;

// A non-negative integral member; absent ones give fallback (or fail when
// required is set).
bool readSize(const tinygltf::Value& object, const char* key, bool required, std::size_t fallback, std::size_t& out) {
    if (!object.Has(key)) {
        out = fallback;
        return !required;
    }
    const tinygltf::Value& value = object.Get(key);
    if (!value.IsNumber()) return false;
    const double number = value.GetNumberAsDouble();
    if (!(number >= 0) || number > 9007199254740992.0 || std::floor(number) != number) return false;
    out = std::size_t(number);
    return true;
}

std::string readText(const tinygltf::Value& object, const char* key, const char* fallback) {
    if (!object.Has(key)) return fallback;
    const tinygltf::Value& value = object.Get(key);
    return value.IsString() ? value.Get<std::string>() : std::string();
}

bool isFallbackBuffer(const tinygltf::Buffer& buffer) {
    const auto ext = buffer.extensions.find(kMeshoptExtension);
    return ext != buffer.extensions.end() && ext->second.IsObject() && ext->second.Has("fallback") &&
           ext->second.Get("fallback").IsBool() && ext->second.Get("fallback").Get<bool>();
}

// Decodes view index v; false with the reason in error.
bool decodeView(tinygltf::Model& model, std::size_t v, const tinygltf::Value& ext, std::string& error) {
    if (!ext.IsObject()) {
        error = "its extension is not an object";
        return false;
    }
    std::size_t buffer = 0, offset = 0, length = 0, stride = 0, count = 0;
    if (!readSize(ext, "buffer", true, 0, buffer) || !readSize(ext, "byteOffset", false, 0, offset) ||
        !readSize(ext, "byteLength", true, 0, length) || !readSize(ext, "byteStride", true, 0, stride) ||
        !readSize(ext, "count", true, 0, count)) {
        error = "buffer, byteOffset, byteLength, byteStride or count is missing or not a non-negative integer";
        return false;
    }
    const std::string mode = readText(ext, "mode", "");
    const std::string filter = readText(ext, "filter", "NONE");
    if (buffer >= model.buffers.size() || isFallbackBuffer(model.buffers[buffer])) {
        error = "its compressed data names a missing or fallback buffer";
        return false;
    }
    const std::vector<unsigned char>& source = model.buffers[buffer].data;
    if (offset > source.size() || length > source.size() - offset) {
        error = "its compressed data exceeds its buffer";
        return false;
    }
    if (mode == "ATTRIBUTES") {
        if (stride == 0 || stride > 256 || stride % 4 != 0) {
            error = "byteStride of ATTRIBUTES data must be a multiple of 4 up to 256";
            return false;
        }
    } else if (mode == "TRIANGLES" || mode == "INDICES") {
        if (stride != 2 && stride != 4) {
            error = "byteStride of index data must be 2 or 4";
            return false;
        }
        if (mode == "TRIANGLES" && count % 3 != 0) {
            error = "the count of TRIANGLES data must be a multiple of 3";
            return false;
        }
        if (filter != "NONE") {
            error = "filters apply to ATTRIBUTES data only";
            return false;
        }
    } else {
        error = "unknown mode \"" + mode + "\"";
        return false;
    }
    if ((filter == "OCTAHEDRAL" && stride != 4 && stride != 8) || (filter == "QUATERNION" && stride != 8)) {
        error = "byteStride does not suit the filter " + filter;
        return false;
    }
    if (filter != "NONE" && filter != "OCTAHEDRAL" && filter != "QUATERNION" && filter != "EXPONENTIAL") {
        error = "unknown filter \"" + filter + "\"";
        return false;
    }
    std::size_t size = 0, most = 0;
    if (__builtin_mul_overflow(count, stride, &size) || __builtin_mul_overflow(length, kMaxExpansion, &most) || size > most) {
        error = "its count exceeds what the compressed data can hold";
        return false;
    }
    tinygltf::BufferView& view = model.bufferViews[v];
    if (view.byteLength > size) {
        error = "the decoded data is shorter than the buffer view";
        return false;
    }

    std::vector<unsigned char> decoded(size);
    const unsigned char* input = source.data() + offset;
    int result = 0;
    if (count > 0) {
        if (mode == "ATTRIBUTES") result = meshopt_decodeVertexBuffer(decoded.data(), count, stride, input, length);
        else if (mode == "TRIANGLES") result = meshopt_decodeIndexBuffer(decoded.data(), count, stride, input, length);
        else result = meshopt_decodeIndexSequence(decoded.data(), count, stride, input, length);
    }
    if (result != 0) {
        error = "its compressed data could not be decoded";
        return false;
    }
    if (count > 0) {
        if (filter == "OCTAHEDRAL") meshopt_decodeFilterOct(decoded.data(), count, stride);
        else if (filter == "QUATERNION") meshopt_decodeFilterQuat(decoded.data(), count, stride);
        else if (filter == "EXPONENTIAL") meshopt_decodeFilterExp(decoded.data(), count, stride);
    }

    tinygltf::Buffer out;
    out.data = std::move(decoded);
    model.buffers.push_back(std::move(out));
    view.buffer = int(model.buffers.size() - 1);
    view.byteOffset = 0;
    return true;
}

} // namespace

bool decodeMeshoptBufferViews(tinygltf::Model& model) {
    for (std::size_t v = 0; v < model.bufferViews.size(); ++v) {
        const auto ext = model.bufferViews[v].extensions.find(kMeshoptExtension);
        if (ext == model.bufferViews[v].extensions.end()) continue;
        // The decoder moves the view onto a new buffer: work on a copy of the
        // extension, which lives in the view.
        const tinygltf::Value settings = ext->second;
        std::string error;
        if (!decodeView(model, v, settings, error)) {
            logError(1) << "Cannot load glTF model: the " << kMeshoptExtension << " data of buffer view " << v
                        << " cannot be used: " << error << "." << std::endl;
            return false;
        }
    }
    return true;
}

} // namespace tsnx
