/*
 * Turns a model into summary counts, dump text, missing-reference lines and the decision whether
 * to mesh. The numbers come from the structure counts, which can also refuse a model before it is
 * walked; the texts and the decision come from visitors passed to the model's Accept. The dump
 * visitor follows every path and keeps its indentation by pairing enter and leave calls, while the
 * others go into a shared assembly once.
 */
#include "ModelSummary.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <TopTools_MapOfShape.hxx>
#include <TopoDS_Iterator.hxx>

#include "kit/Base/Base_Exception.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelG/ModelG_StructureCounts.h"

using namespace ferrox;

namespace {

// The representation must not be null; the callers test that first. An empty list gives 0.
std::size_t TriangleCount(const ModelData_PolyRepresentation& poly) {
  std::size_t count = 0;
  const ModelData_PolyShapeList sets = poly.Get();
  for (std::size_t i = 0; i < sets.Size(); ++i) {
    count += sets.Element(i).NumberOfFaces();
  }
  return count;
}

// An appearance as the dump prints it: "colour r g b a", or "material" with
// the material's ambient, diffuse, specular and emission colours (r g b a
// each) and its shininess.
std::string AppearanceText(const ModelData_Appearance& appearance) {
  // Starts with a space, so the result can be joined straight to the word before it. A %g number
  // takes at most 13 characters ("-1.23457e-308"), so four with their spaces need 56 of the 96.
  auto rgba = [](const ModelData_Color& c) {
    char text[96];
    std::snprintf(text, sizeof(text), " %g %g %g %g", c.R(), c.G(), c.B(), c.A());
    return std::string(text);
  };
  // Whatever has no colour is printed as a material; null appearances do not get this far, since
  // the tally drops them.
  if (appearance.HasColor()) {
    return "colour" + rgba(appearance.Color());
  }
  const ModelData_Material material = appearance.Material();
  char shininess[32];
  std::snprintf(shininess, sizeof(shininess), " shininess %g", material.Shininess());
  return "material ambient" + rgba(material.AmbientColor()) + " diffuse" + rgba(material.DiffuseColor()) +
         " specular" + rgba(material.SpecularColor()) + " emission" + rgba(material.EmissionColor()) + shininess;
}

// The distinct appearances of a representation in the order first met, each
// with the number of shapes or triangle sets that carry it.
class AppearanceTally {
public:
  void Add(const ModelData_Appearance& appearance) {
    if (appearance.IsNull()) {
      return;
    }
    const auto found = myIndex.find(appearance);
    if (found != myIndex.end()) {
      ++myCounts[found->second].second;
      return;
    }
    // The size is taken before the vector grows, so it is the position of the new entry; with the
    // two lines swapped the index would be one too high. Red, blue, red gives (red, 2), (blue, 1).
    myIndex.emplace(appearance, myCounts.size());
    myCounts.emplace_back(appearance, 1);
  }
  const std::vector<std::pair<ModelData_Appearance, std::size_t>>& Counts() const { return myCounts; }

private:
  // Positions in myCounts; they stay valid because entries are only ever appended.
  std::unordered_map<ModelData_Appearance, std::size_t, ModelData_AppearanceHash> myIndex;
  std::vector<std::pair<ModelData_Appearance, std::size_t>> myCounts;
};

// Every distinct shape of the B-rep's roots, each once, with its appearance.
void TallyBRep(const ModelData_BRepRepresentation& brep, AppearanceTally& tally) {
  // This map ignores orientation, so an edge shared by two faces counts once. A plain box gives 34
  // shapes: 1 solid, 1 shell, 6 faces, 6 wires, 12 edges and 8 vertices.
  TopTools_MapOfShape seen;
  std::vector<TopoDS_Shape> pending;
  for (const ModelData_Shape& root : brep.Roots()) {
    pending.push_back(root.Shape());
  }
  // A stack instead of recursion. The last one pushed is taken first, so the last root is tallied
  // first, which decides the order of the appearance lines.
  while (!pending.empty()) {
    const TopoDS_Shape shape = pending.back();
    pending.pop_back();
    if (shape.IsNull() || !seen.Add(shape)) {
      continue;
    }
    tally.Add(brep.Appearance(shape));
    for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
      pending.push_back(it.Value());
    }
  }
}

