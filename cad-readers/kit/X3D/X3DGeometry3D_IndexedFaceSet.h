#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/Base/Base_Allocator.h"
#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandledObject.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_Point.h"
#include "kit/X3D/X3DBase_MFInt32.h"
#include "kit/X3D/X3DBase_MFVec3d.h"

namespace ferrox {

// A triangle mesh as the readers build it from tessellated data: a
// coordinate node (points) and a coordinate index list read as consecutive
// triangles, three indices each, with no separators. Counted and handed
// around by boost::intrusive_ptr; face sets may share their nodes, so the
// nodes are replaced, never changed, by the face set's own operations.
// The composed-geometry flags (counter-clockwise winding, solid, convex)
// are true by default; Ccw false means the triangles wind clockwise. The
// face set has a name and a DEF name, both empty by default.
// ModelData_PolyShapeFactory makes the model's triangle sets of it.
class FERROX_EXPORT X3DGeometry3D_IndexedFaceSet : public Base_HandledObject {
public:
  using Corners = std::vector<std::uint32_t, Base_Allocator<std::uint32_t>>;

  X3DGeometry3D_IndexedFaceSet();
  ~X3DGeometry3D_IndexedFaceSet() override;

  // Appends points and the triangles over them: indices are positions in
  // the given points. A trailing one or two indices are ignored; a triangle
  // with an index outside the points is dropped, with one warning per call.
  // When no triangle is kept nothing is added, the points neither. Throws
  // Base_Exception for a count without its array, or for more points than
  // 32-bit indices can name.
  void AddCoordinates(const ModelData_Point* points, std::size_t pointCount, const std::int32_t* indices,
                      std::size_t indexCount);

  // The nodes; null until coordinates are added or set.
  const boost::intrusive_ptr<X3DBase_MFVec3d>& Coord() const noexcept { return myCoord; }
  void SetCoord(boost::intrusive_ptr<X3DBase_MFVec3d> coord) noexcept { myCoord = std::move(coord); }
  const boost::intrusive_ptr<X3DBase_MFInt32>& CoordIndex() const noexcept { return myCoordIndex; }
  void SetCoordIndex(boost::intrusive_ptr<X3DBase_MFInt32> coordIndex) noexcept {
    myCoordIndex = std::move(coordIndex);
  }

  std::size_t NumberOfPoints() const noexcept { return myCoord ? myCoord->Size() : 0; }
  // Whole triangles of the index list, checked or not.
  std::size_t NumberOfTriangles() const noexcept { return myCoordIndex ? myCoordIndex->Size() / 3 : 0; }

  // The triangles whose three indices name points of the coordinate node,
  // as point numbers, three per triangle, wound counter-clockwise (reversed
  // when Ccw is false). dropped, when given, receives how many whole
  // triangles were left out.
  Corners ValidTriangles(std::size_t* dropped = nullptr) const;

  bool Ccw() const noexcept { return myCcw; }
  void SetCcw(bool ccw) noexcept { myCcw = ccw; }
  bool Solid() const noexcept { return mySolid; }
  void SetSolid(bool solid) noexcept { mySolid = solid; }
  bool Convex() const noexcept { return myConvex; }
  void SetConvex(bool convex) noexcept { myConvex = convex; }

  const Base_UTF16String& Name() const noexcept { return myName; }
  void SetName(const Base_UTF16String& name) { myName = name; }
  const Base_UTF16String& DefName() const noexcept { return myDefName; }
  void SetDefName(const Base_UTF16String& name) { myDefName = name; }

private:
  boost::intrusive_ptr<X3DBase_MFVec3d> myCoord;
  boost::intrusive_ptr<X3DBase_MFInt32> myCoordIndex;
  bool myCcw = true;
  bool mySolid = true;
  bool myConvex = true;
  Base_UTF16String myName;
  Base_UTF16String myDefName;
};

}  // namespace ferrox
