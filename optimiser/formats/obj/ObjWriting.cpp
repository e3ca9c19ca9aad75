/*
 * Writes an asset as an OBJ file with an MTL file beside it. exportOBJ first fixes one list of
 * material names, in the order of the asset's materials, and both files take their names from it.
 * MtlWriter then writes the materials and their texture images, and ObjMeshWriter walks the node
 * tree and writes each mesh it meets in world space. OBJ numbers positions, normals and UVs
 * through the whole file, so the mesh writer keeps running offsets that grow after each mesh. Free
 * functions clean names and join two triangles into a quad.
 */
#include "asset/AssetWarnings.h"
#include "geometry/QuadPairing.h"
#include "material/ExportTextures.h"
#include "obj/ObjFormat.h"
#include "settings/Colors.h"
#include "settings/GeneratorLabel.h"
#include "settings/Logging.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"
#include "texture/TextureWriting.h"

#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <locale>
#include <numeric>

namespace tsnx {
namespace {

// Keeps "nan" and "inf" out of the number fields of the OBJ file.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

class MtlWriter {
public:
    MtlWriter(std::ostream& out, const std::string& directory) : out_(out), directory_(directory) {}

    void writeMaterial(const Material& source, std::size_t index, const std::string& name) {
        // The conversion below changes the material and the source is const, so it runs on a copy,
        // and everything after it reads that copy.
        Material material = source;
        if (material.hasTransmission()) material.convertTransmission();
        out_ << "newmtl " << name << "\n";
        // Must be set before the first texture of this material, because the texture file names
        // are built from it.
        prefix_ = Material::makeIndexPrefix(index);
        const bool sg = material.isSpecularGlossiness();

        writeTexture(material, ExportNormal, "map_bump");
        // The same image under a second keyword. If the call above wrote the file, this one finds
        // it in written_ and adds only a line.
        writeTexture(material, ExportNormal, "norm");
        const bool colorTexture = writeTexture(material, sg ? ExportDiffuse : ExportBaseColor, "map_Kd");
        if (const Material::Value* color = material.findValue(sg ? Diffuse : BaseColor)) {
            writeValue("Kd", color->data(), 3);
            if (!((*color)[3] == 1.0)) writeValue("Tr", color->data() + 3, 1);
        } else if (!colorTexture) {
            // Reached when there is neither a colour value nor a written colour texture, so the
            // material still gets a Kd line.
            Color4 fallback;
            getDefaultBaseColor(fallback, StringSettingId::MaterialDefaultBaseColor);
            writeValue("Kd", fallback.data(), 3);
        }
        writeTexture(material, ExportEmissive, "map_Ke");
        if (const Material::Value* e = material.findValue(Emissive)) writeValue("Ke", e->data(), 3);
        if (!sg) {
            writeTexture(material, ExportMetallic, "map_Pm");
            writeTexture(material, ExportRoughness, "map_Pr");
            if (const Material::Value* v = material.findValue(Metallic)) writeValue("Pm", v->data(), 1);
            if (const Material::Value* v = material.findValue(Roughness)) writeValue("Pr", v->data(), 1);
        } else {
            writeTexture(material, ExportSpecular, "map_Ks");
            writeTexture(material, ExportGlossiness, "map_gloss");
            if (const Material::Value* v = material.findValue(Specular)) writeValue("Ks", v->data(), 3);
            if (const Material::Value* v = material.findValue(Glossiness)) writeValue("gloss", v->data(), 1);
        }
        writeTexture(material, ExportOcclusion, "occlusion");
        writeTexture(material, ExportDisplacement, "disp");
        for (const auto& [entryName, instance] : material.namedTextures) writeNamed(entryName, instance);
    }

    bool transformSeen() const { return transformSeen_; }

private:
    void writeValue(const char* keyword, const double* numbers, int count) {
        out_ << keyword;
        for (int i = 0; i < count; ++i) out_ << " " << numbers[i];
        out_ << "\n";
    }