// Writes the dump while walking. It adds to the counts too, but the numbers that Of returns are
// set after the walk.
class Counter : public ModelData_ElementVisitor {
public:
  explicit Counter(ModelSummary& summary) : mySummary(summary) {}

  void operator()(const ModelData_Part& part) override {
    ++mySummary.parts;
    Line("part \"" + Name(part) + "\"");
    ++myDepth;
    const ModelData_BRepRepresentation brep = part.BRepRepresentation();
    if (!brep.IsNull()) {
      const std::size_t bodies = brep.Roots().size();
      mySummary.brepBodies += bodies;
      Line("brep bodies " + std::to_string(bodies));
      AppearanceTally tally;
      TallyBRep(brep, tally);
      Appearances(tally, "shapes");
    }
    // Every level present gets a line, but only the finest adds to the total below: levels of 100
    // and 400 triangles add 400, not 500.
    for (unsigned level : {ModelData_RM_CoarsePoly, ModelData_RM_MediumPoly, ModelData_RM_FinePoly}) {
      const ModelData_PolyRepresentation poly = part.PolyRepresentation(level);
      if (!poly.IsNull()) {
        const std::size_t triangles = TriangleCount(poly);
        char text[96];
        std::snprintf(text, sizeof(text), "poly level 0x%02x sets %zu triangles %zu", level, poly.Get().Size(),
                      triangles);
        Line(text);
        AppearanceTally tally;
        const ModelData_PolyShapeList sets = poly.Get();
        for (std::size_t i = 0; i < sets.Size(); ++i) {
          tally.Add(sets.Element(i).Appearance());
        }
        Appearances(tally, "sets");
      }
    }
    const ModelData_PolyRepresentation finest = part.FinestPolyRepresentation();
    const std::size_t triangles = finest.IsNull() ? 0 : TriangleCount(finest);
    mySummary.triangles += triangles;
    // The insert stands last, so it runs only for empty parts, and a part reached by several paths
    // is counted once.
    if (triangles == 0 && (brep.IsNull() || brep.Roots().empty()) && myParts.insert(part).second) {
      ++mySummary.emptyParts;
    }
    --myDepth;
  }
  bool VisitEnter(const ModelData_Assembly& assembly) override {
    ++mySummary.assemblies;
    Line("assembly \"" + Name(assembly) + "\"");
    ++myDepth;
    return true;
  }
  void VisitLeave(const ModelData_Assembly&) override { --myDepth; }
  bool VisitEnter(const ModelData_Instance& instance) override {
    ++mySummary.instances;
    const gp_Trsf trsf = instance.Transformation().Trsf();
    std::string matrix;
    // gp_Trsf counts from 1. Column 4 is the translation; the fourth row of the matrix, 0 0 0 1,
    // is not printed.
    for (int row = 1; row <= 3; ++row) {
      for (int column = 1; column <= 4; ++column) {
        char number[32];
        // 17 significant digits let a double be read back exactly.
        std::snprintf(number, sizeof(number), " %.17g", trsf.Value(row, column));
        matrix += number;
      }
    }
    Line("instance \"" + Name(instance) + "\"" + matrix);
    ++myDepth;
    return true;
  }
  void VisitLeave(const ModelData_Instance&) override { --myDepth; }

private:
  static std::string Name(const ModelData_BaseObject& object) { return object.Name().ToUTF8().String(); }
  // One line per appearance of a representation, below it.
  void Appearances(const AppearanceTally& tally, const char* carriers) {
    ++myDepth;
    for (const auto& [appearance, count] : tally.Counts()) {
      Line("appearance " + AppearanceText(appearance) + " " + carriers + " " + std::to_string(count));
    }
    --myDepth;
  }
  void Line(const std::string& text) {
    // Two spaces per level, so depth 3 indents by 6. The depth must not fall below 0: the cast
    // would turn it into a huge length, so each increase needs its matching decrease.
    mySummary.dump += std::string(2 * static_cast<std::size_t>(myDepth), ' ') + text + "\n";
  }

  ModelSummary& mySummary;
  int myDepth = 0;
  std::unordered_set<ModelData_SceneGraphElement, Base_HandleHash> myParts;  // the empty ones met
};

