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

// Division by 1 leaves a vector without a usable length exactly as it is;
// without the branch the loops that call this vectorise.
void normalise3(float* v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float divisor = length > 0 && std::isfinite(length) ? length : 1.0f;
    v[0] /= divisor;
    v[1] /= divisor;
    v[2] /= divisor;
}

// A stream of vertices elements, its bytes allocated for the caller to fill.
GltfAttributeStream newStream(const char* name, const char* type, std::int32_t components, std::int32_t componentType,
                              std::size_t vertices) {
    GltfAttributeStream stream;
    stream.attributeName = name;
    stream.accessorType = type;
    stream.components = components;
    stream.componentType = componentType;
    stream.bytes.resize(vertices * stream.vertexBytes());
    return stream;
}

// Stores values (n of type T) as element e of the stream.
template <typename T>
void storeElement(GltfAttributeStream& stream, std::size_t e, const T* values, std::size_t n) {
    std::memcpy(stream.bytes.data() + e * n * sizeof(T), values, n * sizeof(T));
}

// One bufferView and accessor per stream; POSITION with bounds.
// The stream's bytes move into the binary buffer.
std::int32_t writeStream(GltfAttributeStream& s, GltfExportState& state) {
    const std::size_t count = s.bytes.size() / s.vertexBytes();
    double minimum[3] = {0, 0, 0}, maximum[3] = {0, 0, 0};
    const bool bounds = s.attributeName == "POSITION";
    if (bounds && count > 0) {
        // Compared as the floats they are; widening keeps their order.
        float low[3], high[3];
        std::memcpy(low, s.bytes.data(), 12);
        std::memcpy(high, s.bytes.data(), 12);
        for (std::size_t e = 1; e < count; ++e) {
            float p[3];
            std::memcpy(p, s.bytes.data() + e * 12, 12);
            for (int c = 0; c < 3; ++c) {
                low[c] = std::min(low[c], p[c]);
                high[c] = std::max(high[c], p[c]);
            }
        }
        for (int c = 0; c < 3; ++c) {
            minimum[c] = low[c];
            maximum[c] = high[c];
        }
    }
    const std::int32_t view = state.addOwnedBufferView(std::move(s.bytes), 34962);
    return state.addAccessor(view, s.componentType, count, s.accessorType, bounds ? minimum : nullptr,
                             bounds ? maximum : nullptr, s.components);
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

    // Each stream is written straight into its bytes, which the binary
    // buffer then takes over.
    std::vector<GltfAttributeStream> streams;
    {
        GltfAttributeStream& stream = streams.emplace_back(newStream("POSITION", "VEC3", 3, 5126, vertices));
        const double* p = mesh.positions->data();
        for (std::size_t i = 0; i < vertices * 3; ++i) {
            const float value = clean(p[i]);
            storeElement(stream, i, &value, 1);
        }
    }
    if (hasNormals && mesh.normals.size() >= vertices * 3) {
        GltfAttributeStream normals = newStream("NORMAL", "VEC3", 3, 5126, vertices);
        GltfAttributeStream tangents;
        const bool withTangents = hasTangents && mesh.tangents.size() >= vertices * 3;
        if (withTangents) tangents = newStream("TANGENT", "VEC4", 4, 5126, vertices);
        for (std::size_t v = 0; v < vertices; ++v) {
            float n[3];
            for (int c = 0; c < 3; ++c) n[c] = clean(mesh.normals[v * 3 + std::size_t(c)]);
            normalise3(n);
            storeElement(normals, v, n, 3);
            if (!withTangents) continue;
            float t[4];
            for (int c = 0; c < 3; ++c) t[c] = clean(mesh.tangents[v * 3 + std::size_t(c)]);
            normalise3(t);
            const double* b = mesh.bitangents.data() + v * 3;
            const double cross[3] = {n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2], n[0] * t[1] - n[1] * t[0]};
            t[3] = cross[0] * b[0] + cross[1] * b[1] + cross[2] * b[2] < 0 ? -1.0f : 1.0f;
            storeElement(tangents, v, t, 4);
        }
        streams.push_back(std::move(normals));
        if (withTangents) streams.push_back(std::move(tangents));
    }
    for (std::size_t set = 0; set < mesh.numUVSets() && set < 2; ++set) {
        const tsn::DoubleVector* uvs = mesh.getUVSet(set);
        if (!uvs || uvs->size() < vertices * 2) continue;
        GltfAttributeStream& stream =
            streams.emplace_back(newStream(set == 0 ? "TEXCOORD_0" : "TEXCOORD_1", "VEC2", 2, 5126, vertices));
        for (std::size_t i = 0; i < vertices * 2; ++i) {
            // glTF's v runs downwards
            const float value = clean(i % 2 ? 1.0 - (*uvs)[i] : (*uvs)[i]);
            storeElement(stream, i, &value, 1);
        }
    }
    if (mesh.colors.size() >= vertices * 4 && mesh.colors.size() > 0) {
        GltfAttributeStream& stream = streams.emplace_back(newStream("COLOR_0", "VEC4", 4, 5126, vertices));
        for (std::size_t i = 0; i < vertices * 4; ++i) {
            const float value = std::clamp(clean(mesh.colors[i]), 0.0f, 1.0f);
            storeElement(stream, i, &value, 1);
        }
    }
    if (mesh.jointIndices.size() >= vertices * 4 && mesh.jointWeights.size() >= vertices * 4 && vertices > 0) {
        GltfAttributeStream& joints = streams.emplace_back(newStream("JOINTS_0", "VEC4", 4, 5123, vertices));
        for (std::size_t i = 0; i < vertices * 4; ++i) {
            const std::uint16_t value = std::uint16_t(std::min<std::uint32_t>(mesh.jointIndices[i], 65535));
            storeElement(joints, i, &value, 1);
        }
        GltfAttributeStream& weights = streams.emplace_back(newStream("WEIGHTS_0", "VEC4", 4, 5126, vertices));
        // Each vertex's weights sum to one: a sum elsewhere is scaled to it,
        // and a vertex without weight (or with negative or non-finite ones)
        // is bound wholly to its first joint.
        std::size_t unweighted = 0;
        for (std::size_t v = 0; v < vertices; ++v) {
            float w[4];
            double sum = 0;
            bool usable = true;
            for (int k = 0; k < 4; ++k) {
                w[k] = clean(mesh.jointWeights[4 * v + k]);
                usable = usable && std::isfinite(mesh.jointWeights[4 * v + k]) && w[k] >= 0;
                sum += w[k];
            }
            if (!usable || !(sum > 0)) {
                w[0] = 1, w[1] = w[2] = w[3] = 0;
                ++unweighted;
            } else if (std::abs(sum - 1.0) > 1e-4) {
                for (float& x : w) x = float(x / sum);
            }
            storeElement(weights, v, w, 4);
        }
        if (unweighted > 0)
            logWarning(1) << "Mesh " << meshNumber << (mesh.name.empty() ? "" : " \"" + mesh.name + "\"") << ": "
                          << unweighted << " of its " << vertices
                          << " skinned vertices have no usable weight; each is bound to its first joint." << std::endl;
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
        picojson::object attributes;
        for (GltfAttributeStream& stream : streams) attributes[stream.attributeName] = picojson::value(double(writeStream(stream, state)));
        const bool wide = vertices > 65535;
        for (GltfPrimitiveBatch& batch : batches) {
            const std::size_t count = batch.indices.size();
            std::int32_t view;
            if (!wide) {
                view = state.addOwnedBufferView(std::vector<std::uint16_t>(batch.indices.begin(), batch.indices.end()), 34963);
            } else if (&batch.indices == borrowed.batch) {
                // The mesh gets this array back and keeps it until the files are written.
                view = state.addBorrowedBufferView(batch.indices.data(), count * 4, 34963);
            } else {
                view = state.addOwnedBufferView(std::move(batch.indices), 34963);
            }
            picojson::object primitive;
            primitive["attributes"] = picojson::value(attributes); // shared by every primitive of the mesh
            primitive["indices"] = picojson::value(
                double(state.addAccessor(view, wide ? 5125 : 5123, count, "SCALAR", nullptr, nullptr, 1)));
            if (batch.material >= 0) primitive["material"] = picojson::value(double(batch.material));
            primitive["mode"] = picojson::value(4.0);
            primitives.push_back(picojson::value(std::move(primitive)));
        }
    }
    if (!mesh.name.empty()) out["name"] = picojson::value(mesh.name);
    out["primitives"] = picojson::value(std::move(primitives));
    return true;
}

} // namespace tsnx
