#include "kit/Exchange/Exchange_GltfSceneWriter.h"

#include <Graphic3d_Mat4.hxx>
#include <Message_ProgressRange.hxx>
#include <NCollection_IndexedMap.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <RWGltf_GltfOStreamWriter.hxx>
#include <RWGltf_GltfRootElement.hxx>
#include <RWGltf_GltfSceneNodeMap.hxx>
#include <TDF_LabelMapHasher.hxx>
#include <TDF_LabelSequence.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFDoc_VisMaterial.hxx>
#include <XCAFDoc_VisMaterialTool.hxx>
#include <XCAFPrs_Style.hxx>

#include <array>
#include <climits>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/Exchange_MemoryFileSystem.h"

namespace ferrox {

namespace gltf_scene {

// A node's own part of the output: its name and placement relative to its
// parent, the same for every path through its label.
struct Placement {
  std::string name;
  bool hasMatrix = false;
  std::array<double, 16> matrix{};  // column by column
};

// A shape label reached with one inherited style: an assembly's children, or
// a leaf's mesh key. Every path through the same label and style gives the
// same subtree.
struct Node {
  bool assembly = false;
  std::uint64_t size = 1;  // nodes in the subtree, stopping past the bound
  std::size_t key = 0;     // a leaf's index into the mesh keys
  std::vector<std::pair<const Placement*, const Node*>> children;
};

struct StateKey {
  TDF_Label label;
  int style;
  bool operator==(const StateKey& other) const noexcept { return style == other.style && label == other.label; }
};

struct StateHash {
  std::size_t operator()(const StateKey& key) const noexcept {
    return static_cast<std::size_t>(TDF_LabelMapHasher::HashCode(key.label, INT_MAX)) * 31 +
           static_cast<std::size_t>(key.style);
  }
};

struct LabelHash {
  std::size_t operator()(const TDF_Label& label) const noexcept {
    return static_cast<std::size_t>(TDF_LabelMapHasher::HashCode(label, INT_MAX));
  }
};

std::uint64_t Bounded(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t sum = a + b;
  return sum > Exchange_GltfSceneWriter::kMaxNodes ? Exchange_GltfSceneWriter::kMaxNodes + 1 : sum;
}

struct Graph {
  std::deque<Placement> placements;
  std::deque<Node> nodes;
  std::vector<std::pair<const Placement*, const Node*>> roots;
  std::uint64_t size = 0;
  // The leaves' distinct (part label, inherited style), in the order a walk
  // of every path first meets them, and the wrapper assembly written for
  // each.
  std::vector<std::pair<TDF_Label, int>> keys;
  std::vector<TDF_Label> wrappers;
  std::vector<int> meshes;  // per key: its mesh's index, or -1 without one
};

// Builds the graph of (label, inherited style) states as OpenCASCADE's
// document explorer styles its nodes: a node takes its parent's style, then
// the colours and material of the label it refers to, then those of its own
// (instance) label.
class GraphBuilder {
public:
  template <typename NameOf, typename PlacementOf>
  GraphBuilder(const Handle(TDocStd_Document)& document, NameOf nameOf, PlacementOf placementOf)
      : myColors(XCAFDoc_DocumentTool::ColorTool(document->Main())),
        myMaterials(XCAFDoc_DocumentTool::VisMaterialTool(document->Main())),
        myNameOf(std::move(nameOf)),
        myPlacementOf(std::move(placementOf)) {}

  void AddRoot(Graph& graph, const TDF_Label& root) {
    TDF_Label referred = root;
    if (XCAFDoc_ShapeTool::IsReference(root)) XCAFDoc_ShapeTool::GetReferredShape(root, referred);
    XCAFPrs_Style style;
    Fill(style, referred);
    Fill(style, root);
    const Node* node = Visit(graph, referred, Intern(style));
    graph.roots.emplace_back(PlacementFor(graph, root, referred), node);
    graph.size = Bounded(graph.size, node->size);
  }

  const XCAFPrs_Style& Style(int index) const { return myStyles.FindKey(index); }

private:
  void Fill(XCAFPrs_Style& style, const TDF_Label& label) const {
    Quantity_ColorRGBA rgba;
    Quantity_Color rgb;
    if (myColors->GetColor(label, XCAFDoc_ColorGen, rgba)) {
      style.SetColorCurv(rgba.GetRGB());
      style.SetColorSurf(rgba);
    }
    if (myColors->GetColor(label, XCAFDoc_ColorSurf, rgba)) style.SetColorSurf(rgba);
    if (myColors->GetColor(label, XCAFDoc_ColorCurv, rgb)) style.SetColorCurv(rgb);
    if (!myMaterials.IsNull()) {
      const Handle(XCAFDoc_VisMaterial) material = myMaterials->GetShapeMaterial(label);
      if (!material.IsNull()) style.SetMaterial(material);
    }
  }

