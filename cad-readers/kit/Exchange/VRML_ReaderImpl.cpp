/*
 * Reads a VRML 2.0 scene and turns its faces into triangle sets. Both ReadFile overloads end in
 * Read, which examines the raw text, lets OpenCASCADE parse it and has SceneCheck walk the nodes
 * before the scene is kept in myScene. Transfer then converts that scene, so it needs a successful
 * read first and returns false without one. Read failures are logged and returned as false, while
 * an OpenCASCADE failure during conversion is thrown as Base_Exception.
 */
#include "kit/Exchange/VRML_ReaderImpl.h"

#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <VrmlData_Coordinate.hxx>
#include <VrmlData_DataMapOfShapeAppearance.hxx>
#include <VrmlData_Group.hxx>
#include <VrmlData_IndexedFaceSet.hxx>
#include <VrmlData_IndexedLineSet.hxx>
#include <VrmlData_Material.hxx>
#include <VrmlData_Scene.hxx>
#include <VrmlData_ShapeNode.hxx>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "kit/ModelData/ModelData_RepresentationMask.h"

namespace ferrox {

namespace {

const char* StatusText(int status) {
  switch (status) {
    case VrmlData_EmptyData: return "no VRML data";
    case VrmlData_NotVrmlFile: return "not a VRML 2.0 file";
    case VrmlData_EndOfFile: return "unexpected end of the file";
    case VrmlData_CannotOpenFile: return "an inlined file cannot be opened";
    case VrmlData_NumericInputError:
    case VrmlData_IrrelevantNumber: return "a number cannot be read";
    case VrmlData_BooleanInputError: return "a boolean cannot be read";
    case VrmlData_StringInputError: return "a string cannot be read";
    case VrmlData_NodeNameUnknown: return "a node name is not defined";
    case VrmlData_NonPositiveSize: return "a size is not positive";
    case VrmlData_ReadUnknownNode: return "an unknown node";
    case VrmlData_NonSupportedFeature:
    case VrmlData_NotImplemented: return "a feature the reader does not support";
    default: return "a syntax error";
  }
}

// The explicit cast lets the values stand in braced float lists, where narrowing from double does
// not compile.
float Component(double value) { return static_cast<float>(value); }

// Whether the text holds an Inline node: the word outside comments and
// strings.
bool NamesInline(const std::string& text) {
  // Letters, digits, '_', '-' and bytes from 0x80 up form words, so "InlineBox" or "my-Inline" is
  // a different word and does not match.
  const auto word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '#') {
      // A comment on the last line has no newline: find gives npos, and min brings it back to the
      // text's size, which ends the loop.
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Steps over the escaped character, so that \" does not end the string.
        if (text[i] == '\\') ++i;
      }
    } else if (word(c)) {
      // The scan leaves i on the word's last character, and the outer loop moves past it.
      const std::size_t start = i;
      while (i + 1 < text.size() && word(text[i + 1])) ++i;
      if (text.compare(start, i + 1 - start, "Inline") == 0) {
        return true;
      }
    }
  }
  return false;
}

// Bounds the recursion of SceneCheck::Visit. Top-level nodes are at depth 1, so level 1024 still
// passes and 1025 is refused.
constexpr int kDeepestLevel = 1024;

// Whether every index of the polygons names one of count points.
bool IndicesWithin(std::size_t polygons, const Standard_Integer** arrays, std::size_t count) {
  for (std::size_t i = 0; i < polygons; ++i) {
    if (arrays == nullptr || arrays[i] == nullptr) {
      return false;
    }
    // Each array starts with its number of corners, followed by the indices: {3, 0, 1, 2} passes
    // with 3 points, {3, 0, 1, 3} does not.
    const Standard_Integer corners = arrays[i][0];
    for (Standard_Integer c = 1; c <= corners; ++c) {
      // The sign is tested first, because a negative index cast to size_t would become a huge
      // number.
      if (arrays[i][c] < 0 || static_cast<std::size_t>(arrays[i][c]) >= count) {
        return false;
      }
    }
  }
  return true;
}

