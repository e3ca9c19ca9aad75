// Mesh geometry of a glTF export: each mesh is unified to one index per
// corner, its attributes go into one bufferView each, and its triangles into
// one primitive per material with an index accessor of its own. Vertex data
// is cleaned: values that are not finite as 32-bit floats become 0, normals
// and tangents are renormalised, tangent handedness is +1 or -1.
#include "gltf/GltfExport.h"
#include "settings/Logging.h"

#include <algorithm>
#include <cstring>
#include <map>

#include <cmath>
#include <limits>

namespace tsnx {
namespace {

float clean(double v) {
    const float f = float(v);
    return std::isfinite(f) ? f : 0.0f;
}

void normalise3(float* v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0 && std::isfinite(length)) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

template <typename T>
GltfAttributeStream makeStream(const char* name, const char* type, std::int32_t components, const std::vector<T>& values) {
    GltfAttributeStream stream;
    stream.attributeName = name;
    stream.accessorType = type;
    stream.components = components;
    stream.componentType = sizeof(T) == 2 ? 5123 : 5126;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(values.data());
    stream.bytes.assign(bytes, bytes + values.size() * sizeof(T));
    return stream;
}

// One bufferView and accessor per stream; POSITION with bounds.
std::int32_t writeStream(const GltfAttributeStream& s, GltfExportState& state) {
    const std::size_t count = s.bytes.size() / s.vertexBytes();
    const std::int32_t view = state.addBufferView(s.bytes.data(), s.bytes.size(), 34962);
    if (s.attributeName != "POSITION") return state.addAccessor(view, s.componentType, count, s.accessorType, nullptr, nullptr, s.components);
    double minimum[3] = {0, 0, 0}, maximum[3] = {0, 0, 0};
    for (std::size_t e = 0; e < count; ++e) {
        float p[3];
        std::memcpy(p, s.bytes.data() + e * 12, 12);
        for (int c = 0; c < 3; ++c) {
            minimum[c] = e == 0 ? p[c] : std::min(minimum[c], double(p[c]));
            maximum[c] = e == 0 ? p[c] : std::max(maximum[c], double(p[c]));
        }
    }
    return state.addAccessor(view, s.componentType, count, s.accessorType, minimum, maximum, 3);
}

} // namespace

bool writeGltfMesh(Mesh& mesh, const GeoCompressionOptions& compression, std::size_t meshNumber, GltfExportState& state,
                   picojson::object& out) {
    const bool hasNormals = mesh.normals.size() > 0 && mesh.normalIndices.size() == mesh.indices.size();
    if (mesh.tangents.size() > 0 && mesh.bitangents.size() != mesh.tangents.size()) mesh.removeTangents();
    const bool hasTangents = hasNormals && mesh.tangents.size() > 0 && mesh.tangentIndices.size() == mesh.indices.size();
    if (!mesh.unifyIndices(hasNormals, true, hasTangents, false)) {
        logError(1) << "An error occurred during data preparation for the glTF export. Cannot proceed." << std::endl;
        return false;
    }
    const std::size_t vertices = mesh.vertexCount();

    std::vector<GltfAttributeStream> streams;
    std::vector<float> positions(vertices * 3);
    for (std::size_t i = 0; i < vertices * 3; ++i) positions[i] = clean((*mesh.positions)[i]);
    streams.push_back(makeStream("POSITION", "VEC3", 3, positions));

    if (hasNormals && mesh.normals.size() >= vertices * 3) {
        std::vector<float> normals(vertices * 3);
        for (std::size_t v = 0; v < vertices; ++v) {
            float* n = normals.data() + v * 3;
            for (int c = 0; c < 3; ++c) n[c] = clean(mesh.normals[v * 3 + std::size_t(c)]);
            normalise3(n);
        }
        streams.push_back(makeStream("NORMAL", "VEC3", 3, normals));
        if (hasTangents && mesh.tangents.size() >= vertices * 3) {
            std::vector<float> tangents(vertices * 4);
            for (std::size_t v = 0; v < vertices; ++v) {
                float* t = tangents.data() + v * 4;
                const float* n = normals.data() + v * 3;
                for (int c = 0; c < 3; ++c) t[c] = clean(mesh.tangents[v * 3 + std::size_t(c)]);
                normalise3(t);
                const double* b = mesh.bitangents.data() + v * 3;
                const double cross[3] = {n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2], n[0] * t[1] - n[1] * t[0]};
                t[3] = cross[0] * b[0] + cross[1] * b[1] + cross[2] * b[2] < 0 ? -1.0f : 1.0f;
            }
            streams.push_back(makeStream("TANGENT", "VEC4", 4, tangents));
        }
    }
    for (std::size_t set = 0; set < mesh.numUVSets() && set < 2; ++set) {
        const tsn::DoubleVector* uvs = mesh.getUVSet(set);
        if (!uvs || uvs->size() < vertices * 2) continue;
        std::vector<float> values(vertices * 2);
        for (std::size_t v = 0; v < vertices; ++v) {
            values[v * 2] = clean((*uvs)[v * 2]);
            values[v * 2 + 1] = clean(1.0 - (*uvs)[v * 2 + 1]); // glTF's v runs downwards
        }
        streams.push_back(makeStream(set == 0 ? "TEXCOORD_0" : "TEXCOORD_1", "VEC2", 2, values));
    }
    if (mesh.colors.size() >= vertices * 4 && mesh.colors.size() > 0) {
        std::vector<float> colors(vertices * 4);
        for (std::size_t i = 0; i < vertices * 4; ++i) colors[i] = std::clamp(clean(mesh.colors[i]), 0.0f, 1.0f);
        streams.push_back(makeStream("COLOR_0", "VEC4", 4, colors));
    }
    if (mesh.jointIndices.size() >= vertices * 4 && mesh.jointWeights.size() >= vertices * 4 && vertices > 0) {
        std::vector<std::uint16_t> joints(vertices * 4);
        for (std::size_t i = 0; i < joints.size(); ++i) joints[i] = std::uint16_t(std::min<std::uint32_t>(mesh.jointIndices[i], 65535));
        streams.push_back(makeStream("JOINTS_0", "VEC4", 4, joints));
        std::vector<float> weights(vertices * 4);
        for (std::size_t i = 0; i < vertices * 4; ++i) weights[i] = clean(mesh.jointWeights[i]);
        streams.push_back(makeStream("WEIGHTS_0", "VEC4", 4, weights));
    }

