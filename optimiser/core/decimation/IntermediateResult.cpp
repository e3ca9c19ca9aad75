/*
 * Writes a mesh's nine arrays to a binary archive and reads them back. Both loaders open their
 * source and pass its stream buffer and byte size to loadFrom, which reads into local vectors, has
 * checkArrays judge them together and only then moves them into the caller's vectors. Saving runs
 * no such check, so arrays that do not fit together are first refused on loading. Failures caught
 * on either path come back as a Status with code 4.
 */
#include "decimation/IntermediateResult.h"

#include "base/CoreLog.h"

#include "archive/BoundedBinaryIArchive.h"
#include "archive/BoundedVectorLoad.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace tsn {
namespace {

template <class T>
void readArray(tsnx::BoundedBinaryIArchive& archive, std::vector<T>& values) {
    archive >> values;
}

// Ends that never decrease, fall on element boundaries and end at the array's
// length; empty is allowed, otherwise one end per mesh.
bool validOffsets(const std::vector<std::uint32_t>& ends, std::size_t meshes, std::size_t length, std::size_t element) {
    // Passes whatever the length is, so an array with values may come without offsets.
    if (ends.empty()) return true;
    if (ends.size() != meshes) return false;
    std::uint64_t previous = 0;
    for (std::uint32_t end : ends) {
        // With element 3 and length 12, the ends 6, 6, 12 pass (the second mesh is empty), while
        // 6, 7, 12 fail because 7 would cut a triple.
        if (end < previous || end % element != 0 || end > length) return false;
        previous = end;
    }
    // The last end must reach the length: 6, 9 over 12 values would leave three that belong to no
    // mesh.
    return previous == length;
}

// The reason the nine arrays do not form one mesh, or empty.
std::string checkArrays(const std::vector<std::uint32_t>& indices, const std::vector<double>& positions,
                        const std::vector<double>& uvs, const std::vector<double>& normals,
                        const std::vector<std::uint32_t>& faceMaterials,
                        const std::vector<std::uint32_t> (&offsets)[4]) {
    // The two divisibility checks come first because the later ones divide by 3 and rely on an
    // exact result.
    if (indices.size() % 3 != 0) return "the index count is not a multiple of 3.";
    if (positions.size() % 3 != 0) return "the position count is not a multiple of 3.";
    const std::size_t vertices = positions.size() / 3;
    // Nine position values make three vertices, so index 3 is refused; without positions any index
    // is.
    for (std::uint32_t i : indices)
        if (i >= vertices) return "indices refer past the positions.";
    if (!uvs.empty() && uvs.size() != 2 * vertices) return "the texture coordinates do not match the positions.";
    if (!normals.empty() && normals.size() != 3 * vertices) return "the normals do not match the positions.";
    if (!faceMaterials.empty() && faceMaterials.size() != indices.size() / 3)
        return "the face materials do not match the faces.";
    // The index offsets set the number of meshes. If they are empty it is 0, and the other three
    // offset arrays must then be empty too.
    const std::size_t meshes = offsets[0].size();
    if (!validOffsets(offsets[0], meshes, indices.size(), 3)) return "invalid mesh index offsets.";
    if (!validOffsets(offsets[1], meshes, positions.size(), 3)) return "invalid mesh vertex offsets.";
    if (!validOffsets(offsets[2], meshes, uvs.size(), 2)) return "invalid mesh UV offsets.";
    if (!validOffsets(offsets[3], meshes, normals.size(), 3)) return "invalid mesh normal offsets.";
    return {};
}

Status loadFrom(std::streambuf& source, std::uint64_t size, const IntermediateResult& result) {
    std::vector<std::uint32_t> indices, faceMaterials;
    std::vector<double> positions, uvs, normals;
    std::vector<std::uint32_t> offsets[4];
    try {
        // The bounded archive refuses a header shorter than 40 bytes and any
        // count beyond the rest of the file before it sizes anything.
        tsnx::CacheInputBuffer input(source, size);
        tsnx::BoundedBinaryIArchive archive(input);
        // The archive stores no array names, so this order has to match the one in
        // saveIntermediateResult.
        readArray(archive, indices);
        readArray(archive, positions);
        readArray(archive, uvs);
        readArray(archive, normals);
        readArray(archive, faceMaterials);
        for (auto& o : offsets) readArray(archive, o);
    } catch (const std::exception& error) {
        return Status(4, error.what());
    }
    const std::string problem = checkArrays(indices, positions, uvs, normals, faceMaterials, offsets);
    if (!problem.empty()) return Status(4, "Invalid intermediate result file: " + problem);
    // The result is const but its members are references, so these assignments replace the
    // caller's own vectors. Nothing from here on can fail halfway, as moving a vector does not
    // throw.
    result.indices = std::move(indices);
    result.positions = std::move(positions);
    result.uvs = std::move(uvs);
    result.normals = std::move(normals);
    result.faceMaterials = std::move(faceMaterials);
    result.meshIndexOffsets = std::move(offsets[0]);
    result.meshVertexOffsets = std::move(offsets[1]);
    result.meshUVOffsets = std::move(offsets[2]);
    result.meshNormalOffsets = std::move(offsets[3]);
    return Status();
}

} // namespace

Status saveIntermediateResult(const char* fileName, const IntermediateResult& result) {
    logInfo(4) << "Saving intermediate result to " << fileName << std::endl;
    try {
        std::ofstream out;
        // Set before open, so that a file that cannot be opened also throws and ends in the catch
        // below.
        out.exceptions(std::ios::failbit | std::ios::badbit);
        out.open(fileName, std::ios::binary | std::ios::trunc);
        {
            // The archive writes straight to the stream's buffer, and the inner scope ends it
            // before that buffer is flushed.
            boost::archive::binary_oarchive archive(*out.rdbuf());
            archive << result.indices << result.positions << result.uvs << result.normals << result.faceMaterials
                    << result.meshIndexOffsets << result.meshVertexOffsets << result.meshUVOffsets
                    << result.meshNormalOffsets;
        }
        // A full disk may show only when the buffered bytes are written out.
        out.flush();
        // Closed by hand because the stream's destructor would swallow a failure.
        out.close();
    } catch (const std::exception& error) {
        return Status(4, error.what());
    }
    return Status();
}

Status loadIntermediateResult(const char* fileName, const IntermediateResult& result) {
    logInfo(4) << "Loading intermediate result from " << fileName << std::endl;
    // Opened at the end so that tellg gives the file's size, which loadFrom needs as its limit;
    // the seek then returns to the start.
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in) return Status(4, std::string("Could not open intermediate result file \"") + fileName + "\".");
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size < 0 || !in) return Status(4, std::string("Could not read intermediate result file \"") + fileName + "\".");
    return loadFrom(*in.rdbuf(), std::uint64_t(size), result);
}

Status loadIntermediateResultFromMemory(const std::uint8_t* data, std::size_t size, const IntermediateResult& result) {
    tsnx::MemoryInputBuffer buffer(data, size);
    return loadFrom(buffer, size, result);
}

} // namespace tsn
