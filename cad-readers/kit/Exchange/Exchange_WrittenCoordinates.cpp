#include "kit/Exchange/Exchange_WrittenCoordinates.h"

#include <Standard_Failure.hxx>
#include <gp_Mat.hxx>
#include <gp_XYZ.hxx>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_HandleHash.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"

namespace ferrox {

namespace {

constexpr int kDeepestLevel = 1024;
// Placed points and instances the exact walk may visit below placements
// that come near the end of float range.
constexpr std::size_t kExactSteps = 20'000'000;

bool Writable(double value) noexcept { return std::isfinite(value) && std::fabs(value) <= FLT_MAX; }

bool Writable(const gp_XYZ& point) noexcept {
  return Writable(point.X()) && Writable(point.Y()) && Writable(point.Z());
}

std::string Text(const gp_XYZ& point) {
  char text[128];
  std::snprintf(text, sizeof(text), "(%g, %g, %g)", point.X(), point.Y(), point.Z());
  return text;
}

// How far a placement may take a point from the origin: its translation's
// length, and a factor on the point's own distance (the scale factor of a
// rotation, else the Frobenius norm of the linear part, which bounds it).
struct Reach {
  double offset;
  double factor;
};

Reach ReachOf(const gp_Trsf& placement) {
  const gp_Mat matrix = placement.HVectorialPart();
  double deviation = 0;
  double frobenius = 0;
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      double dot = 0;
      for (int k = 1; k <= 3; ++k) dot += matrix.Value(i, k) * matrix.Value(j, k);
      deviation = std::max(deviation, std::fabs(dot - (i == j ? 1.0 : 0.0)));
      frobenius += matrix.Value(i, j) * matrix.Value(i, j);
    }
  }
  const double scale = std::fabs(placement.ScaleFactor());
  return {placement.TranslationPart().Modulus(), scale * (deviation <= 1e-9 ? 1.0 : std::sqrt(frobenius))};
}

// A part's written representation and the largest distance of its points
// from the origin (infinite when one is not finite).
struct PartPoints {
  ModelData_PolyRepresentation poly;
  double radius = 0;
};

class CoordinateCheck {
public:
  explicit CoordinateCheck(unsigned levelMask) : myMask(levelMask) {}

  void Check(const ModelData_SceneGraphElement& root, const gp_Trsf& outer) {
    myNames.assign(1, std::string());
    Walk(root, outer, 0);
  }

private:
  // The largest distance from the element's origin of the points below it,
  // placed: at most that, as placements are bounded by their reach. Once per
  // element, so that shared elements cost once.
  double Radius(const ModelData_SceneGraphElement& element, int depth) {
    if (depth > kDeepestLevel) throw Base_Exception("product structure deeper than 1024 levels");
    if (auto found = myRadii.find(element); found != myRadii.end()) return found->second;
    double radius = 0;
    switch (element.TypeId()) {
      case ModelData_TI_Part:
        radius = Points(ModelData_Part(element)).radius;
        break;
      case ModelData_TI_Assembly:
        for (const ModelData_Instance& instance : ModelData_Assembly(element).Instances()) {
          radius = std::max(radius, InstanceRadius(instance, depth));
        }
        break;
      case ModelData_TI_Instance:
        radius = InstanceRadius(ModelData_Instance(element), depth);
        break;
      default:
        break;
    }
    myRadii.emplace(element, radius);
    return radius;
  }

  double InstanceRadius(const ModelData_Instance& instance, int depth) {
    const ModelData_SceneGraphElement reference = instance.Reference();
    if (reference.IsNull()) return 0;
    const double below = Radius(reference, depth + 1);
    if (below == 0) return 0;
    const Reach reach = ReachOf(instance.Transformation().Trsf());
    return reach.offset + reach.factor * below;
  }

  // Walks down only where the placement may take a point beyond float
  // range, and there checks the points themselves.
  void Walk(const ModelData_SceneGraphElement& element, const gp_Trsf& placement, int depth) {
    const Reach reach = ReachOf(placement);
    const double bound = reach.offset + reach.factor * Radius(element, depth);
    if (bound <= FLT_MAX) return;
    if (++mySteps > kExactSteps) {
      throw Base_Exception(Base_UTF16String("the model places ") + Name(element) +
                           " in too many ways near the end of float range for its coordinates to be checked");
    }
    switch (element.TypeId()) {
      case ModelData_TI_Part:
        CheckPoints(ModelData_Part(element), placement);
        return;
      case ModelData_TI_Assembly:
        for (const ModelData_Instance& instance : ModelData_Assembly(element).Instances()) {
          WalkInstance(instance, placement, depth);
        }
        return;
      case ModelData_TI_Instance:
        WalkInstance(ModelData_Instance(element), placement, depth);
        return;
      default:
        return;
    }
  }

  void WalkInstance(const ModelData_Instance& instance, const gp_Trsf& placement, int depth) {
    const ModelData_SceneGraphElement reference = instance.Reference();
    if (reference.IsNull()) return;
    myNames.push_back(instance.Name().IsEmpty() ? myNames.back() : instance.Name().ToUTF8().String());
    Walk(reference, placement.Multiplied(instance.Transformation().Trsf()), depth + 1);
    myNames.pop_back();
  }

  void CheckPoints(const ModelData_Part& part, const gp_Trsf& placement) {
    const ModelData_PolyShapeList sets = Points(part).poly.Get();
    for (std::size_t s = 0; s < sets.Size(); ++s) {
      const ModelData_IndexedTriangleSet& set = sets.Element(s);
      if (set.NumberOfFaces() == 0) continue;
      const auto& positions = set.Positions();
      mySteps += positions.size() / 3;
      for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
        gp_XYZ point(positions[i], positions[i + 1], positions[i + 2]);
        // A point that is not finite is named as the part holds it: placed,
        // its NaN or infinity spreads to the other coordinates.
        if (Writable(point)) placement.Transforms(point);
        if (!Writable(point)) {
          throw Base_Exception(Base_UTF16String("the part \"") + Name(part) + "\" holds the point " + Text(point) +
                               " in the written unit and placement, which is not finite within float range");
        }
      }
    }
  }

  // The element's name; for an unnamed one, the nearest named instance's
  // above it.
  std::string Name(const ModelData_SceneGraphElement& element) const {
    if (!element.Name().IsEmpty()) return element.Name().ToUTF8().String();
    return myNames.back().empty() ? std::string("(unnamed)") : myNames.back();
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
        const double distance =
            std::sqrt(double(positions[i]) * positions[i] + double(positions[i + 1]) * positions[i + 1] +
                      double(positions[i + 2]) * positions[i + 2]);
        // NaN compares false: a point that is not finite makes the radius
        // infinite.
        points.radius = distance <= points.radius ? points.radius
                        : std::isfinite(distance) ? distance
                                                  : std::numeric_limits<double>::infinity();
      }
    }
    return points;
  }

  unsigned myMask;
  std::unordered_map<Base_Handle, PartPoints, Base_HandleHash> myParts;
  std::unordered_map<Base_Handle, double, Base_HandleHash> myRadii;
  std::vector<std::string> myNames;
  std::size_t mySteps = 0;
};

}  // namespace

void Exchange_WrittenCoordinates::Check(const ModelData_Model& model, unsigned levelMask, const gp_Trsf& outer) {
  CoordinateCheck check(levelMask);
  for (ModelData_Model::ElementIterator roots(model); roots.HasNext();) check.Check(roots.Next(), outer);
}

}  // namespace ferrox
