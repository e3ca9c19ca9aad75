#pragma once

#include <RWGltf_CafWriter.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TDocStd_Document.hxx>

#include <cstdint>
#include <memory>

namespace ferrox {

namespace gltf_scene {
struct Graph;
}

// OpenCASCADE's glTF writer with the document's product structure walked as
// the graph it is. The library's writer gathers, styles and writes a mesh per
// path of the document, so a sub-assembly used twice at each of 18 levels
// gives 2^18 meshes; this one hands it only the distinct meshes, one per
// part label and the style inherited down to it (each under a wrapper
// assembly of its own, whose component carries that style), and writes the
// node tree itself from the document's labels: one node per path, as the
// library does, each naming the shared mesh of its part and style, with the
// library's names, placements (converted by the same coordinate system
// converter) and order. Materials, accessors and binary data are the
// library's own.
class Exchange_GltfSceneWriter : public RWGltf_CafWriter {
public:
  // Scenes with more nodes than this are refused: each is written.
  static constexpr std::uint64_t kMaxNodes = 10'000'000;

  Exchange_GltfSceneWriter(const TCollection_AsciiString& file, bool binary);
  ~Exchange_GltfSceneWriter() override;

  // Writes the document's free shapes (adding the wrapper assemblies to
  // it); false when the file cannot be written. Throws Base_Exception for a
  // scene of more than kMaxNodes nodes. (The library's own Perform, called
  // directly, writes as the library does.)
  bool Write(const Handle(TDocStd_Document)& document, const TColStd_IndexedDataMapOfStringString& fileInfo);

protected:
  void writeNodes(const Handle(TDocStd_Document)& document, const TDF_LabelSequence& rootLabels,
                  const TColStd_MapOfAsciiString* labelFilter, const RWGltf_GltfSceneNodeMap& sceneNodeMap,
                  NCollection_Sequence<Standard_Integer>& sceneRootNodeIndices) override;

private:
  std::unique_ptr<gltf_scene::Graph> myGraph;
};

}  // namespace ferrox
