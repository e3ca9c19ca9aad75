// The binaryGeometry element and its three files: one record per triangle
// corner, 32-bit little-endian floats.
#include "asset/BoundingBox.h"
#include "settings/FileHelpers.h"
#include "settings/Logging.h"
#include "x3d/X3dFormat.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace tsnx {
namespace {

// Closes the file if building the bytes throws. The normal path releases the pointer and closes by
// hand, because a deleter cannot report a failed close.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Writes values[index * width ...] for every corner; false when the file
// cannot be created or written in full.
bool writeCorners(const std::string& path, const tsn::DoubleVector& values, std::size_t width,
                  const tsn::UIntVector& corners, std::size_t cornerCount) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        logError(1) << "Cannot write mesh data to file \"" << path << "\"." << std::endl;
        return false;
    }
    // The whole file is built in memory and written in one call: 6 corners of width 3 take 6 * 3 *
    // 4 = 72 bytes.
    std::vector<unsigned char> bytes(cornerCount * width * 4);
    unsigned char* out = bytes.data();
    for (std::size_t c = 0; c < cornerCount; ++c) {
        // The index is widened before the multiplication, so the product is formed in size_t.
        // Corner index 2 with width 3 starts at value 6.
        const std::size_t at = std::size_t(corners[c]) * width;
        for (std::size_t k = 0; k < width; ++k, out += 4) {
            // A value past the end is written as 0 instead of being read out of bounds.
            const double v = at + k < values.size() ? values[at + k] : 0.0;
            const float narrowed = static_cast<float>(v);
            std::uint32_t bits;
            // Shifting the copied bits puts the lowest byte first whatever the host's byte order:
            // 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
            std::memcpy(&bits, &narrowed, sizeof bits);
            for (int b = 0; b < 4; ++b) out[b] = static_cast<unsigned char>(bits >> (8 * b));
        }
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // release() gives up ownership first, otherwise the deleter would close the file a second
    // time. The close result counts because buffered bytes may fail only when they are flushed.
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        logError(1) << "Cannot write mesh data to file \"" << path << "\"." << std::endl;
        return false;
    }
    return true;
}

// Every corner index of the list names a value.
bool cornersInRange(const tsn::UIntVector& corners, std::size_t cornerCount, std::size_t valueCount) {
    // The list must hold at least cornerCount entries, since its own length is not checked here.
    for (std::size_t c = 0; c < cornerCount; ++c)
        if (corners[c] >= valueCount) return false;
    return true;
}

} // namespace

bool writeX3DBinaryGeometry(std::ostream& document, const std::string& binaryFolder, Asset& asset) {
    if (asset.meshes.empty() || !asset.meshes.front()) {
        logError(1) << "Writing X3D file failed, missing mesh data." << std::endl;
        return false;
    }
    Mesh& mesh = *asset.meshes.front();
    // Rounds down to whole triangles: 7 indices give 7 / 3 * 3 = 6 corners.
    const std::size_t corners = mesh.indices.size() / 3 * 3;
    // Has to come before the normal check below, which would refuse a mesh whose normalIndices are
    // still empty. It may change the mesh, so the asset is not const.
    mesh.ensureNormals();
    const tsn::DoubleVector& positions = *mesh.positions;
    const tsn::UIntVector* uvIndices = mesh.numUVSets() > 0 ? mesh.getUVIndices(0) : nullptr;
    const tsn::DoubleVector* uvs = mesh.numUVSets() > 0 ? mesh.getUVSet(0) : nullptr;
    // The normal and UV corners are read beside the position corners.
    if (!cornersInRange(mesh.indices, corners, positions.size() / 3)) {
        logError(1) << "Writing X3D file failed, corner indices point past the positions." << std::endl;
        return false;
    }
    // The length is compared first because cornersInRange reads that many entries.
    if (mesh.normalIndices.size() < corners || !cornersInRange(mesh.normalIndices, corners, mesh.normals.size() / 3)) {
        logError(1) << "Writing X3D file failed, normal indices do not match the triangle corners." << std::endl;
        return false;
    }
    if (uvs && (!uvIndices || uvIndices->size() < corners || !cornersInRange(*uvIndices, corners, uvs->size() / 2))) {
        logError(1) << "Writing X3D file failed, UV indices do not match the triangle corners." << std::endl;
        return false;
    }
    // Nothing is created or streamed before this point, so a mesh refused above leaves no folder
    // and no text.
    if (!tsnio::utils::ensureDirectory(binaryFolder)) return false;

    BoundingBox box;
    positionsBoundingBox(positions, box);
    // position is the centre of the box and size its extent: x from -1 to 3 gives 1 and 4. The
    // file attributes are fixed to "binGeo/", so binaryFolder has to be that folder beside the
    // document.
    document << "        <binaryGeometry solid='false' DEF='BG_0' vertexCount='" << corners << "' primType='\"TRIANGLES\"' "
             << "position='" << 0.5 * (box.min[0] + box.max[0]) << ' ' << 0.5 * (box.min[1] + box.max[1]) << ' '
             << 0.5 * (box.min[2] + box.max[2]) << "' "
             << "size='" << box.max[0] - box.min[0] << ' ' << box.max[1] - box.min[1] << ' ' << box.max[2] - box.min[2]
             << "' coord='binGeo/positions.bin' coordType='Float32' ";
    // A failure from here on leaves the element unfinished in the stream, so the caller must not
    // continue the document.
    if (!writeCorners(binaryFolder + "/positions.bin", positions, 3, mesh.indices, corners)) return false;
    document << "normal='binGeo/normals.bin' normalType='Float32' ";
    if (!writeCorners(binaryFolder + "/normals.bin", mesh.normals, 3, mesh.normalIndices, corners)) return false;
    if (uvs) {
        document << "texcoord='binGeo/texcoords.bin' texCoordType='Float32' ";
        if (!writeCorners(binaryFolder + "/texcoords.bin", *uvs, 2, *uvIndices, corners)) return false;
    }
    document << "></binaryGeometry>\n";
    return true;
}

} // namespace tsnx
