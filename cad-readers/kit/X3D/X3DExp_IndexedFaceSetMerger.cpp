/*
 * Joins face sets in two passes: the first has each set check its own triangles and adds up sizes
 * and flags, the second copies points and shifted indices into new nodes. The input sets are only
 * read. Their triangles arrive already wound counter-clockwise, so the result keeps the default
 * winding flag whatever the inputs had.
 */
#include "kit/X3D/X3DExp_IndexedFaceSetMerger.h"

#include <cstdint>
#include <limits>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"

namespace ferrox {

X3DExp_IndexedFaceSetMerger::FaceSet X3DExp_IndexedFaceSetMerger::MergeSets(
    const X3DGeometry3D_IndexedFaceSet* const* sets, std::size_t count, bool /*concatenate*/) {
  // The checked triangles of each set first, so that the sizes are known
  // before anything is reserved.
  std::vector<X3DGeometry3D_IndexedFaceSet::Corners> triangles(count);
  std::size_t points = 0;
  std::size_t corners = 0;
  std::size_t dropped = 0;
  bool solid = true;
  bool convex = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (sets[i] == nullptr) {
      continue;
    }
    std::size_t left = 0;
    triangles[i] = sets[i]->ValidTriangles(&left);
    dropped += left;
    // Skipped before the sums and flags: a set without usable triangles neither brings its points
    // nor makes the result non-solid or non-convex.
    if (triangles[i].empty()) {
      continue;
    }
    points += sets[i]->NumberOfPoints();
    corners += triangles[i].size();
    solid = solid && sets[i]->Solid();
    convex = convex && sets[i]->Convex();
  }
  if (dropped != 0) {
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Warning)) {
      Base_LoggerMessageBuffer buffer;
      buffer << "indexed face set merge: " << static_cast<std::uint64_t>(dropped)
             << " triangles name no point of their face set and are dropped";
      logger.ForcedLog(Base_Logger::Warning, buffer.Text(), {__FILE__, __func__, __LINE__});
    }
  }
  if (corners == 0) {
    return {};
  }
  if (points > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw Base_Exception("indexed face set merge: more points than 32-bit indices can name");
  }

  X3DBase_MFVec3d::Values coordinates;
  coordinates.reserve(points);
  X3DBase_MFInt32::Values indices;
  indices.reserve(corners);
  for (std::size_t i = 0; i < count; ++i) {
    // Covers the null entries too, whose lists stayed empty. A set that passes has a coordinate
    // node, since its triangles name points in it.
    if (triangles[i].empty()) {
      continue;
    }
    // Taken before the set's own points go in: after a first set of 4 points, the second set's
    // triangle 0, 1, 2 becomes 4, 5, 6. The limit checked above keeps the sum within a signed
    // 32-bit index.
    const auto offset = static_cast<std::uint32_t>(coordinates.size());
    const X3DBase_MFVec3d::Values& own = sets[i]->Coord()->Get();
    coordinates.insert(coordinates.end(), own.begin(), own.end());
    for (std::uint32_t corner : triangles[i]) {
      indices.push_back(static_cast<std::int32_t>(corner + offset));
    }
  }
  FaceSet merged(new X3DGeometry3D_IndexedFaceSet());
  merged->SetCoord(new X3DBase_MFVec3d(std::move(coordinates)));
  merged->SetCoordIndex(new X3DBase_MFInt32(std::move(indices)));
  merged->SetSolid(solid);
  merged->SetConvex(convex);
  return merged;
}

}  // namespace ferrox
