/*
 * Writes an asset as one PLY file and puts its base colour image beside it. The work runs on a
 * deep copy that is scaled, flattened and optionally reordered, so the caller's asset keeps its
 * state. The first mesh of that copy is then converted to the narrower types of the file and split
 * into columns. The PLY element descriptions hold plain pointers into these vectors, which
 * therefore have to stay alive and unresized until ply::writePly returns. The texture is handled
 * before that call, because its file name goes into a header comment.
 */
#include "asset/AssetWarnings.h"
#include "material/ExportTextures.h"
#include "ply/PlyFormat.h"
#include "settings/GeneratorLabel.h"
#include "settings/Logging.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"
#include "texture/TextureWriting.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace tsnx {
namespace {

// Colours are clamped to 0...1 before the scaling, so that 1.2 does not
// wrap around to a dark value.
std::uint8_t colorByte(double v) {
    // The negated test also catches NaN, for which the cast below would be undefined.
    if (!(v > 0.0)) return 0;
    // The cast truncates: 0.5 * 255 is 127.5 and gives 127.
    return static_cast<std::uint8_t>(std::min(v, 1.0) * 255.0);
}

// The base colour texture of the first used material that has one, written
// beside the file: its "TextureFile" comment, or "" when none.
std::string textureComment(Asset& copy, const std::string& directory) {
    std::vector<std::int32_t> used;
    copy.collectUsedMaterialIndices(used);
    for (std::int32_t index : used) {
        const Material::InstancePtr instance = copy.getMaterial(index).getTextureInstance(BaseColor);
        if (!instance || !instance->texture) continue;
        // The prefix index is 0 whichever material supplied the texture, since at most one texture
        // is written per file.
        const std::string fileName =
            Material::getTextureFileName(Material::makeIndexPrefix(0), instance->texture, ExportBaseColor);
        const std::int32_t resolution = getMaxExportResolution(ExportBaseColor);
        // With a limit of zero or less, no image is written and no transform warning is logged.
        if (resolution > 0) {
            if (const auto fitted = ImageOps::limitTextureSide(instance->texture, std::uint64_t(resolution));
                fitted && fitted->image) {
                TextureIO::writeImageFileIn(directory, fileName, fitted->image->image(), ExportBaseColor, nullptr,
                                            false);
            }
            if (instance->hasTransform()) {
                logWarning(2) << "The input asset contains texture transformations. These will be ignored and may "
                                 "result in incorrect UV mapping.\n";
            }
        }
        return "TextureFile " + fileName;
    }
    return {};
}

} // namespace

bool exportPLY(const Asset& input, const std::string& path, const std::string& directory, bool binary) {
    Asset copy;
    copy.deepCopy(input);
    const double scaling = getDoubleSetting(DoubleSettingId::ExportScaling)->value;
    if (!(scaling == 1.0)) copy.scale(scaling);
    copy.flatten(FlattenFullKeepAlpha, FlattenOptions{});
    // Tested before the output is opened, so an asset without meshes does not create or truncate a
    // file.
    if (copy.meshes.empty()) {
        logError(1) << "Writing PLY file failed, missing mesh data." << std::endl;
        return false;
    }
    if (getBoolSetting(BoolSettingId::ExportOptimizeFaceOrder)->value) copy.optimizeVertexCache();
    warnIfMegabyteCompacted(input);

    // Only this mesh reaches the file, so everything to be exported has to be in it after
    // flattening.
    const Mesh& mesh = *copy.meshes.front();
    const std::vector<double>& positionValues = mesh.positions->vec();
    const std::vector<float> positions(positionValues.begin(), positionValues.end());
    std::vector<std::uint8_t> colors(mesh.colors.size());
    std::transform(mesh.colors.begin(), mesh.colors.end(), colors.begin(), colorByte);
    const std::vector<std::int32_t> indices(mesh.indices.begin(), mesh.indices.end());
    std::vector<float> uvs;
    const tsn::DoubleVector* uvSet = mesh.getUVSet(0);
    const tsn::UIntVector* uvIndices = mesh.getUVIndices(0);
    // UVs are stored per face corner, which needs exactly one UV index per mesh index. Otherwise
    // the file gets no texture coordinates at all.
    if (uvSet && uvIndices && !uvSet->empty() && uvIndices->size() == mesh.indices.size()) {
        uvs.reserve(2 * uvIndices->size());
        for (std::uint32_t j : *uvIndices) {
            // An index past the end of the set yields 0, 0. With two values in the set, index 1
            // needs element 3 and is replaced. Widening to size_t keeps the doubling from wrapping
            // at 32 bits.
            const bool inside = 2 * std::size_t(j) + 1 < uvSet->size();
            uvs.push_back(inside ? float((*uvSet)[2 * std::size_t(j)]) : 0.0f);
            uvs.push_back(inside ? float((*uvSet)[2 * std::size_t(j) + 1]) : 0.0f);
        }
    }

    std::ofstream out(path, binary ? std::ios::binary | std::ios::trunc : std::ios::trunc);
    if (!out) {
        logError(1) << "Cannot open file \"" << path << "\" for writing." << std::endl;
        return false;
    }
    using ply::Type;
    ply::OutputElement vertex{"vertex", positions.size() / 3, {}};
    for (int c = 0; c < 3; ++c) {
        static const char* names[] = {"x", "y", "z"};
        // The data pointer stays null until the position columns are filled below.
        vertex.properties.push_back({names[c], Type::Float32, Type::Invalid, 0, nullptr});
    }
    // Values are interleaved per vertex, so each property reads its own column.
    std::vector<std::vector<float>> positionColumns(3, std::vector<float>(vertex.count));
    for (std::size_t v = 0; v < vertex.count; ++v) {
        for (int c = 0; c < 3; ++c) positionColumns[std::size_t(c)][v] = positions[3 * v + std::size_t(c)];
    }
    for (int c = 0; c < 3; ++c) vertex.properties[std::size_t(c)].values = positionColumns[std::size_t(c)].data();
    std::vector<std::vector<std::uint8_t>> colorColumns;
    // Colours need four values per vertex; with any other number of whole groups the colour
    // properties are left out.
    if (!colors.empty() && colors.size() / 4 == vertex.count) {
        colorColumns.assign(4, std::vector<std::uint8_t>(vertex.count));
        for (std::size_t v = 0; v < vertex.count; ++v) {
            for (int c = 0; c < 4; ++c) colorColumns[std::size_t(c)][v] = colors[4 * v + std::size_t(c)];
        }
        static const char* names[] = {"red", "green", "blue", "alpha"};
        for (int c = 0; c < 4; ++c) {
            vertex.properties.push_back({names[c], Type::UInt8, Type::Invalid, 0, colorColumns[std::size_t(c)].data()});
        }
    }
    ply::OutputElement face{"face", indices.size() / 3, {}};
    // Face f reads the three indices from 3 * f on.
    face.properties.push_back({"vertex_indices", Type::Int32, Type::UInt8, 3, indices.data()});
    // Three corners with two coordinates each make a list of 6.
    if (!uvs.empty()) face.properties.push_back({"texcoord", Type::Float32, Type::UInt8, 6, uvs.data()});

    std::vector<std::string> comments = {getGeneratorLabel()};
    if (std::string texture = textureComment(copy, directory); !texture.empty()) comments.push_back(texture);
    ply::writePly(out, binary, comments, {vertex, face});
    out.flush();
    return true;
}

} // namespace tsnx