    // Writes the image file on the texture's first use, then the keyword line that refers to it.
    // False means that no line was added, which writeMaterial uses to choose the fallback colour.
    bool writeTexture(const Material& material, std::int32_t kind, const char* keyword) {
        const Material::InstancePtr instance = material.getExportTextureInstance(kind);
        if (!instance || !instance->texture) return false;
        // Noted before the lookup below, so a transform also counts when the texture's file was
        // already written for another use.
        if (instance->hasTransform()) transformSeen_ = true;
        const auto& texture = instance->texture;
        // The map lasts for the whole MTL file: a texture shared by keywords or materials is
        // written once and keeps the file name of its first use, with the prefix of that material.
        if (auto written = written_.find(texture.get()); written != written_.end()) {
            out_ << keyword << " " << written->second << "\n";
            return true;
        }
        const std::string fileName = Material::getTextureFileName(prefix_, texture, kind);
        const std::int32_t resolution = getMaxExportResolution(kind);
        // A limit below 1 leaves textures of this kind out. The test has to precede the cast,
        // which would turn a negative limit into a huge unsigned one.
        if (resolution < 1) return false;
        const auto fitted = ImageOps::limitTextureSide(texture, std::uint64_t(resolution));
        if (!fitted || !fitted->image) return false;
        bool ok;
        const bool channelKind = kind == ExportMetallic || kind == ExportRoughness || kind == ExportOcclusion;
        if (channelKind && fitted->image->numChannels() > 1) {
            ok = TextureIO::writeImageFileIn(directory_, fileName, fitted->image->image(), kind, nullptr, false);
        } else {
            ok = TextureIO::exportTextureImage(directory_, fileName, fitted->image, kind, nullptr, false, true);
        }
        if (!ok) return false;
        out_ << keyword << " " << fileName << "\n";
        // Recorded only after a successful write, so a later use does not refer to a file that
        // could not be written, but tries again.
        written_[texture.get()] = fileName;
        return true;
    }

    // The entry's name serves twice: as the keyword, where control characters would break the
    // line, and in the file name, where path separators have to go as well.
    void writeNamed(const std::string& entryName, const Material::InstancePtr& instance) {
        if (!instance || !instance->texture) return;
        const std::string keyword = sanitizeMtlName(entryName);
        const auto& texture = instance->texture;
        if (auto written = written_.find(texture.get()); written != written_.end()) {
            out_ << keyword << " " << written->second << "\n";
            return;
        }
        const std::string fileName =
            Material::getTextureFileName(prefix_, texture, ExportGeneric, sanitizeFileStem(entryName));
        const std::int32_t resolution = getMaxExportResolution(ExportGeneric);
        const auto fitted = ImageOps::limitTextureSide(texture, std::uint64_t(std::max(resolution, 0)));
        if (!fitted || !fitted->image) return;
        if (!TextureIO::exportTextureImage(directory_, fileName, fitted->image, ExportGeneric, nullptr, false, true)) {
            return;
        }
        out_ << keyword << " " << fileName << "\n";
        written_[texture.get()] = fileName;
    }

    std::ostream& out_;
    // Held by reference, as the stream is, so both must outlive the writer.
    const std::string& directory_;
    std::string prefix_;
    std::map<const Texture*, std::string> written_;
    bool transformSeen_ = false;
};

struct Offsets {
    std::uint64_t positions = 0, normals = 0, uvs = 0;
};

class ObjMeshWriter {
public:
    ObjMeshWriter(std::ostream& out, Asset& asset, const std::vector<std::string>& names)
        : out_(out), asset_(asset), names_(names) {}