// Why OpenCASCADE cannot convert a scene safely. Its conversion reads the
// coordinates of a face or line set without checking that there are any,
// or that an index names one of them, and follows groups without a limit:
// a group may hold itself through USE, and groups used twice in each of
// many levels make a scene of exponentially many shapes.
class SceneCheck {
public:
  // The reason, or null when the node can be converted.
  const char* Check(const Handle(VrmlData_Node)& node, int depth) {
    // Counted in double, as repeated doubling could overflow an integer. The sum in myShapes runs
    // over all the nodes given to this object, so one SceneCheck must serve the whole scene.
    double shapes = 0;
    const char* reason = Visit(node, depth, shapes);
    myShapes += shapes;
    if (reason == nullptr && myShapes > kMostShapes) {
      return "the scene places more than 1000000 shapes";
    }
    return reason;
  }

private:
  static constexpr double kMostShapes = 1e6;

  // Adds the shapes the node places to shapes.
  const char* Visit(const Handle(VrmlData_Node)& node, int depth, double& shapes) {
    if (node.IsNull()) {
      return nullptr;
    }
    if (depth > kDeepestLevel) {
      return "scene nested deeper than 1024 levels";
    }
    // A node already finished adds its stored count without another walk, which keeps the check
    // short even where groups are reused many times. Take groups that each use the one below
    // twice, the lowest using one shape twice: level 1 places 2 shapes, level 2 places 4, and
    // level 20 places 1048576, over the limit.
    if (auto done = myPlaced.find(node.get()); done != myPlaced.end()) {
      shapes += done->second;
      return nullptr;
    }
    double placed = 0;
    if (const Handle(VrmlData_Group) group = Handle(VrmlData_Group)::DownCast(node); !group.IsNull()) {
      // myOpen holds the groups between the top node and this one; meeting one of them again means
      // a cycle.
      if (!myOpen.insert(node.get()).second) {
        return "a group that holds itself";
      }
      for (VrmlData_ListOfNode::Iterator it = group->NodeIterator(); it.More(); it.Next()) {
        if (const char* reason = Visit(it.Value(), depth + 1, placed)) {
          return reason;
        }
        if (placed > kMostShapes) {
          return "the scene places more than 1000000 shapes";
        }
      }
      // Closed again, so that a later sibling may reuse the group through USE. The early returns
      // skip this, as the caller gives up at the first reason.
      myOpen.erase(node.get());
    } else if (const Handle(VrmlData_ShapeNode) shape = Handle(VrmlData_ShapeNode)::DownCast(node);
               !shape.IsNull()) {
      if (const char* reason = UnsafeGeometry(shape->Geometry())) {
        return reason;
      }
      placed = 1;
    }
    // Nodes that are neither groups nor shapes are stored with 0.
    myPlaced.emplace(node.get(), placed);
    shapes += placed;
    return nullptr;
  }

  // Geometry that is null or of another kind fails both casts and passes. A set without polygons
  // passes even without coordinates, since there is no index to look up.
  static const char* UnsafeGeometry(const Handle(VrmlData_Geometry)& geometry) {
    const Standard_Integer** polygons = nullptr;
    if (const Handle(VrmlData_IndexedFaceSet) faces = Handle(VrmlData_IndexedFaceSet)::DownCast(geometry);
        !faces.IsNull()) {
      const std::size_t count = faces->Polygons(polygons);
      if (count > 0 && faces->Coordinates().IsNull()) {
        return "a face set without coordinates";
      }
      if (count > 0 && !IndicesWithin(count, polygons, faces->Coordinates()->Length())) {
        return "a coordinate index beyond the points";
      }
    } else if (const Handle(VrmlData_IndexedLineSet) lines = Handle(VrmlData_IndexedLineSet)::DownCast(geometry);
               !lines.IsNull()) {
      const std::size_t count = lines->Polygons(polygons);
      if (count > 0 && lines->Coordinates().IsNull()) {
        return "a line set without coordinates";
      }
      if (count > 0 && !IndicesWithin(count, polygons, lines->Coordinates()->Length())) {
        return "a coordinate index beyond the points";
      }
    }
    return nullptr;
  }

