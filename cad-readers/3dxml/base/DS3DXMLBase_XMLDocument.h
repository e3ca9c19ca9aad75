#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/property_tree/detail/rapidxml.hpp>

#include "base/DS3DXMLBase_XMLNode.h"
#include "kit/Base/Base_ByteView.h"

namespace ferrox::internal {

// The text of one XML entry and its tree, parsed in place by RapidXML with
// its default flags: no DTD is read, no entity defined, nothing fetched.
// Before parsing, one linear scan refuses text nested deeper than MaxDepth
// elements or holding more than MaxNodes nodes (elements, attributes, text
// runs), since the parser recurses once per level and allocates per node.
// A malformed or refused text throws DS3DXMLBase_Exception, whose message
// names the entry given at construction.
// The object embeds a 64 KiB node pool and is address-bound: hold it on the
// heap, by shared pointer, while its nodes are in use.
class DS3DXMLBase_XMLDocument {
public:
  static constexpr int MaxDepth = 1024;
  static constexpr std::size_t MaxNodes = 16777216;

  explicit DS3DXMLBase_XMLDocument(const Base_ByteView& bytes, const std::string& entryName = {});
  explicit DS3DXMLBase_XMLDocument(const std::vector<std::uint8_t>& bytes, const std::string& entryName = {});
  explicit DS3DXMLBase_XMLDocument(const std::string& text, const std::string& entryName = {});
  DS3DXMLBase_XMLDocument(const DS3DXMLBase_XMLDocument&) = delete;
  DS3DXMLBase_XMLDocument& operator=(const DS3DXMLBase_XMLDocument&) = delete;
  ~DS3DXMLBase_XMLDocument();

  // The same queries as on a node, over the top-level nodes.
  DS3DXMLBase_XMLNode GetFirstChild(const std::string& name) const;
  std::vector<DS3DXMLBase_XMLNode> GetAllChildren(const std::string& name) const;

private:
  void InitXmlDoc();

  boost::property_tree::detail::rapidxml::xml_document<char> myDocument;
  std::string myText;
  std::string myEntryName;
};

}  // namespace ferrox::internal
