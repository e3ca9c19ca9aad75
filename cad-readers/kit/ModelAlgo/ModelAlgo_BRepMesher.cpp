#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"

#include <BRepBndLib.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Surface.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>

#include <cmath>
#include <unordered_set>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_HandleHash.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"

namespace ferrox {

namespace {

class PartCollector : public ModelData_ElementVisitor {
public:
  void operator()(const ModelData_Part& part) override {
    if (mySeen.insert(part).second) {
      parts.push_back(part);
    }
  }
  std::vector<ModelData_Part> parts;

private:
  std::unordered_set<Base_Handle, Base_HandleHash> mySeen;
};

void AddFace(const TopoDS_Face& face, const ModelData_Appearance& appearance, bool computeNormals,
             ModelData_PolyRepresentation& poly) {
  TopLoc_Location location;
  const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
  if (triangulation.IsNull() || triangulation->NbTriangles() == 0) {
    return;
  }
  const gp_Trsf& trsf = location.Transformation();
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  ModelData_IndexedTriangleSet::Floats positions;
  ModelData_IndexedTriangleSet::Floats normals;
  ModelData_IndexedTriangleSet::Indices indices;
  const int nodes = triangulation->NbNodes();
  positions.reserve(3 * static_cast<std::size_t>(nodes));
  for (int i = 1; i <= nodes; ++i) {
    const gp_Pnt point = triangulation->Node(i).Transformed(trsf);
    positions.insert(positions.end(), {static_cast<float>(point.X()), static_cast<float>(point.Y()),
                                       static_cast<float>(point.Z())});
  }
  if (computeNormals) {
    // The surface's normal at each node's parameters (the located surface:
    // world directions); the triangles' where the surface has none there.
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    const bool hasParameters = !surface.IsNull() && triangulation->HasUVNodes();
    if (!triangulation->HasNormals()) {
      triangulation->ComputeNormals();
    }
    normals.reserve(positions.size());
    for (int i = 1; i <= nodes; ++i) {
      gp_Dir normal = triangulation->Normal(i).Transformed(trsf);
      if (hasParameters) {
        const gp_Pnt2d uv = triangulation->UVNode(i);
        GeomLProp_SLProps properties(surface, uv.X(), uv.Y(), 1, 1e-9);
        if (properties.IsNormalDefined()) {
          normal = properties.Normal();
        }
      }
      if (reversed) {
        normal.Reverse();
      }
      normals.insert(normals.end(), {static_cast<float>(normal.X()), static_cast<float>(normal.Y()),
                                     static_cast<float>(normal.Z())});
    }
  }
  indices.reserve(3 * static_cast<std::size_t>(triangulation->NbTriangles()));
  for (int i = 1; i <= triangulation->NbTriangles(); ++i) {
    int a, b, c;
    triangulation->Triangle(i).Get(a, b, c);
    if (reversed) {
      std::swap(b, c);
    }
    indices.insert(indices.end(), {static_cast<std::uint32_t>(a - 1), static_cast<std::uint32_t>(b - 1),
                                   static_cast<std::uint32_t>(c - 1)});
  }
  ModelData_IndexedTriangleSet set(std::move(positions), std::move(normals), std::move(indices));
  set.SetAppearance(appearance);
  poly.Add(std::move(set));
}

}  // namespace

ModelAlgo_BRepMesher::ModelAlgo_BRepMesher(const ModelAlgo_BRepMesherParameters& parameters)
    : myParameters(parameters) {
  Base_Helper::InitStatic();
}

void ModelAlgo_BRepMesher::Compute(const ModelData_Model& model, bool addToParts) const {
  PartCollector collector;
  model.Accept(collector);
  for (const ModelData_Part& part : collector.parts) {
    try {
      Compute(part, addToParts);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& error) {
      Base_Logger& logger = Base_Logger::GlobalInstance();
      if (logger.CanAccept(Base_Logger::Error)) {
        Base_LoggerMessageBuffer buffer;
        buffer << "Failed to read the content of " << part.Name() << ": " << error.what();
        logger.ForcedLog(Base_Logger::Error, buffer.Text(), {__FILE__, __func__, __LINE__});
      }
    }
  }
}

ModelData_PolyRepresentation ModelAlgo_BRepMesher::Compute(const ModelData_Part& part, bool addToPart) const {
  const ModelData_BRepRepresentation brep = part.BRepRepresentation();
  if (brep.IsNull()) {
    return {};
  }
  const std::vector<ModelData_Shape> roots = brep.Roots();  // feeds
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create(myParameters.Level());
  try {
    for (const ModelData_Shape& root : roots) {
      Bnd_Box box;
      BRepBndLib::Add(root.Shape(), box);
      if (box.IsVoid()) {
        continue;
      }
      const double diagonal = std::sqrt(box.SquareExtent());
      if (!(diagonal > 0) || !std::isfinite(diagonal)) {
        continue;
      }
      BRepMesh_IncrementalMesh mesher(root.Shape(), diagonal * myParameters.RelativeLinearDeflection(), false,
                                      myParameters.AngularDeflection(), true);
      (void)mesher;
      const ModelData_Appearance body = brep.Appearance(root.Shape());
      const ModelData_Appearance fallback = body.IsNull() ? part.Appearance() : body;
      for (TopExp_Explorer faces(root.Shape(), TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        const ModelData_Appearance own = brep.Appearance(face);
        AddFace(face, own.IsNull() ? fallback : own, myParameters.ComputeNormals(), poly);
      }
    }
  } catch (const Standard_Failure& failure) {
    throw Base_Exception(Base_UTF16String("meshing failed: ") + failure.GetMessageString());
  }
  if (poly.Get().Size() == 0) {
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Warning)) {
      logger.ForcedLog(Base_Logger::Warning, Base_UTF16String("the B-rep of part \"") + part.Name() + "\" gives no triangles",
                       {__FILE__, __func__, __LINE__});
    }
  }
  if (addToPart) {
    ModelData_Part(part).AddRepresentation(poly);
  }
  return poly;
}

}  // namespace ferrox
