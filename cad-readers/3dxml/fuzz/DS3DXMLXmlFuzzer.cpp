// Bytes taken as one XML entry: the structure scan and the parse, the node
// queries and a visitor walk over the whole tree.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/DS3DXMLBase_Exception.h"
#include "base/DS3DXMLBase_XMLDocument.h"

namespace {

using ferrox::internal::DS3DXMLBase_XMLNode;

struct Walker : DS3DXMLBase_XMLNode::NodeVisitor {
  std::size_t Seen = 0;
  bool VisitEnter(const DS3DXMLBase_XMLNode& node) override {
    Seen += node.Name().size() + node.Value().size() + node.AttributeValue("id").size() +
            node.AttributeValue("xsi:type").size() + node.GetAllChildren("").size();
    return !node.GetFirstChild("").IsNull() || Seen % 2 == 0;
  }
  void VisitLeave(const DS3DXMLBase_XMLNode&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ferrox::internal::DS3DXMLBase_Exception;
  using ferrox::internal::DS3DXMLBase_XMLDocument;
  try {
    auto document = std::make_unique<DS3DXMLBase_XMLDocument>(std::vector<std::uint8_t>(data, data + size), "fuzz.xml");
    Walker walker;
    for (const DS3DXMLBase_XMLNode& top : document->GetAllChildren("")) top.Accept(walker);
    document->GetFirstChild("Model_3dxml");
  } catch (const DS3DXMLBase_Exception&) {
  }
  return 0;
}
