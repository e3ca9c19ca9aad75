// Bytes taken as one XML entry: the structure scan and the parse, the node
// queries and a visitor walk over the whole tree. Then the same bytes go
// through the reader twice, in archives written in memory: as the model
// file, and as the representation entry of a small fixed model; each read
// is transferred into a kit model whose parts are all fed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "base/DS3DXMLBase_Exception.h"
#include "base/DS3DXMLBase_XMLDocument.h"
#include "impl/DS3DXMLImpl_Reader.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "testsupport/DS3DXMLTest_Documents.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"

namespace {

using ferrox::internal::DS3DXMLBase_XMLNode;

// Reads several properties of a node and adds their sizes to Seen, so the results of the queries
// are used. The running total also steers the return value of VisitEnter.
struct Walker : DS3DXMLBase_XMLNode::NodeVisitor {
  std::size_t Seen = 0;
  bool VisitEnter(const DS3DXMLBase_XMLNode& node) override {
    Seen += node.Name().size() + node.Value().size() + node.AttributeValue("id").size() +
            node.AttributeValue("xsi:type").size() + node.GetAllChildren("").size();
    // False comes back only for a node without a first child while Seen is odd, so a walk can meet
    // both answers and no node with children is refused.
    return !node.GetFirstChild("").IsNull() || Seen % 2 == 0;
  }
  void VisitLeave(const DS3DXMLBase_XMLNode&) override {}
};

struct Quiet : ferrox::Base_Logger::Listener {
  void Log(int, const ferrox::Base_UTF16String&, const ferrox::Base_Logger::Location&) override {}
};

// Walks the model depth first with its own stack instead of recursion, so deep nesting costs heap
// and not call stack. Parts are asked for their shapes, whose conversion waits until that first
// request; the shapes themselves are dropped.
void FeedAll(const ferrox::ModelData_Model& model) {
  std::vector<ferrox::ModelData_SceneGraphElement> open;
  for (ferrox::ModelData_Model::ElementIterator roots(model); roots.HasNext();) open.push_back(roots.Next());
  std::size_t visits = 0;
  // No visited set is kept, so a shared reference is walked once per path. If each assembly holds
  // two instances of the next, 16 levels below the root already make 131071 visits; the counter
  // ends the loop after 99999.
  while (!open.empty() && ++visits < 100000) {
    const ferrox::ModelData_SceneGraphElement element = open.back();
    open.pop_back();
    const ferrox::ModelData_Part part(element);
    if (!part.IsNull()) part.FinestPolyRepresentation().Get();
    const ferrox::ModelData_Assembly assembly(element);
    if (assembly.IsNull()) continue;
    for (const auto& instance : assembly.Instances()) {
      if (!instance.Reference().IsNull()) open.push_back(instance.Reference());
    }
  }
}

// Reads the entries as an archive held in an in-memory file.
void ReadArchive(const std::vector<ferrox::testing::DS3DXMLTest_ZipWriter::Entry>& entries) {
  const std::vector<std::uint8_t> archive = ferrox::testing::DS3DXMLTest_ZipWriter::Make(entries);
  // The archive has no name in the file system, so the reader is given /proc/self/fd/N. That path
  // works only while fd is open, which is why close comes after the transfer and the feeding.
  const int fd = memfd_create("fuzz.3dxml", 0);
  if (fd < 0) return;
  std::size_t written = 0;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped. On an error
  // the reader gets the part written so far.
  while (written < archive.size()) {
    const ssize_t n = write(fd, archive.data() + written, archive.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  try {
    ferrox::internal::DS3DXMLImpl_Reader reader(new ferrox::Base_ReaderParametersImpl());
    if (reader.ReadFile(ferrox::Base_UTF16String("/proc/self/fd/" + std::to_string(fd)))) {
      ferrox::ModelData_Model model;
      reader.Transfer(model);
      FeedAll(model);
    }
  } catch (const ferrox::Base_Exception&) {
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ferrox::internal::DS3DXMLBase_Exception;
  using ferrox::internal::DS3DXMLBase_XMLDocument;
  // A document that is refused throws and ends this block only; the two archive reads below still
  // run on the same bytes.
  try {
    auto document = std::make_unique<DS3DXMLBase_XMLDocument>(std::vector<std::uint8_t>(data, data + size), "fuzz.xml");
    Walker walker;
    for (const DS3DXMLBase_XMLNode& top : document->GetAllChildren("")) top.Accept(walker);
    document->GetFirstChild("Model_3dxml");
  } catch (const DS3DXMLBase_Exception&) {
  }
  // The fuzzer calls this function many times in one process. The static initialiser runs once, so
  // one listener is added and not one per input.
  static const bool quiet = [] {
    ferrox::Base_Logger::GlobalInstance().AddListener(std::make_shared<Quiet>());
    return true;
  }();
  (void)quiet;
  using Documents = ferrox::testing::DS3DXMLTest_Documents;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ReadArchive({{"Manifest.xml", Documents::Manifest()}, {"Bench.3dxml", text}});
  // Here the structure around the input is sound: InstanceRep 3 sits in Reference3D 1 and points
  // to ReferenceRep 2, whose file is Rep.3DRep. The bytes are thus reached as a representation
  // even when they would fail as a model file.
  ReadArchive({{"Manifest.xml", Documents::Manifest()},
               {"Bench.3dxml", Documents::Model(
                                   "<ProductStructure root=\"1\"><Reference3D id=\"1\" name=\"Top\"/>"
                                   "<ReferenceRep id=\"2\" name=\"Rep\" format=\"TESSELLATED\" "
                                   "associatedFile=\"urn:3DXML:Rep.3DRep\"/><InstanceRep id=\"3\" name=\"Rep.1\">"
                                   "<IsAggregatedBy>1</IsAggregatedBy><IsInstanceOf>2</IsInstanceOf></InstanceRep>"
                                   "</ProductStructure>")},
               {"Rep.3DRep", text}});
  return 0;
}
