// Mesh geometry of a glTF export: each mesh is unified to one index per
// corner, its attributes go into one bufferView each, and its triangles into
// one primitive per material with an index accessor of its own. Vertex data
// is cleaned: values that are not finite as 32-bit floats become 0, normals
// and tangents are renormalised, tangent handedness is +1 or -1.
#include "gltf/GltfExport.h"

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

struct FloatStream {
    std::vector<float> values;
    int components = 0;
};

std::int32_t writeFloatStream(const FloatStream& s, bool bounds, GltfExportState& state) {
    const std::size_t count = s.values.size() / std::size_t(s.components);
    const std::int32_t view = state.addBufferView(s.values.data(), s.values.size() * sizeof(float), 34962);
    const char* type = s.components == 2 ? "VEC2" : s.components == 3 ? "VEC3" : "VEC4";
    if (!bounds) return state.addAccessor(view, 5126, count, type, nullptr, nullptr, s.components);
    double minimum[4], maximum[4];
    for (int c = 0; c < s.components; ++c) {
        minimum[c] = std::numeric_limits<double>::max();
        maximum[c] = -std::numeric_limits<double>::max();
    }
    for (std::size_t e = 0; e < count; ++e)
        for (int c = 0; c < s.components; ++c) {
            const double v = s.values[e * std::size_t(s.components) + std::size_t(c)];
            minimum[c] = std::min(minimum[c], v);
            maximum[c] = std::max(maximum[c], v);
        }
    for (int c = 0; c < s.components; ++c)
        if (count == 0) minimum[c] = maximum[c] = 0;
    return state.addAccessor(view, 5126, count, type, minimum, maximum, s.components);
}

} // namespace

