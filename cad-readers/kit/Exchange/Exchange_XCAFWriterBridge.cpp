#include "kit/Exchange/Exchange_XCAFWriterBridge.h"

#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Builder.hxx>
#include <Poly_Triangulation.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_HandleHash.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/Exchange_FacetedShell.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"

namespace ferrox {

namespace {

constexpr int kDeepestLevel = 1024;

float Clamped(float value) {
  if (std::isnan(value)) {
    return 1.0f;
  }
  return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

Quantity_ColorRGBA ToOCC(const ModelData_Color& color) {
  return Quantity_ColorRGBA(Clamped(color.R()), Clamped(color.G()), Clamped(color.B()), Clamped(color.A()));
}

// A component's location. OpenCASCADE's STEP writer finds a component by
// its placed shape, and one under a location of identity form is written
// without its name; so an identity placement is given as the identity's
// values, which keeps the form general (and two such components distinct
// shapes, each with its own name).
TopLoc_Location Placed(const gp_Trsf& placement) {
  if (placement.Form() != gp_Identity) return TopLoc_Location(placement);
  gp_Trsf values;
  values.SetValues(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0);
  return TopLoc_Location(values);
}

// An instance's placement as the writers give it, under a uniform scale S
// pushed down from the instances above it: S followed by the placement is
// the rigid `location` (OpenCASCADE's locations hold no scale) after the
// uniform scale `scale`, which is pushed further down, to the parts' copies.
struct SplitPlacement {
  gp_Trsf location;
  double scale;
};

SplitPlacement Split(const ModelData_Transformation& placement, double pushed) {
  SplitPlacement split{placement.RigidPart(), pushed * placement.ScalePart()};
  if (pushed != 1.0) split.location.SetTranslationPart(split.location.TranslationPart() * pushed);
  return split;
}

gp_Trsf Scaling(double scale) {
  gp_Trsf scaling;
  if (scale != 1.0) scaling.SetScale(gp_Pnt(0, 0, 0), scale);
  return scaling;
}

// Labels of converted elements, one per element and scale pushed down to it
// (a null label for one that writes nothing).
// Scales multiply along a path, so a structure of differently scaled
// instances many levels deep could ask for a copy per combination of them:
// the scaled copies are bounded to 64 per element met (at least 1,000),
// where real models need one or two.
class LabelCache {
public:
  // The element's label at the scale, if converted; throws when a copy of a
  // new scale would pass the bound.
  const TDF_Label* Find(const ModelData_SceneGraphElement& element, double scale) const {
    const auto found = myLabels.find({element, scale});
    if (found != myLabels.end()) return &found->second;
    if (scale != 1.0 && myScaledCopies >= std::max<std::size_t>(1000, 64 * myElements.size())) {
      throw Base_Exception("the model's scaled and mirrored instances ask for more than 64 scaled copies of each "
                           "part and assembly");
    }
    return nullptr;
  }
  void Add(const ModelData_SceneGraphElement& element, double scale, const TDF_Label& label) {
    if (myLabels.emplace(Key{element, scale}, label).second && scale != 1.0) ++myScaledCopies;
    myElements.insert(element);
  }

private:
  struct Key {
    Base_Handle element;
    double scale;
    bool operator==(const Key& other) const noexcept { return element == other.element && scale == other.scale; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return Base_HandleHash{}(key.element) * 31 + std::hash<double>{}(key.scale);
    }
  };
  std::unordered_map<Key, TDF_Label, KeyHash> myLabels;
  std::unordered_set<Base_Handle, Base_HandleHash> myElements;
  std::size_t myScaledCopies = 0;
};

// The label's name, where the element has one.
void Name(const TDF_Label& label, const Base_UTF16String& name) {
  if (!name.IsEmpty()) {
    TDataStd_Name::Set(label, name.ToExtendedString());
  }
}

// The label's colour of the given kind, where the appearance has one.
void Color(const Handle(XCAFDoc_ColorTool)& colors, const TDF_Label& label, const ModelData_Appearance& appearance,
           XCAFDoc_ColorType type) {
  if (!appearance.IsNull()) {
    colors->SetColor(label, ToOCC(appearance.Color()), type);
  }
}

class MeshFiller {
public:
  MeshFiller(unsigned levelMask, const Handle(TDocStd_Document)& document)
      : myMask(levelMask),
        myShapes(XCAFDoc_DocumentTool::ShapeTool(document->Main())),
        myColors(XCAFDoc_DocumentTool::ColorTool(document->Main())) {}

  // The element's label, scaled by `scale` (a copy for each scale).
  TDF_Label Convert(const ModelData_SceneGraphElement& element, int depth, double scale = 1.0) {
    if (depth > kDeepestLevel) {
      throw Base_Exception("product structure deeper than 1024 levels");
    }
    if (const TDF_Label* found = myLabels.Find(element, scale)) {
      return *found;
    }
    TDF_Label label;
    switch (element.TypeId()) {
      case ModelData_TI_Part:
        label = PartLabel(ModelData_Part(element), Scaling(scale));
        break;
      case ModelData_TI_Assembly: {
        const ModelData_Assembly assembly(element);
        label = myShapes->NewShape();
        for (const ModelData_Instance& instance : assembly.Instances()) {
          AddComponent(label, instance, depth, scale);
        }
        break;
      }
      case ModelData_TI_Instance: {
        // A root instance: an assembly of its own holding it.
        label = myShapes->NewShape();
        AddComponent(label, ModelData_Instance(element), depth, scale);
        break;
      }
      default:
        return label;
    }
    Name(label, element.Name());
    Color(myColors, label, element.Appearance(), XCAFDoc_ColorGen);
    myLabels.Add(element, scale, label);
    return label;
  }

  std::size_t Triangles() const noexcept { return myTriangles; }

private:
  void AddComponent(const TDF_Label& assembly, const ModelData_Instance& instance, int depth, double scale) {
    const ModelData_SceneGraphElement reference = instance.Reference();
    if (reference.IsNull()) {
      return;
    }
    const SplitPlacement placement = Split(instance.Transformation(), scale);
    const TDF_Label referred = Convert(reference, depth + 1, placement.scale);
    if (referred.IsNull()) {
      return;
    }
    const TDF_Label component = myShapes->AddComponent(assembly, referred, Placed(placement.location));
    Name(component, instance.Name());
    Color(myColors, component, instance.Appearance(), XCAFDoc_ColorGen);
  }

  // The part's triangle sets as faces of one compound, moved by the
  // transformation (identity for the part itself, else a scale).
  TDF_Label PartLabel(const ModelData_Part& part, const gp_Trsf& transformation) {
    ModelData_PolyRepresentation poly = part.FinestPolyRepresentation(myMask);
    if (poly.IsNull()) {
      poly = part.FinestPolyRepresentation(ModelData_RM_Poly);
    }
    if (poly.IsNull() && !part.BRepRepresentation().IsNull()) {
      poly = ModelAlgo_BRepMesher(ModelAlgo_BRepMesherParameters(1, true)).Compute(part, false);
    }
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    std::vector<std::pair<TopoDS_Face, ModelData_Appearance>> faces;
    const bool moved = transformation.Form() != gp_Identity;
    const bool mirrored = transformation.IsNegative();
    if (!poly.IsNull()) {
      const ModelData_PolyShapeList sets = poly.Get();
      for (std::size_t s = 0; s < sets.Size(); ++s) {
        const ModelData_IndexedTriangleSet& set = sets.Element(s);
        if (set.NumberOfFaces() == 0) {
          continue;
        }
        const auto& positions = set.Positions();
        const auto& normals = set.Normals();
        const auto& indices = set.TriangleIndices();
        const int nodes = static_cast<int>(set.NumberOfVertices());
        const int triangles = static_cast<int>(set.NumberOfFaces());
        Handle(Poly_Triangulation) triangulation = new Poly_Triangulation(nodes, triangles, false, set.HasNormals());
        for (int i = 0; i < nodes; ++i) {
          gp_Pnt point(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
          if (moved) {
            point.Transform(transformation);
          }
          triangulation->SetNode(i + 1, point);
          if (set.HasNormals()) {
            gp_Vec normal(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
            if (moved) {
              normal.Transform(transformation);
            }
            if (normal.Magnitude() > 1e-12) {
              triangulation->SetNormal(i + 1, gp_Dir(normal));
            }
          }
        }
        for (int t = 0; t < triangles; ++t) {
          int a = static_cast<int>(indices[3 * t]) + 1;
          int b = static_cast<int>(indices[3 * t + 1]) + 1;
          int c = static_cast<int>(indices[3 * t + 2]) + 1;
          if (mirrored) {
            std::swap(b, c);  // a mirror turns the winding
          }
          triangulation->SetTriangle(t + 1, Poly_Triangle(a, b, c));
        }
        if (!set.HasNormals()) {
          triangulation->ComputeNormals();
        }
        TopoDS_Face face;
        builder.MakeFace(face, triangulation);
        builder.Add(compound, face);
        faces.emplace_back(face, set.Appearance());
        myTriangles += static_cast<std::size_t>(triangles);
      }
    }
    const TDF_Label label = myShapes->AddShape(compound, false);
    for (const auto& [face, appearance] : faces) {
      if (!appearance.IsNull()) {
        const TDF_Label faceLabel = myShapes->AddSubShape(label, face);
        if (!faceLabel.IsNull()) {
          Color(myColors, faceLabel, appearance, XCAFDoc_ColorSurf);
        }
      }
    }
    return label;
  }

  unsigned myMask;
  Handle(XCAFDoc_ShapeTool) myShapes;
  Handle(XCAFDoc_ColorTool) myColors;
  LabelCache myLabels;
  std::size_t myTriangles = 0;
};

class BRepFiller {
public:
  BRepFiller(const ModelData_Model& model, const Handle(TDocStd_Document)& document,
             const Exchange_XCAFWriterBridge::Deferral& defer)
      : myDefer(defer),
        myScale(Base_Helper::UnitCoef(model.LengthUnit())),
        myShapes(XCAFDoc_DocumentTool::ShapeTool(document->Main())),
        myColors(XCAFDoc_DocumentTool::ColorTool(document->Main())) {}

  // The element's label, scaled by `scale` (a copy for each scale).
  TDF_Label Convert(const ModelData_SceneGraphElement& element, int depth, double scale = 1.0) {
    if (depth > kDeepestLevel) {
      throw Base_Exception("product structure deeper than 1024 levels");
    }
    if (const TDF_Label* found = myLabels.Find(element, scale)) {
      return *found;
    }
    TDF_Label label;
    switch (element.TypeId()) {
      case ModelData_TI_Part:
        label = PartLabel(ModelData_Part(element), Scaling(scale));
        break;
      case ModelData_TI_Assembly:
      case ModelData_TI_Instance: {
        std::vector<ModelData_Instance> instances;
        if (element.TypeId() == ModelData_TI_Assembly) {
          instances = ModelData_Assembly(element).Instances();
        } else {
          instances.push_back(ModelData_Instance(element));
        }
        std::vector<std::pair<TDF_Label, ModelData_Instance>> children;
        std::vector<TopLoc_Location> locations;
        for (const ModelData_Instance& instance : instances) {
          const ModelData_SceneGraphElement reference = instance.Reference();
          if (reference.IsNull()) continue;
          SplitPlacement placement = Split(instance.Transformation(), scale);
          const TDF_Label referred = Convert(reference, depth + 1, placement.scale);
          if (referred.IsNull()) continue;
          placement.location.SetTranslationPart(placement.location.TranslationPart() * myScale);
          children.emplace_back(referred, instance);
          locations.push_back(Placed(placement.location));
        }
        if (children.empty()) {
          // Nothing below writes anything: remembered, so that the other
          // paths to a shared assembly do not walk it again.
          myLabels.Add(element, scale, label);
          return label;
        }
        label = myShapes->NewShape();
        for (std::size_t i = 0; i < children.size(); ++i) {
          const TDF_Label component = myShapes->AddComponent(label, children[i].first, locations[i]);
          Name(component, children[i].second.Name());
          Color(myColors, component, children[i].second.Appearance(), XCAFDoc_ColorGen);
        }
        break;
      }
      default:
        return label;
    }
    if (!label.IsNull()) {
      Name(label, element.Name());
      Color(myColors, label, element.Appearance(), XCAFDoc_ColorGen);
    }
    // A part that writes nothing is remembered too: warned about once, not
    // once per path.
    myLabels.Add(element, scale, label);
    return label;
  }

  std::size_t Shapes() const noexcept { return myCount; }

private:
  // The part's bodies in millimetres, transformed by what OpenCASCADE's
  // locations cannot hold (a scale; identity otherwise); a part without
  // B-rep gives its triangles as faces.
  TDF_Label PartLabel(const ModelData_Part& part, const gp_Trsf& placement) {
    gp_Trsf scale;
    scale.SetScale(gp_Pnt(0, 0, 0), myScale);
    gp_Trsf whole = placement;
    whole.SetTranslationPart(whole.TranslationPart() * myScale);
    whole.Multiply(scale);
    const ModelData_BRepRepresentation brep = part.BRepRepresentation();
    const std::vector<ModelData_Shape> roots = brep.IsNull() ? std::vector<ModelData_Shape>() : brep.Roots();
    if (roots.empty()) {
      const TDF_Label faceted = FacetedLabel(part, whole);
      if (faceted.IsNull() && brep.IsNull()) {
        Base_Logger& logger = Base_Logger::GlobalInstance();
        if (logger.CanAccept(Base_Logger::Warning)) {
          logger.ForcedLog(Base_Logger::Warning,
                           Base_UTF16String("part \"") + part.Name() + "\" has no B-rep and is not written",
                           {__FILE__, __func__, __LINE__});
        }
      }
      return faceted;
    }
    const bool transformed = whole.Form() != gp_Identity;
    // Bodies, their copies, and the map from their sub-shapes to the copies'.
    std::vector<TopoDS_Shape> bodies;
    std::vector<std::unique_ptr<BRepBuilderAPI_Transform>> copies;
    for (const ModelData_Shape& root : roots) {
      if (transformed) {
        copies.push_back(std::make_unique<BRepBuilderAPI_Transform>(root.Shape(), whole, true));
        bodies.push_back(copies.back()->Shape());
      } else {
        bodies.push_back(root.Shape());
      }
    }
    TopoDS_Shape shape = bodies[0];
    if (bodies.size() > 1) {
      BRep_Builder builder;
      TopoDS_Compound compound;
      builder.MakeCompound(compound);
      for (const TopoDS_Shape& body : bodies) builder.Add(compound, body);
      shape = compound;
    }
    const TDF_Label label = myShapes->AddShape(shape, false);
    ++myCount;
    // A copy answers only for the sub-shapes of its own body and throws
    // for any other, so each body's sub-shapes ask their body's copy.
    std::vector<TopTools_IndexedMapOfShape> bodySubshapes(copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) TopExp::MapShapes(roots[i].Shape(), bodySubshapes[i]);
    auto mapped = [&](const TopoDS_Shape& original) {
      for (std::size_t i = 0; i < copies.size(); ++i) {
        if (!bodySubshapes[i].Contains(original)) continue;
        const TopoDS_Shape& modified = copies[i]->ModifiedShape(original);
        if (!modified.IsNull()) return modified;
      }
      return original;
    };
    for (std::size_t i = 0; i < roots.size(); ++i) {
      const Base_UTF16String name = brep.Name(roots[i].Shape());
      const ModelData_Appearance appearance = brep.Appearance(roots[i].Shape());
      if (bodies.size() > 1 && (!name.IsEmpty() || !appearance.IsNull())) {
        const TDF_Label body = myShapes->AddSubShape(label, bodies[i]);
        if (!body.IsNull()) {
          Name(body, name);
          Color(myColors, body, appearance, XCAFDoc_ColorGen);
        }
      } else if (bodies.size() == 1) {
        Color(myColors, label, appearance, XCAFDoc_ColorGen);
      }
    }
    std::vector<std::pair<TopoDS_Shape, ModelData_Appearance>> subshapes;
    {
      std::lock_guard<std::recursive_mutex> lock(brep.Impl().lazy.Lock());
      NCollection_DataMap<TopoDS_Shape, ModelData_Appearance, TopTools_ShapeMapHasher>::Iterator it(
          brep.Impl().appearances);
      for (; it.More(); it.Next()) {
        bool isRoot = false;
        for (const ModelData_Shape& root : roots) isRoot = isRoot || root.Shape().IsSame(it.Key());
        if (!isRoot) subshapes.emplace_back(it.Key(), it.Value());
      }
    }
    for (const auto& [subshape, appearance] : subshapes) {
      const TDF_Label sub = myShapes->AddSubShape(label, mapped(subshape));
      if (!sub.IsNull()) {
        Color(myColors, sub, appearance, XCAFDoc_ColorSurf);
      }
    }
    return label;
  }

  // The triangle sets of the part's finest polygonal representation, each
  // as a shell of planar faces (Exchange_FacetedShell) with the set's
  // colour, transformed; a null label when no set gives a face.
  TDF_Label FacetedLabel(const ModelData_Part& part, const gp_Trsf& transformation) {
    const ModelData_PolyRepresentation poly = part.FinestPolyRepresentation();
    if (poly.IsNull()) {
      return {};
    }
    std::vector<std::pair<TopoDS_Shell, ModelData_Appearance>> shells;
    const ModelData_PolyShapeList sets = poly.Get();
    for (std::size_t s = 0; s < sets.Size(); ++s) {
      const ModelData_IndexedTriangleSet& set = sets.Element(s);
      Exchange_FacetedShell::Facets facets = Exchange_FacetedShell::Collect(set, transformation);
      if (facets.triangles.empty()) continue;
      TopoDS_Shell shell =
          myDefer ? myDefer(std::move(facets)) : Exchange_FacetedShell::Make(facets);
      shells.emplace_back(std::move(shell), set.Appearance());
    }
    if (shells.empty()) {
      return {};
    }
    TopoDS_Shape shape = shells[0].first;
    if (shells.size() > 1) {
      BRep_Builder builder;
      TopoDS_Compound compound;
      builder.MakeCompound(compound);
      for (const auto& shell : shells) builder.Add(compound, shell.first);
      shape = compound;
    }
    const TDF_Label label = myShapes->AddShape(shape, false);
    ++myCount;
    for (const auto& [shell, appearance] : shells) {
      if (shells.size() == 1) {
        Color(myColors, label, appearance, XCAFDoc_ColorGen);
      } else if (!appearance.IsNull()) {
        const TDF_Label sub = myShapes->AddSubShape(label, shell);
        if (!sub.IsNull()) Color(myColors, sub, appearance, XCAFDoc_ColorGen);
      }
    }
    return label;
  }

  const Exchange_XCAFWriterBridge::Deferral& myDefer;
  double myScale;
  Handle(XCAFDoc_ShapeTool) myShapes;
  Handle(XCAFDoc_ColorTool) myColors;
  LabelCache myLabels;
  std::size_t myCount = 0;
};

}  // namespace

std::size_t Exchange_XCAFWriterBridge::FillBReps(const ModelData_Model& model, const Handle(TDocStd_Document)& document,
                                                const Deferral& defer) {
  BRepFiller filler(model, document, defer);
  for (ModelData_Model::ElementIterator it(model); it.HasNext();) {
    filler.Convert(it.Next(), 1);
  }
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->UpdateAssemblies();
  return filler.Shapes();
}

std::size_t Exchange_XCAFWriterBridge::FillMeshes(const ModelData_Model& model, unsigned levelMask,
                                                  const Handle(TDocStd_Document)& document) {
  MeshFiller filler(levelMask, document);
  for (ModelData_Model::ElementIterator it(model); it.HasNext();) {
    filler.Convert(it.Next(), 1);
  }
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->UpdateAssemblies();
  return filler.Triangles();
}

}  // namespace ferrox
