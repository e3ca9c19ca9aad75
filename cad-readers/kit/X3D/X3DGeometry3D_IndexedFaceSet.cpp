/*
 * Grows a triangle mesh and reads it back in checked form. Appending validates the new triangles
 * against the points given with them, then builds replacement nodes with the indices shifted past
 * the points already held. Reading validates again, against the whole coordinate node, because
 * nodes can also be set directly, and evens out the winding.
 */
#include "kit/X3D/X3DGeometry3D_IndexedFaceSet.h"

#include <limits>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"

namespace ferrox {

namespace {

// With 4 points, 0 to 3 pass while -1 and 4 fail; with no points every index fails.
bool Names(std::int32_t index, std::size_t points) noexcept {
  return index >= 0 && static_cast<std::uint64_t>(index) < points;
}

}  // namespace

X3DGeometry3D_IndexedFaceSet::X3DGeometry3D_IndexedFaceSet() = default;

X3DGeometry3D_IndexedFaceSet::~X3DGeometry3D_IndexedFaceSet() = default;

void X3DGeometry3D_IndexedFaceSet::AddCoordinates(const ModelData_Point* points, std::size_t pointCount,
                                                  const std::int32_t* indices, std::size_t indexCount) {
  if ((points == nullptr && pointCount != 0) || (indices == nullptr && indexCount != 0)) {
    throw Base_Exception("indexed face set: a count of points or indices without the array");
  }
  const std::size_t existing = NumberOfPoints();
  // Compared by subtraction so that a huge pointCount cannot wrap the sum. The limit applies even
  // if no triangle would be kept.
  if (pointCount > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - existing) {
    throw Base_Exception("indexed face set: more points than 32-bit indices can name");
  }
  // Rounds down: 8 indices make 2 triangles and the last two are ignored.
  const std::size_t triangles = indexCount / 3;
  std::size_t kept = 0;
  for (std::size_t t = 0; t < triangles; ++t) {
    const std::int32_t* corner = indices + 3 * t;
    // A triangle counts as 1 only when all three corners are in range; the copying loop below
    // repeats the same test, so kept gives its exact size.
    kept += Names(corner[0], pointCount) && Names(corner[1], pointCount) && Names(corner[2], pointCount);
  }
  if (kept < triangles) {
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Warning)) {
      Base_LoggerMessageBuffer buffer;
      buffer << "indexed face set \"" << myName << "\": " << static_cast<std::uint64_t>(triangles - kept) << " of "
             << static_cast<std::uint64_t>(triangles) << " triangles name no point of the "
             << static_cast<std::uint64_t>(pointCount) << " given and are dropped";
      logger.ForcedLog(Base_Logger::Warning, buffer.Text(), {__FILE__, __func__, __LINE__});
    }
  }
  if (kept == 0) {
    return;
  }

  // New nodes: the present ones may be shared with other face sets.
  X3DBase_MFVec3d::Values coordinates;
  coordinates.reserve(existing + pointCount);
  if (myCoord) {
    // Assigning keeps the capacity reserved above, so the appended points need no second
    // allocation.
    coordinates.assign(myCoord->Get().begin(), myCoord->Get().end());
  }
  for (std::size_t i = 0; i < pointCount; ++i) {
    coordinates.push_back(points[i].Point().XYZ());
  }
  X3DBase_MFInt32::Values corners;
  const std::size_t previous = myCoordIndex ? myCoordIndex->Size() : 0;
  corners.reserve(previous + 3 * kept);
  if (myCoordIndex) {
    corners.assign(myCoordIndex->Get().begin(), myCoordIndex->Get().end());
  }
  // The given indices count from the first new point: with 4 points present, triangle 0, 2, 1 is
  // stored as 4, 6, 5. Its order is kept as given, so it must wind the way the face set's flag
  // says.
  const auto offset = static_cast<std::int32_t>(existing);
  for (std::size_t t = 0; t < triangles; ++t) {
    const std::int32_t* corner = indices + 3 * t;
    if (Names(corner[0], pointCount) && Names(corner[1], pointCount) && Names(corner[2], pointCount)) {
      corners.insert(corners.end(), {corner[0] + offset, corner[1] + offset, corner[2] + offset});
    }
  }
  myCoord = new X3DBase_MFVec3d(std::move(coordinates));
  myCoordIndex = new X3DBase_MFInt32(std::move(corners));
}

X3DGeometry3D_IndexedFaceSet::Corners X3DGeometry3D_IndexedFaceSet::ValidTriangles(std::size_t* dropped) const {
  Corners result;
  const std::size_t points = NumberOfPoints();
  const std::size_t triangles = NumberOfTriangles();
  std::size_t left = 0;
  // A non-zero count also means that the index node exists, so it can be dereferenced.
  if (triangles != 0) {
    const X3DBase_MFInt32::Values& indices = myCoordIndex->Get();
    result.reserve(3 * triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
      const std::int32_t a = indices[3 * t];
      const std::int32_t b = indices[3 * t + 1];
      const std::int32_t c = indices[3 * t + 2];
      if (!Names(a, points) || !Names(b, points) || !Names(c, points)) {
        ++left;
        continue;
      }
      if (myCcw) {
        result.insert(result.end(), {std::uint32_t(a), std::uint32_t(b), std::uint32_t(c)});
      } else {
        // Swapping the last two corners reverses the winding and keeps the first corner: 0, 1, 2
        // becomes 0, 2, 1.
        result.insert(result.end(), {std::uint32_t(a), std::uint32_t(c), std::uint32_t(b)});
      }
    }
  }
  // Written on every call, zero included, so the caller's earlier value never survives.
  if (dropped != nullptr) {
    *dropped = left;
  }
  return result;
}

}  // namespace ferrox