bool writeGltfMesh(Mesh& mesh, GltfExportState& state, picojson::object& out) {
    const bool hasNormals = mesh.normals.size() > 0 && mesh.normalIndices.size() == mesh.indices.size();
    if (mesh.tangents.size() > 0 && mesh.bitangents.size() != mesh.tangents.size()) mesh.removeTangents();
    const bool hasTangents = hasNormals && mesh.tangents.size() > 0 && mesh.tangentIndices.size() == mesh.indices.size();
    if (!mesh.unifyIndices(hasNormals, true, hasTangents, false)) return false;
    const std::size_t vertices = mesh.vertexCount();

    picojson::object attributes;
    FloatStream positions{{}, 3};
    positions.values.reserve(vertices * 3);
    for (std::size_t i = 0; i < vertices * 3; ++i) positions.values.push_back(clean((*mesh.positions)[i]));
    attributes["POSITION"] = picojson::value(double(writeFloatStream(positions, true, state)));

    if (hasNormals && mesh.normals.size() >= vertices * 3) {
        FloatStream normals{{}, 3};
        normals.values.resize(vertices * 3);
        for (std::size_t v = 0; v < vertices; ++v) {
            float* n = normals.values.data() + v * 3;
            for (int c = 0; c < 3; ++c) n[c] = clean(mesh.normals[v * 3 + std::size_t(c)]);
            normalise3(n);
        }
        attributes["NORMAL"] = picojson::value(double(writeFloatStream(normals, false, state)));
        if (hasTangents && mesh.tangents.size() >= vertices * 3) {
            FloatStream tangents{{}, 4};
            tangents.values.resize(vertices * 4);
            for (std::size_t v = 0; v < vertices; ++v) {
                float* t = tangents.values.data() + v * 4;
                const float* n = normals.values.data() + v * 3;
                for (int c = 0; c < 3; ++c) t[c] = clean(mesh.tangents[v * 3 + std::size_t(c)]);
                normalise3(t);
                const double* b = mesh.bitangents.data() + v * 3;
                const double cross[3] = {n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2], n[0] * t[1] - n[1] * t[0]};
                t[3] = cross[0] * b[0] + cross[1] * b[1] + cross[2] * b[2] < 0 ? -1.0f : 1.0f;
            }
            attributes["TANGENT"] = picojson::value(double(writeFloatStream(tangents, false, state)));
        }
    }
    for (std::size_t set = 0; set < mesh.numUVSets() && set < 2; ++set) {
        const tsn::DoubleVector* uvs = mesh.getUVSet(set);
        if (!uvs || uvs->size() < vertices * 2) continue;
        FloatStream stream{{}, 2};
        stream.values.resize(vertices * 2);
        for (std::size_t v = 0; v < vertices; ++v) {
            stream.values[v * 2] = clean((*uvs)[v * 2]);
            stream.values[v * 2 + 1] = clean(1.0 - (*uvs)[v * 2 + 1]); // glTF's v runs downwards
        }
        attributes[set == 0 ? "TEXCOORD_0" : "TEXCOORD_1"] = picojson::value(double(writeFloatStream(stream, false, state)));
    }
    if (mesh.colors.size() >= vertices * 4 && mesh.colors.size() > 0) {
        FloatStream colors{{}, 4};
        colors.values.resize(vertices * 4);
        for (std::size_t i = 0; i < vertices * 4; ++i) colors.values[i] = std::clamp(clean(mesh.colors[i]), 0.0f, 1.0f);
        attributes["COLOR_0"] = picojson::value(double(writeFloatStream(colors, false, state)));
    }
    if (mesh.jointIndices.size() >= vertices * 4 && mesh.jointWeights.size() >= vertices * 4 && vertices > 0) {
        std::vector<std::uint16_t> joints(vertices * 4);
        for (std::size_t i = 0; i < joints.size(); ++i) joints[i] = std::uint16_t(std::min<std::uint32_t>(mesh.jointIndices[i], 65535));
        const std::int32_t view = state.addBufferView(joints.data(), joints.size() * 2, 34962);
        attributes["JOINTS_0"] = picojson::value(double(state.addAccessor(view, 5123, vertices, "VEC4", nullptr, nullptr, 4)));
        FloatStream weights{{}, 4};
        weights.values.resize(vertices * 4);
        for (std::size_t i = 0; i < vertices * 4; ++i) weights.values[i] = clean(mesh.jointWeights[i]);
        attributes["WEIGHTS_0"] = picojson::value(double(writeFloatStream(weights, false, state)));
    }

    // One primitive per material, in order of first use.
    const std::size_t triangles = mesh.triangleCount();
    std::vector<std::int32_t> order;
    std::map<std::int32_t, std::vector<std::uint32_t>> batches;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::int32_t m = mesh.faceMaterials.size() == triangles ? std::int32_t(mesh.faceMaterials[t]) : mesh.materialIndex;
        auto& batch = batches[m];
        if (batch.empty()) order.push_back(m);
        batch.insert(batch.end(), mesh.indices.data() + t * 3, mesh.indices.data() + t * 3 + 3);
    }
    picojson::array primitives;
    const bool wide = vertices > 65535;
    for (std::int32_t m : order) {
        const std::vector<std::uint32_t>& batch = batches[m];
        std::int32_t view;
        if (wide) {
            view = state.addBufferView(batch.data(), batch.size() * 4, 34963);
        } else {
            std::vector<std::uint16_t> narrow(batch.begin(), batch.end());
            view = state.addBufferView(narrow.data(), narrow.size() * 2, 34963);
        }
        picojson::object primitive;
        primitive["attributes"] = picojson::value(attributes);
        primitive["indices"] = picojson::value(double(state.addAccessor(view, wide ? 5125 : 5123, batch.size(), "SCALAR", nullptr, nullptr, 1)));
        if (m >= 0) primitive["material"] = picojson::value(double(m));
        primitive["mode"] = picojson::value(4.0);
        primitives.push_back(picojson::value(primitive));
    }
    if (!mesh.name.empty()) out["name"] = picojson::value(mesh.name);
    out["primitives"] = picojson::value(primitives);
    return true;
}

} // namespace tsnx