  // Shapes placed by each finished node, keyed by its address; the scene must outlive the check.
  std::unordered_map<const VrmlData_Node*, double> myPlaced;
  std::unordered_set<const VrmlData_Node*> myOpen;
  double myShapes = 0;
};

}  // namespace

VRML_ReaderImpl::VRML_ReaderImpl() { Base_Helper::InitStatic(); }

VRML_ReaderImpl::~VRML_ReaderImpl() = default;

unsigned VRML_ReaderImpl::GetRepresentations() const { return ModelData_RM_FinePoly; }

bool VRML_ReaderImpl::ReadFile(const Base_UTF16String& path) {
  // Dropped before anything can fail, so that Transfer after a failed read does not convert the
  // previous file's scene.
  myScene.reset();
  const std::string native = Base_FileSystemHelper::ToBoostPath(path).native();
  if (const std::string failure = Base_FileSystemHelper::RegularFileFailure(path); !failure.empty()) {
    LogParseFailure(path, Base_UTF16String(failure));
    return false;
  }
  std::ifstream file(native, std::ios::binary);
  if (!file) {
    LogParseFailure(path, Base_UTF16String(std::strerror(errno)));
    return false;
  }
  return Read(path, file);
}

bool VRML_ReaderImpl::ReadFile(std::istream& stream, const Base_UTF16String& name) {
  myScene.reset();
  return Read(name, stream);
}

bool VRML_ReaderImpl::Read(const Base_UTF16String& path, std::istream& stream) {
  std::string text;
  {
    // The whole text is held in memory because it is examined before the parser gets it.
    std::ostringstream whole;
    whole << stream.rdbuf();
    text = whole.str();
  }
  // The scene itself takes any first line as a comment; the format's
  // header names the version.
  if (text.compare(0, 10, "#VRML V2.0") != 0) {
    LogParseFailure(path, "not a VRML 2.0 file");
    return false;
  }
  // OpenCASCADE follows an Inline node to any path it names, the file itself
  // included, and recurses until the stack overflows on a file that inlines
  // itself: such files are refused.
  if (NamesInline(text)) {
    LogParseFailure(path, "the file inlines other files, which are not read");
    return false;
  }
  // The body starts at the newline that ends the header, so the scene's first line is empty. A
  // file of the header alone has no newline and gives an empty body.
  std::istringstream body(text.substr(std::min(text.size(), text.find('\n'))));
  try {
    // Held locally and moved to myScene only once parsing and checking have both succeeded.
    auto scene = std::make_unique<VrmlData_Scene>();
    *scene << body;
    if (scene->Status() != VrmlData_StatusOK) {
      LogParseFailure(path, StatusText(scene->Status()));
      return false;
    }
    SceneCheck check;
    for (VrmlData_Scene::Iterator it = scene->GetIterator(); it.More(); it.Next()) {
      if (const char* reason = check.Check(it.Value(), 1)) {
        LogParseFailure(path, reason);
        return false;
      }
    }
    myScene = std::move(scene);
    return true;
  } catch (const Standard_Failure& failure) {
    LogParseFailure(path, Base_UTF16String(failure.GetMessageString()));
    return false;
  }
}

