/*
 * Turns a PLY stream into an asset with a single mesh. importPLY parses the header, registers a
 * request for each property it can use, reads the body once, and only then converts the filled
 * blocks into the mesh's double and index arrays. Positions are required; a missing optional
 * property shows as a null block and is skipped. Exceptions from parsing and reading end in a
 * logged error and a false result.
 */
#include "obj/ModelTextures.h"
#include "obj/SingleMeshAsset.h"
#include "ply/PlyFormat.h"
#include "settings/Logging.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>

namespace tsnx {
namespace {

// T must be the C++ type of block.type, since sizeof(T) is the step through the bytes;
// copyPlyValues makes that match.
template <typename T>
void convert(const ply::DataBlock& block, tsn::DoubleVector& values, double scale) {
    values.resize(block.count);
    const std::uint8_t* p = block.bytes.data();
    for (std::size_t i = 0; i < block.count; ++i) {
        T v;
        std::memcpy(&v, p + i * sizeof(T), sizeof(T));
        values[i] = scale == 1.0 ? double(v) : double(v) * scale;
    }
}

template <typename T>
void convertIndices(const ply::DataBlock& block, tsn::UIntVector& indices) {
    indices.resize(block.count);
    const std::uint8_t* p = block.bytes.data();
    for (std::size_t i = 0; i < block.count; ++i) {
        T v;
        std::memcpy(&v, p + i * sizeof(T), sizeof(T));
        if constexpr (std::is_floating_point_v<T>) {
            // Converting a real outside the 64-bit range is undefined, so such values become 0,
            // and so does NaN, which fails both comparisons. 2.9 becomes 2.
            const bool inRange = v >= -9.2233720368547758e18 && v < 9.2233720368547758e18;
            indices[i] = inRange ? std::uint32_t(std::int64_t(v)) : 0u;
        } else {
            // Going through the signed 64-bit type extends the sign: -1 becomes 4294967295.
            indices[i] = std::uint32_t(std::int64_t(v));
        }
    }
}

// A missing element or property, or mixed types such as a float x beside a double y, gives null. A
// failed request leaves nothing behind in the reader, so the next can follow.
std::shared_ptr<ply::DataBlock> tryRequest(ply::PlyReader& file, const char* element,
                                           const std::vector<std::string>& properties, std::uint32_t hint) {
    try {
        return file.request(element, properties, hint);
    } catch (const std::exception&) {
        return {};
    }
}

// The slash is kept, so "a/b.ply" gives "a/"; a bare file name gives an empty string.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

void copyPlyValues(const ply::DataBlock& block, tsn::DoubleVector& values, bool normalise) {
    using ply::Type;
    // Signed types are divided by their positive maximum, so the lowest Int8, -128, ends slightly
    // below -1. Reals are not scaled, and Invalid leaves values unchanged.
    switch (block.type) {
    case Type::Int8: convert<std::int8_t>(block, values, normalise ? 1.0 / 127 : 1.0); break;
    case Type::UInt8: convert<std::uint8_t>(block, values, normalise ? 1.0 / 255 : 1.0); break;
    case Type::Int16: convert<std::int16_t>(block, values, normalise ? 1.0 / 32767 : 1.0); break;
    case Type::UInt16: convert<std::uint16_t>(block, values, normalise ? 1.0 / 65535 : 1.0); break;
    case Type::Int32: convert<std::int32_t>(block, values, normalise ? 1.0 / 2147483647 : 1.0); break;
    case Type::UInt32: convert<std::uint32_t>(block, values, normalise ? 1.0 / 4294967295.0 : 1.0); break;
    case Type::Float32: convert<float>(block, values, 1.0); break;
    case Type::Float64: convert<double>(block, values, 1.0); break;
    case Type::Invalid: break;
    }
}

void copyPlyIndices(const ply::DataBlock& block, tsn::UIntVector& indices, bool) {
    using ply::Type;
    switch (block.type) {
    case Type::Int8: convertIndices<std::int8_t>(block, indices); break;
    case Type::UInt8: convertIndices<std::uint8_t>(block, indices); break;
    case Type::Int16: convertIndices<std::int16_t>(block, indices); break;
    case Type::UInt16: convertIndices<std::uint16_t>(block, indices); break;
    case Type::Int32: convertIndices<std::int32_t>(block, indices); break;
    case Type::UInt32: convertIndices<std::uint32_t>(block, indices); break;
    case Type::Float32: convertIndices<float>(block, indices); break;
    case Type::Float64: convertIndices<double>(block, indices); break;
    case Type::Invalid: break;
    }
}

void expandColorsToRGBA(tsn::DoubleVector& values) {
    const std::size_t n = values.size() / 3;
    values.resize(4 * n);
    // Works in place from the last vertex down, because each target lies at or behind its source.
    // Going upwards, the alpha of vertex 0 at index 3 would overwrite the red of vertex 1.
    for (std::size_t v = n; v-- > 0;) {
        values[4 * v + 3] = 1.0;
        for (std::size_t c = 3; c-- > 0;) values[4 * v + c] = values[3 * v + c];
    }
}

std::shared_ptr<Texture> findPlyTexture(const ply::PlyReader& file, const std::string& directory) {
    for (const std::string& comment : file.comments) {
        if (comment.compare(0, 11, "TextureFile") != 0) continue;
        // Skips the blanks after the keyword; blanks inside the file name are kept. A texture that
        // doesn't load lets the search go on with the next comment.
        const std::size_t start = comment.find_first_not_of(" \t", 11);
        // A comment naming no file is skipped.
        if (start == std::string::npos) continue;
        ImportContext context(directory);
        if (auto texture = loadModelTexture(comment.substr(start), context, false)) return texture;
    }
    return {};
}

bool importPLY(std::istream& in, const std::string& path, Asset& asset) {
    try {
        ply::PlyReader file;
        // The result needs no test here: without a PLY header there are no elements, so the
        // request for positions fails and the import returns false.
        file.parseHeader(in);
        auto positions = tryRequest(file, "vertex", {"x", "y", "z"}, 0);
        if (!positions) return false;
        auto normals = tryRequest(file, "vertex", {"nx", "ny", "nz"}, 0);
        // The hint 6 means two values per corner, so u and v stay together when a face is fanned.
        auto texcoords = tryRequest(file, "face", {"texcoord"}, 6);
        auto rgba = tryRequest(file, "vertex", {"red", "green", "blue", "alpha"}, 0);
        // Also reached when alpha exists but differs in type from the colours.
        auto rgb = rgba ? nullptr : tryRequest(file, "vertex", {"red", "green", "blue"}, 0);
        auto quality = tryRequest(file, "vertex", {"quality"}, 0);
        auto faces = tryRequest(file, "face", {"vertex_indices"}, 3);
        if (!faces) faces = tryRequest(file, "face", {"vertex_index"}, 3);
        // Reads before the asset is touched, so a body that fails to read leaves it unchanged.
        file.read(in);

        const std::shared_ptr<Mesh> mesh = startSingleMeshAsset(asset, path);

        copyPlyValues(*positions, *mesh->positions, false);
        if (faces) copyPlyIndices(*faces, mesh->indices, false);
        if (normals) {
            copyPlyValues(*normals, mesh->normals, true);
            // Normals belong to vertices, so they share the position indices, which must be filled
            // by now.
            mesh->normalIndices = mesh->indices;
        }
        if (rgba) {
            copyPlyValues(*rgba, mesh->colors, true);
        } else if (rgb) {
            copyPlyValues(*rgb, mesh->colors, true);
            expandColorsToRGBA(mesh->colors);
        }
        if (texcoords) {
            const std::size_t set = mesh->addUVSet();
            copyPlyValues(*texcoords, mesh->uvSets[set], false);
            tsn::UIntVector& uvIndices = mesh->uvIndexSets[set];
            uvIndices.resize(mesh->uvSets[set].size() / 2);
            // Coordinates are stored per triangle corner, unshared, so the indices simply count
            // up: two triangles give 12 values and the indices 0 to 5.
            for (std::size_t i = 0; i < uvIndices.size(); ++i) uvIndices[i] = std::uint32_t(i);
        }
        if (quality) copyPlyValues(*quality, mesh->quality, false);
        if (file.droppedLists > 0) logWarning(2) << "PLY faces with fewer than three corners were ignored." << std::endl;
        if (auto texture = findPlyTexture(file, directoryOf(path))) {
            // Relies on startSingleMeshAsset having left at least one material in the asset.
            asset.materials.back()->setTexture(BaseColor, texture, 0, TextureTransform());
        }
        return true;
    } catch (const std::exception& error) {
        logError(1) << "PLY loader exception: " << error.what() << std::endl;
        // A partly read file is not a read file.
        return false;
    }
}

bool importPLY(const std::string& path, Asset& asset) {
    // Binary mode keeps line-end translation from altering the bytes of a binary body.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logError(1) << "Cannot read file \"" << path << "\"." << std::endl;
        return false;
    }
    return importPLY(in, path, asset);
}

} // namespace tsnx