// Enters each assembly once: what lies below a shared one was met the first
// time, so the walk covers the instance graph instead of every path.
class OncePerAssembly : public ModelData_ElementVisitor {
public:
  bool VisitEnter(const ModelData_Assembly& assembly) override { return myEntered.insert(assembly).second; }

private:
  std::unordered_set<ModelData_SceneGraphElement, Base_HandleHash> myEntered;
};

// The instances in walk order, each once.
class InstanceOrder : public OncePerAssembly {
public:
  // Hides the assembly overload of the base class by name only; the walk still reaches that one
  // through the virtual call.
  bool VisitEnter(const ModelData_Instance& instance) override {
    if (!mySeen.insert(instance).second) {
      return false;
    }
    instances.push_back(instance);
    return true;
  }
  std::vector<ModelData_SceneGraphElement> instances;

private:
  std::unordered_set<ModelData_SceneGraphElement, Base_HandleHash> mySeen;
};

// A part may be met more than once, which does no harm, as the flags only go from false to true.
// Once triangles are found, no more are counted.
class MeshNeed : public OncePerAssembly {
public:
  void operator()(const ModelData_Part& part) override {
    hasBRep = hasBRep || !part.BRepRepresentation().IsNull();
    const ModelData_PolyRepresentation poly = part.FinestPolyRepresentation();
    hasTriangles = hasTriangles || (!poly.IsNull() && TriangleCount(poly) > 0);
  }
  bool hasBRep = false;
  bool hasTriangles = false;
};

}  // namespace

ModelSummary ModelSummary::Of(const ModelData_Model& model, bool withDump) {
  const ModelG_StructureCounts counts = ModelG_StructureCounts::Of(model, true);
  // Checked before the dump, whose paths multiply with sharing: 20 nested levels, each using the
  // next one twice, make 2^20 = 1048576 paths.
  if (const std::string refusal = counts.Refusal(); !refusal.empty()) {
    throw Base_Exception(refusal);
  }
  ModelSummary summary;
  if (withDump) {
    Counter counter(summary);
    model.Accept(counter);
  }
  // Set after the walk, so these replace what Counter added; with or without a dump the numbers
  // are the same.
  summary.parts = counts.parts;
  summary.instances = counts.instances;
  summary.assemblies = counts.assemblies;
  summary.brepBodies = counts.brepBodies;
  summary.triangles = counts.triangles;
  summary.emptyParts = counts.emptyParts;
  return summary;
}

std::string ModelSummary::MissingReferences(const ModelData_Model& model,
                                            const Base_ReaderSharedData::MissingReferenceTable& record) {
  if (record.empty()) {
    return {};
  }
  InstanceOrder order;
  model.Accept(order);
  std::vector<ModelData_SceneGraphElement> elements;
  for (const ModelData_SceneGraphElement& instance : order.instances) {
    if (record.count(instance) != 0) {
      elements.push_back(instance);
    }
  }
  std::vector<ModelData_SceneGraphElement> others;
  // What the walk did not meet. The sort by name keeps the order in which the record is stored out
  // of the output: if only X is met, a record of B, X and A gives X, A, B.
  for (const auto& entry : record) {
    if (std::find(elements.begin(), elements.end(), entry.first) == elements.end()) {
      others.push_back(entry.first);
    }
  }
  std::sort(others.begin(), others.end(), [](const ModelData_SceneGraphElement& a, const ModelData_SceneGraphElement& b) {
    return a.Name().ToUTF8().String() < b.Name().ToUTF8().String();
  });
  elements.insert(elements.end(), others.begin(), others.end());
  std::string lines;
  for (const ModelData_SceneGraphElement& element : elements) {
    // The lookup cannot fail, since the elements were all taken from the record. An element with
    // two paths gives two lines.
    for (const Base_UTF16String& path : record.at(element)) {
      lines += "missing reference: " + path.ToUTF8().String() + " (instance " + element.Name().ToUTF8().String() + ")\n";
    }
  }
  return lines;
}

bool ModelSummary::NeedsMeshing(const ModelData_Model& model) {
  MeshNeed need;
  model.Accept(need);
  // One part with triangles is enough for false, even if others hold only a B-rep; a model with
  // neither gives false too.
  return need.hasBRep && !need.hasTriangles;
}