bool VRML_ReaderImpl::Transfer(ModelData_Model& model) {
  if (!myScene) {
    return false;
  }
  // VRML is in metres; the model in the unit asked for.
  const double factor = RequestedUnitFactor() > 0 ? RequestedUnitFactor() : 1.0;
  // The factor is in millimetres per unit, and 1 stands in when none is requested: a metre becomes
  // 1000, or about 39.37 with a factor of 25.4.
  const double scale = 1000.0 / factor;
  ModelData_AppearanceRepository repository = model.ModelImpl().AppearanceRepository();
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
  std::size_t sets = 0;
  try {
    VrmlData_DataMapOfShapeAppearance appearances;
    // Also fills the map from each shape's TShape to its appearance, which is looked up per face
    // below.
    const TopoDS_Shape shape = myScene->GetShape(appearances);
    // The explorer visits every occurrence of a face, so geometry placed twice yields two sets,
    // each with its own location.
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
      const TopoDS_Face& face = TopoDS::Face(faces.Current());
      TopLoc_Location location;
      const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
      if (triangulation.IsNull() || triangulation->NbTriangles() == 0) {
        continue;
      }
      const gp_Trsf& placement = location.Transformation();
      // Reversal and mirroring each flip the winding, and together they cancel out, hence the
      // comparison.
      const bool reversed = (face.Orientation() == TopAbs_REVERSED) != placement.IsNegative();
      const int nodes = triangulation->NbNodes();
      const bool normals = triangulation->HasNormals();
      ModelData_IndexedTriangleSet::Floats positions;
      ModelData_IndexedTriangleSet::Floats normalValues;
      ModelData_IndexedTriangleSet::Indices indices;
      positions.reserve(3 * static_cast<std::size_t>(nodes));
      for (int i = 1; i <= nodes; ++i) {
        // The scene's placement is in metres, so it is applied before the unit scale.
        const gp_Pnt point = triangulation->Node(i).Transformed(placement);
        positions.insert(positions.end(), {Component(point.X() * scale), Component(point.Y() * scale),
                                           Component(point.Z() * scale)});
        // Without normals normalValues stays empty. Normals take the placement but not the unit
        // scale, as a gp_Dir keeps unit length.
        if (normals) {
          gp_Dir normal = triangulation->Normal(i).Transformed(placement);
          if (face.Orientation() == TopAbs_REVERSED) {
            normal.Reverse();
          }
          normalValues.insert(normalValues.end(),
                              {Component(normal.X()), Component(normal.Y()), Component(normal.Z())});
        }
      }
      indices.reserve(3 * static_cast<std::size_t>(triangulation->NbTriangles()));
      for (int t = 1; t <= triangulation->NbTriangles(); ++t) {
        int a = 0, b = 0, c = 0;
        triangulation->Triangle(t).Get(a, b, c);
        if (a < 1 || b < 1 || c < 1 || a > nodes || b > nodes || c > nodes) {
          continue;  // an index the file gave beyond its points
        }
        if (reversed) {
          std::swap(b, c);
        }
        // OpenCASCADE numbers nodes from 1, the triangle set from 0: node 1 becomes index 0.
        indices.insert(indices.end(), {static_cast<std::uint32_t>(a - 1), static_cast<std::uint32_t>(b - 1),
                                       static_cast<std::uint32_t>(c - 1)});
      }
      // Reached when every triangle was skipped for its indices; the face then gives no set.
      if (indices.empty()) {
        continue;
      }
      ModelData_IndexedTriangleSet set(std::move(positions), std::move(normalValues), std::move(indices));
      // Seek returns null for a shape without an entry; such a set, like one without a material,
      // is added with no appearance.
      if (const Handle(VrmlData_Appearance)* appearance = appearances.Seek(face.TShape());
          appearance != nullptr && !appearance->IsNull() && !(*appearance)->Material().IsNull()) {
        const Handle(VrmlData_Material)& material = (*appearance)->Material();
        const Quantity_Color& diffuse = material->DiffuseColor();
        const double transparency = material->Transparency();
        // Transparency is clamped to 0..1 and inverted: 0.25 gives alpha 0.75, 1.5 gives 0. A
        // value that is not finite counts as opaque.
        const double alpha = std::isfinite(transparency) ? 1.0 - std::fmin(1.0, std::fmax(0.0, transparency)) : 1.0;
        set.SetAppearance(repository.Insert(ModelData_Color(Component(diffuse.Red()), Component(diffuse.Green()),
                                                            Component(diffuse.Blue()), Component(alpha))));
      }
      poly.Add(std::move(set));
      ++sets;
    }
  } catch (const Standard_Failure& failure) {
    // The part is created only after this block, so a failed conversion adds none to the model.
    throw Base_Exception(Base_UTF16String("VRML conversion failed: ") + failure.GetMessageString());
  }
  // A scene without triangles adds no part, yet the transfer still succeeds.
  if (sets > 0) {
    ModelData_Part part = ModelData_Part::Create(DocumentName());
    part.AddRepresentation(poly);
    model.AddRoot(part);
  }
  return true;
}

}  // namespace ferrox
