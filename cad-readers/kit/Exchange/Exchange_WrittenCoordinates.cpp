#include "kit/Exchange/Exchange_WrittenCoordinates.h"

#include <Standard_Failure.hxx>
#include <gp_XYZ.hxx>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_HandleHash.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"

namespace ferrox {

namespace {

bool Writable(double value) noexcept { return std::isfinite(value) && std::fabs(value) <= FLT_MAX; }

bool Writable(const gp_XYZ& point) noexcept {
  return Writable(point.X()) && Writable(point.Y()) && Writable(point.Z());
}

std::string Text(const gp_XYZ& point) {
  char text[128];
  std::snprintf(text, sizeof(text), "(%g, %g, %g)", point.X(), point.Y(), point.Z());
  return text;
}

// What a part's points are, taken once per part: their bounding box, and
// the first point that is not finite (a NaN or an infinity stays one however
// it is placed).
struct PartPoints {
  ModelData_PolyRepresentation poly;
  gp_XYZ low{DBL_MAX, DBL_MAX, DBL_MAX};
  gp_XYZ high{-DBL_MAX, -DBL_MAX, -DBL_MAX};
  bool empty = true;
  bool finite = true;
  gp_XYZ firstBad;
};

class CoordinateVisitor : public ModelData_ElementVisitor {
public:
  CoordinateVisitor(unsigned levelMask, const gp_Trsf& outer) : myMask(levelMask) {
    myPlacements.push_back(outer);
    myNames.emplace_back();
  }

  void operator()(const ModelData_Part& part) override {
    const PartPoints& points = Points(part);
    if (points.empty) return;
    if (!points.finite) Refuse(part, points.firstBad);
    const gp_Trsf& placement = myPlacements.back();
    // Under an affine map every point stays inside the image of the box:
    // when its eight corners are writable, so is every point.
    bool cornersWritable = true;
    for (int corner = 0; corner < 8 && cornersWritable; ++corner) {
      gp_XYZ point((corner & 1) ? points.high.X() : points.low.X(), (corner & 2) ? points.high.Y() : points.low.Y(),
                   (corner & 4) ? points.high.Z() : points.low.Z());
      placement.Transforms(point);
      cornersWritable = Writable(point);
    }
    if (cornersWritable) return;
    const ModelData_PolyShapeList sets = points.poly.Get();
    for (std::size_t s = 0; s < sets.Size(); ++s) {
      if (sets.Element(s).NumberOfFaces() == 0) continue;
      const auto& positions = sets.Element(s).Positions();
      for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
        gp_XYZ point(positions[i], positions[i + 1], positions[i + 2]);
        placement.Transforms(point);
        if (!Writable(point)) Refuse(part, point);
      }
    }
  }

  bool VisitEnter(const ModelData_Instance& instance) override {
    myPlacements.push_back(myPlacements.back().Multiplied(instance.Transformation().Trsf()));
    myNames.push_back(instance.Name().IsEmpty() ? myNames.back() : instance.Name().ToUTF8().String());
    return true;
  }
  void VisitLeave(const ModelData_Instance&) override {
    myPlacements.pop_back();
    myNames.pop_back();
  }

private:

  // An unnamed part is named after the nearest named instance above it.
  [[noreturn]] void Refuse(const ModelData_Part& part, const gp_XYZ& point) const {
    const std::string name = !part.Name().IsEmpty() ? part.Name().ToUTF8().String()
                             : myNames.back().empty() ? std::string("(unnamed)")
                                                      : myNames.back();
    throw Base_Exception(Base_UTF16String("the part \"") + name + "\" holds the point " + Text(point) +
                         " in the written unit and placement, which is not finite within float range");
  }

  const PartPoints& Points(const ModelData_Part& part) {
    if (auto found = myParts.find(part); found != myParts.end()) return found->second;
    PartPoints& points = myParts[part];
    ModelData_PolyShapeList sets;
    try {
      points.poly = part.FinestPolyRepresentation(myMask);
      if (points.poly.IsNull()) points.poly = part.FinestPolyRepresentation(ModelData_RM_Poly);
      if (!points.poly.IsNull()) sets = points.poly.Get();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // Content that cannot be read is the writers' to report.
      return points;
    } catch (const Standard_Failure&) {
      return points;
    }
    for (std::size_t s = 0; s < sets.Size(); ++s) {
      const ModelData_IndexedTriangleSet& set = sets.Element(s);
      if (set.NumberOfFaces() == 0) continue;
      const auto& positions = set.Positions();
      for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
        const gp_XYZ point(positions[i], positions[i + 1], positions[i + 2]);
        if (!std::isfinite(point.X()) || !std::isfinite(point.Y()) || !std::isfinite(point.Z())) {
          if (points.finite) points.firstBad = point;
          points.finite = false;
          continue;
        }
        points.low.SetCoord(std::min(points.low.X(), point.X()), std::min(points.low.Y(), point.Y()),
                            std::min(points.low.Z(), point.Z()));
        points.high.SetCoord(std::max(points.high.X(), point.X()), std::max(points.high.Y(), point.Y()),
                             std::max(points.high.Z(), point.Z()));
        points.empty = false;
      }
    }
    if (!points.finite) points.empty = false;
    return points;
  }

  unsigned myMask;
  std::vector<gp_Trsf> myPlacements;
  std::vector<std::string> myNames;
  std::unordered_map<Base_Handle, PartPoints, Base_HandleHash> myParts;
};

}  // namespace

void Exchange_WrittenCoordinates::Check(const ModelData_Model& model, unsigned levelMask, const gp_Trsf& outer) {
  CoordinateVisitor visitor(levelMask, outer);
  model.Accept(visitor);
}

}  // namespace ferrox
