/*
 * Turns a reader's face set into a triangle set. ValidTriangles picks the usable corners and
 * counts the rest, which are reported in a single warning; the points are then narrowed to float
 * and handed over with the corners.
 */
#include "kit/ModelData/ModelData_PolyShapeFactory.h"

#include <cstdint>

#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"

namespace ferrox {

ModelData_IndexedTriangleSet ModelData_PolyShapeFactory::Create(
    const boost::intrusive_ptr<X3DGeometry3D_IndexedFaceSet>& faceSet) {
  if (!faceSet) {
    return {};
  }
  std::size_t dropped = 0;
  X3DGeometry3D_IndexedFaceSet::Corners corners = faceSet->ValidTriangles(&dropped);
  if (dropped != 0) {
    Base_Logger& logger = Base_Logger::GlobalInstance();
    // Asked first so that the text is put together only when the logger will take it.
    if (logger.CanAccept(Base_Logger::Warning)) {
      Base_LoggerMessageBuffer buffer;
      buffer << "indexed face set \"" << faceSet->Name() << "\": " << static_cast<std::uint64_t>(dropped)
             << " triangles name no point and are left out of its poly shape";
      logger.ForcedLog(Base_Logger::Warning, buffer.Text(), {__FILE__, __func__, __LINE__});
    }
  }
  ModelData_IndexedTriangleSet shape;
  if (!corners.empty()) {
    const X3DBase_MFVec3d::Values& points = faceSet->Coord()->Get();
    ModelData_IndexedTriangleSet::Floats positions;
    positions.reserve(3 * points.size());
    // Unused points are copied too, because the corners index this list: point 2 must land at
    // positions 6 to 8.
    for (const gp_XYZ& point : points) {
      positions.insert(positions.end(),
                       {static_cast<float>(point.X()), static_cast<float>(point.Y()), static_cast<float>(point.Z())});
    }
    shape = ModelData_IndexedTriangleSet(std::move(positions), {},
                                         std::move(corners));
  }
  shape.SetName(faceSet->Name());
  return shape;
}

}  // namespace ferrox