    // Passes the accumulated world matrix down the tree. OBJ has no node transforms, so a mesh
    // shown by several nodes is written once for each, with the matrix applied to its vertices.
    void writeNode(const Node& node, const Eigen::Matrix4d& parent) {
        const Eigen::Matrix4d world = parent * node.getLocalTransform();
        if (node.meshIndex >= 0 && std::size_t(node.meshIndex) < asset_.meshes.size()) {
            writeMesh(*asset_.meshes[std::size_t(node.meshIndex)], node, world);
        }
        for (const Node& child : node.children) writeNode(child, world);
    }

private:
    void writeMesh(const Mesh& mesh, const Node& node, const Eigen::Matrix4d& world) {
        out_ << "o " << (node.name.empty() ? "mesh_" + std::to_string(node.meshIndex) : sanitizeMtlName(node.name))
             << "\n";
        const std::int32_t preferred = getIntSetting(IntSettingId::ExportPreferredUVChannel)->value;
        // A negative preference, or one beyond the mesh's UV sets, falls back to set 0.
        const std::size_t uvSet =
            preferred >= 0 && std::size_t(preferred) < mesh.numUVSets() ? std::size_t(preferred) : 0;
        const tsn::DoubleVector* uvs = mesh.getUVSet(uvSet);
        const tsn::UIntVector* uvIndices = mesh.getUVIndices(uvSet);

        out_ << std::fixed;
        // Positions get 18 digits after the point; the precision of 5 set further down applies to
        // normals and UVs. Both count decimals because of std::fixed.
        out_.precision(18);
        const tsn::DoubleVector& positions = *mesh.positions;
        const bool colors = !mesh.colors.empty();
        for (std::size_t j = 0; j < mesh.vertexCount(); ++j) {
            const Eigen::Vector4d p = world * Eigen::Vector4d(positions[3 * j], positions[3 * j + 1],
                                                              positions[3 * j + 2], 1.0);
            out_ << "v " << finiteOr0(p[0]) << " " << finiteOr0(p[1]) << " " << finiteOr0(p[2]);
            if (colors) {
                for (std::size_t c = 0; c < 3; ++c) {
                    // Colours are stored four to a vertex and the fourth is not written: the green
                    // of vertex 2 is value 4 * 2 + 1 = 9. Values beyond a short array count as 0,
                    // so that each line of the mesh has the same fields.
                    const std::size_t at = 4 * j + c;
                    const double v = at < mesh.colors.size() ? finiteOr0(mesh.colors[at]) : 0.0;
                    out_ << " " << std::clamp(v, 0.0, 1.0);
                }
            }
            out_ << "\n";
        }
        out_.precision(5);
        // The inverse transpose keeps normals perpendicular to the surface under uneven scaling.
        // With a translation in the matrix the product also gets a meaningless fourth component,
        // which is why only the first three are measured and written.
        const Eigen::Matrix4d normalMatrix = world.inverse().transpose();
        for (std::size_t n = 0; n + 2 < mesh.normals.size(); n += 3) {
            Eigen::Vector4d v = normalMatrix * Eigen::Vector4d(mesh.normals[n], mesh.normals[n + 1], mesh.normals[n + 2], 0.0);
            for (int c = 0; c < 3; ++c) v[c] = finiteOr0(v[c]);
            const double s = v.head<3>().squaredNorm();
            if (s < 1e-06) {
                v[0] = 1.0;
            } else if (s > 1.000001 || s < 0.999999) {
                v.head<3>() /= std::sqrt(s);
            }
            out_ << "vn " << v[0] << " " << v[1] << " " << v[2] << "\n";
        }
        std::size_t uvLines = 0;
        if (uvs) {
            for (std::size_t t = 0; t + 1 < uvs->size(); t += 2, ++uvLines) {
                out_ << "vt " << finiteOr0((*uvs)[t]) << " " << finiteOr0((*uvs)[t + 1]) << "\n";
            }
        }
        // UVs without indices still give vt lines, but the faces then do not refer to them. The
        // lines are counted all the same, since they shift the numbers of later meshes.
        const bool withUVIndices = uvIndices && !uvIndices->empty();
        writeFaces(mesh, withUVIndices ? uvIndices : nullptr);
        // Advanced only after the faces, which need the counts from before this mesh. After a
        // first mesh with 4 vertices, index 0 of the second is written as 0 + 4 + 1 = 5.
        offsets_.positions += mesh.vertexCount();
        offsets_.normals += mesh.normals.size() / 3;
        offsets_.uvs += uvLines;
    }