  int Intern(const XCAFPrs_Style& style) { return myStyles.Add(style); }

  const Placement* PlacementFor(Graph& graph, const TDF_Label& label,
                                const TDF_Label& referred) {
    const auto found = myPlacements.find(label);
    if (found != myPlacements.end()) return found->second;
    Placement& placement = graph.placements.emplace_back();
    placement.name = myNameOf(label, referred);
    myPlacementOf(label, placement);
    myPlacements.emplace(label, &placement);
    return &placement;
  }

  const Node* Visit(Graph& graph, const TDF_Label& label, int style) {
    const StateKey key{label, style};
    const auto found = myStates.find(key);
    if (found != myStates.end()) return found->second;
    Node& node = graph.nodes.emplace_back();
    myStates.emplace(key, &node);
    if (!XCAFDoc_ShapeTool::IsAssembly(label)) {
      node.key = graph.keys.size();
      graph.keys.emplace_back(label, style);
      return &node;
    }
    node.assembly = true;
    TDF_LabelSequence components;
    XCAFDoc_ShapeTool::GetComponents(label, components, false);
    for (TDF_LabelSequence::Iterator it(components); it.More(); it.Next()) {
      const TDF_Label& component = it.Value();
      TDF_Label referred;
      if (!XCAFDoc_ShapeTool::GetReferredShape(component, referred)) continue;
      XCAFPrs_Style childStyle = Style(style);
      Fill(childStyle, referred);
      Fill(childStyle, component);
      const Node* child = Visit(graph, referred, Intern(childStyle));
      node.children.emplace_back(PlacementFor(graph, component, referred), child);
      node.size = Bounded(node.size, child->size);
    }
    return &node;
  }

