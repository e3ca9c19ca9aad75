/*
 * Reads a size threshold from text and deletes the connected pieces of each mesh that fall below
 * it. Pieces are found on a welded copy of the corners, while their boxes are measured on the
 * mesh's own positions; the two fit together because triangle t is the same triangle in both. The
 * result of parseSmallFeatureThreshold, a number and whether it is a fraction, is what
 * removeSmallFeatures takes.
 */
#include "operations/SmallFeatureRemoval.h"

#include "asset/Asset.h"
#include "geometry/TriangleComponents.h"
#include "geometry/VertexWelding.h"
#include "settings/Logging.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <fstream>

namespace tsnx {
namespace {

// The mesh's triangles with their corners numbered over coincident
// positions: most files split their vertices at hard edges and texture
// seams, and a piece of surface must not fall apart there into features of
// its own. The mesh itself keeps its vertices. Indices past the positions
// leave the mesh's own numbering in place.
void cornersOverPositions(const Mesh& mesh, tsn::UIntVector& indices, tsn::DoubleVector& positions) {
    // Copies, so that welding does not touch the mesh or a position array shared with another
    // mesh.
    indices = mesh.indices;
    positions = *mesh.positions;
    const std::size_t vertexCount = positions.size() / 3;
    for (const std::uint32_t v : indices)
        if (v >= vertexCount) return;
    tsn::weldVertices(positions, indices);
}

} // namespace

void FeatureBox::add(const double* point) {
    for (int k = 0; k < 3; ++k) {
        // The first point sets both ends, as the initial zeros would otherwise stretch the box to
        // the origin: a first point of (5, 5, 5) must give a minimum of 5.
        if (!started || point[k] < min[k]) min[k] = point[k];
        if (!started || point[k] > max[k]) max[k] = point[k];
    }
    started = true;
}

double FeatureBox::largestSide() const {
    return std::max({max[0] - min[0], max[1] - min[1], max[2] - min[2]});
}

// "5%" gives 0.05 and "5" gives 5. A lone "%" or "5 %" is no number and leaves threshold
// untouched, while a negative number is stored before it is refused. A NaN passes, and later makes
// no piece small because its comparisons are false.
tsn::Status parseSmallFeatureThreshold(tsn::Status& status, const std::string& text, double& threshold,
                                       bool& isPercentage) {
    isPercentage = false;
    std::string number = text;
    if (!number.empty() && number.back() == '%') {
        number.pop_back();
        isPercentage = true;
    }
    double value = 0.0;
    if (!boost::conversion::try_lexical_convert(number, value)) {
        status = tsn::Status(4, "Remove small feature parameter should be a number or percentage.");
        return status;
    }
    threshold = value;
    if (value < 0.0) {
        status = tsn::Status(1, "Remove small feature parameter should be a number or percentage greater or equal to 0.");
        return status;
    }
    if (isPercentage) threshold = value * 0.01;
    status = tsn::Status();
    return status;
}

tsn::Status removeSmallFeatures(tsn::Status& status, Asset& asset, bool isPercentage, double threshold) {
    BoundingBox sceneBox;
    asset.boundingBox(sceneBox);
    // Measured before anything is removed, so the reference size is the same for each mesh.
    const double sceneSide = std::max(
        {sceneBox.max[0] - sceneBox.min[0], sceneBox.max[1] - sceneBox.min[1], sceneBox.max[2] - sceneBox.min[2]});
    std::vector<double> scales;
    asset.representativeInstanceScales(scales);

    std::uint64_t features = 0, small = 0, removed = 0;
    for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
        if (!asset.meshes[m]) continue;
        Mesh& mesh = *asset.meshes[m];
        tsn::UIntVector ids;
        std::uint32_t count = 0;
        tsn::Status labelled;
        tsn::UIntVector corners;
        tsn::DoubleVector points;
        cornersOverPositions(mesh, corners, points);
        // A mesh that cannot be labelled is left whole and is missing from the logged counts.
        if (!tsn::labelTriangleComponents(labelled, corners, points, ids, count).ok()) continue;

        std::vector<FeatureBox> boxes(count);
        const tsn::DoubleVector& positions = *mesh.positions;
        const std::size_t vertexCount = positions.size() / 3;
        for (std::size_t c = 0; c < 3 * ids.size(); ++c) {
            const std::uint32_t v = mesh.indices[c];
            // Triangle c / 3 owns corner c. Indices past the positions add nothing to the box.
            if (v < vertexCount) boxes[ids[c / 3]].add(&positions[3 * std::size_t(v)]);
        }
        // A mesh without a scale entry gets size 0, so a positive threshold takes all its pieces.
        const double scale = m < scales.size() ? scales[m] : 0.0;
        std::vector<bool> isSmall(count, false);
        std::uint64_t smallHere = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const double size = boxes[i].largestSide() * scale;
            // With side 0.4, scale 2 and a scene side of 20 the fraction is 0.04, small for a
            // threshold of 0.05. The test is strict: a piece of exactly the threshold stays, and a
            // threshold of 0 removes nothing. A scene side of 0 gives NaN or infinity, and the
            // piece stays.
            isSmall[i] = isPercentage ? threshold > size / sceneSide : threshold > size;
            if (isSmall[i]) ++smallHere;
        }
        if (smallHere > 0) {
            // One flag per triangle, 1 to keep and 0 to drop.
            tsn::UIntVector keep(ids.size(), 1);
            for (std::size_t t = 0; t < ids.size(); ++t) {
                if (isSmall[ids[t]]) keep[t] = 0;
            }
            removed += mesh.removeFaces(keep);
        }
        features += count;
        small += smallHere;
    }
    logInfo(3) << "Found " << features << " features, " << small << " of which are considered small." << std::endl;
    logInfo(3) << "Removed " << removed << " triangles." << std::endl;
    status = tsn::Status();
    return status;
}

// Each box gives 8 points, where a corner entry of 0 picks the minimum and 1 the maximum. A box
// that received no point is written as eight points at the origin.
void writeFeatureBoxesPly(const std::vector<FeatureBox>& boxes) {
    std::ofstream out("bboxes.ply", std::ios::out | std::ios::trunc);
    if (!out) return;
    out << "ply\n"
        << "format ascii 1.0\n"
        << "element vertex " << 8 * boxes.size() << "\n"
        << "property float32 x\n"
        << "property float32 y\n"
        << "property float32 z\n"
        << "element face " << 0 << "\n"
        << "property list uint8 int32 vertex_indices\n"
        << "end_header\n";
    for (const FeatureBox& box : boxes) {
        const double x[2] = {box.min[0], box.max[0]};
        const double y[2] = {box.min[1], box.max[1]};
        const double z[2] = {box.min[2], box.max[2]};
        // Bottom face counter-clockwise, then the top face.
        const int corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
        for (const auto& corner : corners) {
            out << x[corner[0]] << " " << y[corner[1]] << " " << z[corner[2]] << "\n";
        }
    }
}

} // namespace tsnx