    void writeFaces(const Mesh& mesh, const tsn::UIntVector* uvIndices) {
        const bool normals = !mesh.normalIndices.empty();
        const std::size_t triangles = mesh.triangleCount();
        // Face materials count only when there is one per triangle. This path writes plain
        // triangles and does not pair them into quads.
        if (mesh.faceMaterials.size() == triangles && triangles > 0) {
            std::vector<std::size_t> order(triangles);
            std::iota(order.begin(), order.end(), 0);
            // Sorting gives each material id a single usemtl group, and the stable sort keeps the
            // triangle order inside it: materials 1, 0, 1 give the order 1, 0, 2.
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return mesh.faceMaterials[a] < mesh.faceMaterials[b]; });
            // Larger than any 32-bit id, so the first triangle starts a usemtl group.
            std::uint64_t current = ~std::uint64_t(0);
            for (std::size_t t : order) {
                if (mesh.faceMaterials[t] != current) {
                    current = mesh.faceMaterials[t];
                    out_ << "usemtl " << materialName(std::int32_t(current)) << "\n";
                }
                writeTriangle(mesh, t, normals, uvIndices);
            }
            return;
        }
        out_ << "usemtl " << materialName(mesh.materialIndex < 0 ? 0 : mesh.materialIndex) << "\n";
        tsn::UIntVector singles, pairs;
        if (mesh.nonTriangular == 1 && !mesh.polygonIds.empty()) {
            tsn::Status status;
            tsn::pairQuadTriangles(status, mesh.indices, *mesh.positions, mesh.polygonIds, singles, pairs);
        }
        // Covers both a mesh that was not paired and a pairing that gave nothing: the triangles
        // are written in their own order.
        if (singles.empty() && pairs.empty()) {
            for (std::size_t t = 0; t < triangles; ++t) writeTriangle(mesh, t, normals, uvIndices);
            return;
        }
        for (std::uint32_t t : singles) writeTriangle(mesh, t, normals, uvIndices);
        // Two neighbouring entries of pairs are the triangle numbers of one quad.
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
            const std::size_t a = pairs[i], b = pairs[i + 1];
            std::uint32_t p[4], n[4], u[4];
            bool ok = mergeTrianglesToQuad(&mesh.indices[3 * a], &mesh.indices[3 * b], p);
            // Normals and UVs have their own indices, so each list must join as well. A UV seam
            // along the shared edge, for instance, has no two common UV indices, and the pair is
            // then written as two triangles.
            if (ok && normals) ok = mergeTrianglesToQuad(&mesh.normalIndices[3 * a], &mesh.normalIndices[3 * b], n);
            if (ok && uvIndices) ok = mergeTrianglesToQuad(&(*uvIndices)[3 * a], &(*uvIndices)[3 * b], u);
            if (!ok) {
                writeTriangle(mesh, a, normals, uvIndices);
                writeTriangle(mesh, b, normals, uvIndices);
                continue;
            }
            out_ << "f";
            for (int c = 0; c < 4; ++c) writeCorner(p[c], n[c], u[c], normals, uvIndices != nullptr);
            out_ << "\n";
        }
    }

    void writeTriangle(const Mesh& mesh, std::size_t t, bool normals, const tsn::UIntVector* uvIndices) {
        out_ << "f";
        for (std::size_t c = 3 * t; c < 3 * t + 3; ++c) {
            // A missing normal or UV index becomes 0 rather than being left out, so the corners of
            // a face keep the same form.
            const std::uint32_t n = normals && c < mesh.normalIndices.size() ? mesh.normalIndices[c] : 0;
            const std::uint32_t u = uvIndices && c < uvIndices->size() ? (*uvIndices)[c] : 0;
            writeCorner(mesh.indices[c], n, u, normals, uvIndices != nullptr);
        }
        out_ << "\n";
    }

    // Gives p, p/u, p//n or p/u/n. The double slash marks the missing UV, without which a reader
    // would take the normal for one. OBJ counts from 1, hence the + 1, and the 64-bit offsets keep
    // the sum from wrapping at 32 bits.
    void writeCorner(std::uint32_t p, std::uint32_t n, std::uint32_t u, bool normals, bool uvs) {
        out_ << " " << (p + offsets_.positions + 1);
        if (normals || uvs) {
            out_ << "/";
            if (uvs) out_ << (u + offsets_.uvs + 1);
            if (normals) out_ << "/" << (n + offsets_.normals + 1);
        }
    }

    const std::string& materialName(std::int32_t index) {
        // Static because the function returns a reference. An index outside the list gets the
        // first name, and this one stands in when the list is empty.
        static const std::string none = "material_0";
        if (index >= 0 && std::size_t(index) < names_.size()) return names_[std::size_t(index)];
        return names_.empty() ? none : names_.front();
    }

    std::ostream& out_;
    Asset& asset_;
    const std::vector<std::string>& names_;
    Offsets offsets_;
};

std::string replaceExtension(const std::string& path, const std::string& extension) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory, so "out.v2/mesh" becomes
    // "out.v2/mesh.mtl" and not "out.mtl".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + extension;
    return path.substr(0, dot) + extension;
}

} // namespace

std::string sanitizeMtlName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        // The cast matters where char is signed: bytes of UTF-8 letters from 0x80 up would be
        // negative there and be replaced as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    }
    return out;
}

std::string sanitizeFileStem(const std::string& stem) {
    std::string out = sanitizeMtlName(stem);
    for (char& c : out) {
        if (c == '/' || c == '\\' || c == ':') c = '_';
    }
    // These two would name a directory; they become "_" and "__".
    if (out == "." || out == "..") out = std::string(out.size(), '_');
    return out;
}