  Handle(XCAFDoc_ColorTool) myColors;
  Handle(XCAFDoc_VisMaterialTool) myMaterials;
  std::function<std::string(const TDF_Label&, const TDF_Label&)> myNameOf;
  std::function<void(const TDF_Label&, Placement&)> myPlacementOf;
  NCollection_IndexedMap<XCAFPrs_Style, XCAFPrs_Style> myStyles;
  std::unordered_map<StateKey, const Node*, StateHash> myStates;
  std::unordered_map<TDF_Label, const Placement*, LabelHash> myPlacements;
};

// Writes the nodes of one subtree in the order of their indices (a node,
// then each child's subtree), `first` being the subtree's first index.
void WriteSubtree(RWGltf_GltfOStreamWriter& json, const std::vector<int>& meshes, const Placement& placement,
                  const Node& node, std::uint64_t first) {
  json.StartObject();
  if (node.assembly) {
    json.Key("children");
    json.StartArray();
    std::uint64_t child = first + 1;
    for (const auto& entry : node.children) {
      json.Int(static_cast<int>(child));
      child += entry.second->size;
    }
    json.EndArray();
  }
  if (placement.hasMatrix) {
    json.Key("matrix");
    json.StartArray();
    for (const double value : placement.matrix) json.Double(value);
    json.EndArray();
  }
  if (!node.assembly && meshes[node.key] >= 0) {
    json.Key("mesh");
    json.Int(meshes[node.key]);
  }
  if (!placement.name.empty()) {
    json.Key("name");
    json.String(placement.name.c_str());
  }
  json.EndObject();
  std::uint64_t child = first + 1;
  for (const auto& [childPlacement, childNode] : node.children) {
    WriteSubtree(json, meshes, *childPlacement, *childNode, child);
    child += childNode->size;
  }
}

}  // namespace gltf_scene

using namespace gltf_scene;

Exchange_GltfSceneWriter::Exchange_GltfSceneWriter(const TCollection_AsciiString& file, bool binary)
    : RWGltf_CafWriter(file, binary) {}

Exchange_GltfSceneWriter::~Exchange_GltfSceneWriter() = default;

bool Exchange_GltfSceneWriter::Write(const Handle(TDocStd_Document)& document,
                                     const TColStd_IndexedDataMapOfStringString& fileInfo) {
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  TDF_LabelSequence roots;
  shapes->GetFreeShapes(roots);
  myGraph = std::make_unique<Graph>();
  // The graph serves this write only.
  struct Reset {
    std::unique_ptr<Graph>& graph;
    ~Reset() { graph.reset(); }
  } reset{myGraph};
  GraphBuilder builder(
      document,
      [this](const TDF_Label& label, const TDF_Label& referred) {
        return std::string(formatName(myNodeNameFormat, label, referred).ToCString());
      },
      [this](const TDF_Label& label, Placement& placement) {
        const TopLoc_Location location = XCAFDoc_ShapeTool::GetLocation(label);
        if (location.IsIdentity()) return;
        gp_Trsf transformation = location.Transformation();
        if (transformation.Form() == gp_Identity) return;
        myCSTrsf.TransformTransformation(transformation);
        Graphic3d_Mat4 matrix;
        transformation.GetMat4(matrix);
        if (matrix.IsIdentity()) return;
        placement.hasMatrix = true;
        for (int column = 0; column < 4; ++column) {
          for (int row = 0; row < 4; ++row) placement.matrix[4 * column + row] = matrix.GetValue(row, column);
        }
      });
  for (TDF_LabelSequence::Iterator it(roots); it.More(); it.Next()) builder.AddRoot(*myGraph, it.Value());
  if (myGraph->size > kMaxNodes) {
    throw Base_Exception("the scene holds more than " + std::to_string(kMaxNodes) +
                         " nodes (one for each place a part or assembly is used), more than are written");
  }
  // Each mesh key becomes a wrapper assembly whose one component carries the
  // key's style: the library's walk of the wrapper gives that component the
  // part's colours and then its own, which already hold the part's.
  const Handle(XCAFDoc_ColorTool) colors = XCAFDoc_DocumentTool::ColorTool(document->Main());
  const Handle(XCAFDoc_VisMaterialTool) materials = XCAFDoc_DocumentTool::VisMaterialTool(document->Main());
  TDF_LabelSequence wrappers;
  for (const auto& [label, styleIndex] : myGraph->keys) {
    const XCAFPrs_Style& style = builder.Style(styleIndex);
    const TDF_Label wrapper = shapes->NewShape();
    const TDF_Label component = shapes->AddComponent(wrapper, label, TopLoc_Location());
    if (style.IsSetColorSurf()) colors->SetColor(component, style.GetColorSurfRGBA(), XCAFDoc_ColorSurf);
    if (style.IsSetColorCurv()) colors->SetColor(component, style.GetColorCurv(), XCAFDoc_ColorCurv);
    if (!style.Material().IsNull()) materials->SetShapeMaterial(component, style.Material()->Label());
    myGraph->wrappers.push_back(wrapper);
    wrappers.Append(wrapper);
  }
  // A .glb's binary data goes to a scratch file that is read back into the
  // .glb and removed; it is kept in memory instead.
  std::optional<Exchange_MemoryFileSystem::Held> scratch;
  if (myIsBinary) scratch.emplace(Exchange_MemoryFileSystem::Instance().Hold(myBinFileNameFull.ToCString()));
  return Perform(document, wrappers, nullptr, fileInfo, Message_ProgressRange());
}

void Exchange_GltfSceneWriter::writeNodes(const Handle(TDocStd_Document)& document, const TDF_LabelSequence& rootLabels,
                                          const TColStd_MapOfAsciiString* labelFilter,
                                          const RWGltf_GltfSceneNodeMap& sceneNodeMap,
                                          NCollection_Sequence<Standard_Integer>& sceneRootNodeIndices) {
  if (!myGraph) {
    // Written through the library's own Perform: its own nodes.
    RWGltf_CafWriter::writeNodes(document, rootLabels, labelFilter, sceneNodeMap, sceneRootNodeIndices);
    return;
  }
  // The library writes a mesh for each entry of its node map, in the map's
  // order; each entry here is the component of one wrapper.
  std::unordered_map<TDF_Label, std::size_t, LabelHash> keyOfWrapper;
  for (std::size_t k = 0; k < myGraph->wrappers.size(); ++k) keyOfWrapper.emplace(myGraph->wrappers[k], k);
  myGraph->meshes.assign(myGraph->keys.size(), -1);
  for (int index = 1; index <= sceneNodeMap.Extent(); ++index) {
    const auto found = keyOfWrapper.find(sceneNodeMap.FindKey(index).Label.Father());
    if (found != keyOfWrapper.end()) myGraph->meshes[found->second] = index - 1;
  }
  myWriter->Key(RWGltf_GltfRootElementName(RWGltf_GltfRootElement_Nodes));
  myWriter->StartArray();
  std::uint64_t first = 0;
  for (const auto& [placement, node] : myGraph->roots) {
    sceneRootNodeIndices.Append(static_cast<Standard_Integer>(first));
    WriteSubtree(*myWriter, myGraph->meshes, *placement, *node, first);
    first += node->size;
  }
  myWriter->EndArray();
}

}  // namespace ferrox