    // One primitive per material, in order of first use.
    const std::size_t triangles = mesh.triangleCount();
    std::vector<GltfPrimitiveBatch> batches;
    const bool perFace = mesh.faceMaterials.size() == triangles;
    // With one material the batch borrows the mesh's own index array (whole
    // triangles only) and gives it back on every way out.
    struct BorrowedIndices {
        std::vector<std::uint32_t>* owner = nullptr;
        std::vector<std::uint32_t>* batch = nullptr;
        ~BorrowedIndices() {
            if (owner) owner->swap(*batch);
        }
    } borrowed;
    if (!perFace) {
        if (triangles > 0) {
            batches.push_back({mesh.materialIndex, {}});
            if (mesh.indices.size() == triangles * 3) {
                borrowed.owner = &mesh.indices.vec();
                borrowed.batch = &batches.back().indices;
                borrowed.batch->swap(*borrowed.owner);
            } else {
                batches.back().indices.assign(mesh.indices.data(), mesh.indices.data() + triangles * 3);
            }
        }
    } else {
        std::map<std::int32_t, std::size_t> batchOf;
        std::int32_t runMaterial = 0;
        std::vector<std::uint32_t>* run = nullptr; // the batch of the previous triangle
        for (std::size_t t = 0; t < triangles; ++t) {
            const std::int32_t m = std::int32_t(mesh.faceMaterials[t]);
            if (!run || m != runMaterial) {
                const auto found = batchOf.emplace(m, batches.size());
                if (found.second) batches.push_back({m, {}});
                runMaterial = m;
                run = &batches[found.first->second].indices;
            }
            run->insert(run->end(), mesh.indices.data() + t * 3, mesh.indices.data() + t * 3 + 3);
        }
    }
    picojson::array primitives;
    if (compression.method != 0) {
        if (!encodeMeshDraco(streams, batches, compression, state, primitives)) {
            logError(1) << "Cannot write glTF: Draco compression of mesh " << meshNumber << " failed." << std::endl;
            return false;
        }
    } else {
        // The mesh's streams and index lists in one growth of the buffer.
        std::size_t meshBytes = 0;
        for (const GltfAttributeStream& stream : streams) meshBytes += (stream.bytes.size() + 3) / 4 * 4;
        for (const GltfPrimitiveBatch& batch : batches) meshBytes += (batch.indices.size() * 4 + 3) / 4 * 4;
        const std::size_t needed = state.binary.size() + meshBytes;
        if (needed > state.binary.capacity()) state.binary.reserve(std::max(needed, 2 * state.binary.capacity()));
        picojson::object attributes;
        for (const GltfAttributeStream& stream : streams) attributes[stream.attributeName] = picojson::value(double(writeStream(stream, state)));
        const bool wide = vertices > 65535;
        for (const GltfPrimitiveBatch& batch : batches) {
            std::int32_t view;
            if (wide) {
                view = state.addBufferView(batch.indices.data(), batch.indices.size() * 4, 34963);
            } else {
                std::vector<std::uint16_t> narrow(batch.indices.begin(), batch.indices.end());
                view = state.addBufferView(narrow.data(), narrow.size() * 2, 34963);
            }
            picojson::object primitive;
            primitive["attributes"] = picojson::value(attributes);
            primitive["indices"] = picojson::value(
                double(state.addAccessor(view, wide ? 5125 : 5123, batch.indices.size(), "SCALAR", nullptr, nullptr, 1)));
            if (batch.material >= 0) primitive["material"] = picojson::value(double(batch.material));
            primitive["mode"] = picojson::value(4.0);
            primitives.push_back(picojson::value(primitive));
        }
    }
    if (!mesh.name.empty()) out["name"] = picojson::value(mesh.name);
    out["primitives"] = picojson::value(primitives);
    return true;
}

} // namespace tsnx