// Gives one name per material at the material's own index, which the callers rely on when they
// look names up.
std::vector<std::string> makeUniqueMaterialNames(const Asset& asset) {
    std::vector<std::string> names;
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < asset.materials.size(); ++i) {
        const std::string& name = asset.materials[i]->name;
        if (name.empty()) {
            names.push_back("material_" + std::to_string(i));
            continue;
        }
        std::size_t& count = seen[name];
        // The number is the count of earlier materials with the same name: three called "wood"
        // give "wood", "wood1" and "wood2".
        names.push_back(count == 0 ? name : name + std::to_string(count));
        ++count;
    }
    return names;
}

bool mergeTrianglesToQuad(const std::uint32_t a[3], const std::uint32_t b[3], std::uint32_t quad[4]) {
    // Positions of the two shared corners in each triangle. The search stops at the second match,
    // and fewer than two means that the triangles have no common edge.
    int matchA[2], matchB[2], found = 0;
    for (int i = 0; i < 3 && found < 2; ++i) {
        for (int j = 0; j < 3 && found < 2; ++j) {
            if (a[i] == b[j]) {
                matchA[found] = i;
                matchB[found] = j;
                ++found;
            }
        }
    }
    if (found < 2) return false;
    // A corner matched twice (a degenerate triangle) makes no quad.
    if (matchA[0] == matchA[1] || matchB[0] == matchB[1]) return false;
    // Corner positions add up to 0 + 1 + 2 = 3, so subtracting the two shared ones leaves the
    // third: shared corners 0 and 2 leave 1.
    const int uA = 3 - matchA[0] - matchA[1], uB = 3 - matchB[0] - matchB[1];
    quad[0] = a[matchA[1]];
    quad[1] = b[uB];
    quad[2] = a[matchA[0]];
    quad[3] = a[uA];
    return true;
}

bool exportOBJ(Asset& asset, const std::string& path, const std::string& directory) {
    const std::string mtlPath = replaceExtension(path, ".mtl");
    const std::size_t slash = mtlPath.find_last_of('/');
    const std::string mtlName = slash == std::string::npos ? mtlPath : mtlPath.substr(slash + 1);
    // Changes the asset itself, and the change is not undone after the export.
    if (getBoolSetting(BoolSettingId::ExportOptimizeFaceOrder)->value) asset.optimizeVertexCache();
    // Names from input files may hold line breaks; they must not break the
    // MTL and OBJ structure, after "newmtl" or after "usemtl".
    std::vector<std::string> names = makeUniqueMaterialNames(asset);
    for (std::string& name : names) name = sanitizeMtlName(name);

    std::ofstream mtl(mtlPath, std::ios::binary | std::ios::trunc);
    if (!mtl) {
        logError(1) << "Cannot open file \"" << mtlPath << "\" for writing." << std::endl;
        return false;
    }
    // The classic locale keeps the decimal point a point and leaves out digit grouping, whatever
    // the global locale is.
    mtl.imbue(std::locale::classic());
    MtlWriter materials(mtl, directory);
    for (std::size_t i = 0; i < asset.materials.size(); ++i) materials.writeMaterial(*asset.materials[i], i, names[i]);
    if (materials.transformSeen()) {
        logWarning(2) << "The input asset contains texture transformations. These will be ignored and may result in "
                         "incorrect UV mapping.\n";
    }
    mtl.close();

    std::ofstream obj(path, std::ios::binary | std::ios::trunc);
    if (!obj) {
        logError(1) << "Cannot open file \"" << path << "\" for writing." << std::endl;
        return false;
    }
    obj.imbue(std::locale::classic());
    warnIfMegabyteCompacted(asset);
    // mtllib gets the bare file name, as the MTL file lies in the same directory as the OBJ file.
    obj << "# " << getGeneratorLabel() << "\n" << "mtllib " << mtlName << "\n";
    const double factor = getDoubleSetting(DoubleSettingId::ExportScaling)->value;
    const bool scaled = !(factor == 1.0);
    // Scales the caller's asset in place and applies the inverse factor after writing. A return
    // added between the two calls would leave the asset scaled.
    if (scaled) asset.scale(factor);
    ObjMeshWriter meshes(obj, asset, names);
    meshes.writeNode(asset.root, Eigen::Matrix4d::Identity());
    if (scaled) asset.scale(1.0 / factor);
    // Buffered data is pushed out before the stream is tested, so a write that fails only at this
    // point, as on a full disk, still gives false.
    obj.flush();
    return bool(obj);
}

} // namespace tsnx
