/*
 * Flattens a model into one triangulation and saves it as binary STL. Write works out the unit
 * scale and checks the coordinates, then sends a Gatherer through the model; the Gatherer keeps a
 * stack of placements and fills two plain vectors. These are copied into a Poly_Triangulation,
 * which is written through a temporary folder.
 */
#include "kit/Exchange/STL_Writer.h"

#include <Message_ProgressRange.hxx>
#include <OSD_Path.hxx>
#include <Poly_Triangulation.hxx>
#include <RWStl.hxx>

#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Exchange/Exchange_TemporaryFolder.h"
#include "kit/Exchange/Exchange_WrittenCoordinates.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"

namespace ferrox {

namespace {

// Gathers every part's triangles, placed by the instances above it.
class Gatherer : public ModelData_ElementVisitor {
public:
  // The unit scale lies at the bottom of the stack, so each point is scaled once and back() is
  // valid even for a part with no instance above it.
  Gatherer(unsigned mask, double scale) : myMask(mask) {
    gp_Trsf unit;
    unit.SetScale(gp_Pnt(0, 0, 0), scale);
    myStack.push_back(unit);
  }

  void operator()(const ModelData_Part& part) override {
    // Three sources in order: the representation the mask selects, any polygonal one, then a mesh
    // computed from the B-rep. A part with none of them adds nothing.
    ModelData_PolyRepresentation poly = part.FinestPolyRepresentation(myMask);
    if (poly.IsNull()) poly = part.FinestPolyRepresentation(ModelData_RM_Poly);
    if (poly.IsNull() && !part.BRepRepresentation().IsNull()) {
      poly = ModelAlgo_BRepMesher(ModelAlgo_BRepMesherParameters(1, false)).Compute(part, false);
    }
    if (poly.IsNull()) return;
    const gp_Trsf& placement = myStack.back();
    // A mirroring placement turns triangles inside out, so two corners are swapped below to keep
    // them facing outwards.
    const bool mirrored = placement.IsNegative();
    const ModelData_PolyShapeList sets = poly.Get();
    for (std::size_t s = 0; s < sets.Size(); ++s) {
      const ModelData_IndexedTriangleSet& set = sets.Element(s);
      const int first = static_cast<int>(points.size());
      const auto& positions = set.Positions();
      for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
        points.push_back(gp_Pnt(positions[i], positions[i + 1], positions[i + 2]).Transformed(placement));
      }
      const auto& indices = set.TriangleIndices();
      for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        // Indices count from 0 within their set, Poly_Triangle's nodes from 1 over the whole mesh:
        // with 8 points gathered before, index 0 becomes node 9.
        int a = first + static_cast<int>(indices[t]) + 1;
        int b = first + static_cast<int>(indices[t + 1]) + 1;
        int c = first + static_cast<int>(indices[t + 2]) + 1;
        if (mirrored) std::swap(b, c);
        triangles.emplace_back(a, b, c);
      }
    }
  }
  bool VisitEnter(const ModelData_Instance& instance) override {
    // The parent's placement stands on the left, so a point goes through the innermost instance
    // first. VisitLeave must pop exactly what is pushed here.
    myStack.push_back(myStack.back().Multiplied(instance.Transformation().Trsf()));
    return true;
  }
  void VisitLeave(const ModelData_Instance&) override { myStack.pop_back(); }

  std::vector<gp_Pnt> points;
  std::vector<Poly_Triangle> triangles;

private:
  unsigned myMask;
  std::vector<gp_Trsf> myStack;
};

}  // namespace

void STL_Writer::Write(const ModelData_Model& model, const std::string& path) {
  Base_Helper::InitStatic();
  // Without a requested unit both coefficients are the same and the scale is 1.
  const double scale = Base_Helper::UnitCoef(model.LengthUnit()) /
                       Base_Helper::UnitCoef(myParameters.LengthUnit().value_or(model.LengthUnit()));
  gp_Trsf scaling;
  scaling.SetScale(gp_Pnt(0, 0, 0), scale);
  // Runs with the scale the Gatherer will apply, and before any output is begun.
  Exchange_WrittenCoordinates::Check(model, myParameters.PreferredLOD(), scaling);
  Gatherer gatherer(myParameters.PreferredLOD(), scale);
  model.Accept(gatherer);
  if (gatherer.triangles.empty()) {
    throw Base_Exception("nothing to write: the model holds no shape");
  }
  // The last argument says that the mesh has no UV nodes.
  Handle(Poly_Triangulation) mesh = new Poly_Triangulation(static_cast<int>(gatherer.points.size()),
                                                           static_cast<int>(gatherer.triangles.size()), false);
  for (std::size_t i = 0; i < gatherer.points.size(); ++i) {
    mesh->SetNode(static_cast<int>(i) + 1, gatherer.points[i]);
  }
  for (std::size_t t = 0; t < gatherer.triangles.size(); ++t) {
    mesh->SetTriangle(static_cast<int>(t) + 1, gatherer.triangles[t]);
  }
  Exchange_TemporaryFolder folder(path);
  // A failed write throws before Commit is reached.
  if (!RWStl::WriteBinary(mesh, OSD_Path(folder.Path().c_str()), Message_ProgressRange())) {
    throw Base_Exception("the STL writer failed");
  }
  folder.Commit();
}

}  // namespace ferrox
