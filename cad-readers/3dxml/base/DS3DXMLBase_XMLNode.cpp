/*
 * Wraps a RapidXML node with queries by name and a depth-first walk. Results are either copied
 * strings or light wrappers that point into the document's tree, so wrappers must not outlive the
 * document.
 */
#include "base/DS3DXMLBase_XMLNode.h"

#include <cstring>

namespace ferrox::internal {

namespace rx = boost::property_tree::detail::rapidxml;

namespace {

// The given name counts up to its first zero byte.
std::size_t NameLength(const std::string& name) { return std::strlen(name.c_str()); }

// Comparing sizes first keeps memcmp within both names: "Part" against "PartName" fails on 4 != 8.
// The match is exact, case and namespace prefix included.
bool Matches(const char* name, std::size_t size, const std::string& wanted, std::size_t wantedSize) {
  return size == wantedSize && std::memcmp(name, wanted.data(), size) == 0;
}

}  // namespace

DS3DXMLBase_XMLNode DS3DXMLBase_XMLNode::GetFirstChild(const std::string& name) const {
  const std::size_t size = NameLength(name);
  for (RapidNode* child = myNode->first_node(); child; child = child->next_sibling()) {
    // An empty name takes the first child of whatever type, even a text node, whereas
    // GetAllChildren keeps to elements.
    if (size == 0 || Matches(child->name(), child->name_size(), name, size)) return DS3DXMLBase_XMLNode(child);
  }
  return {};
}

std::vector<DS3DXMLBase_XMLNode> DS3DXMLBase_XMLNode::GetAllChildren(const std::string& name) const {
  const std::size_t size = NameLength(name);
  std::size_t count = 0;
  for (RapidNode* child = myNode->first_node(); child; child = child->next_sibling()) {
    if (child->type() == rx::node_element && (size == 0 || Matches(child->name(), child->name_size(), name, size))) {
      ++count;
    }
  }
  std::vector<DS3DXMLBase_XMLNode> children;
  children.reserve(count);
  for (RapidNode* child = myNode->first_node(); child; child = child->next_sibling()) {
    if (child->type() == rx::node_element && (size == 0 || Matches(child->name(), child->name_size(), name, size))) {
      children.emplace_back(child);
    }
  }
  return children;
}

std::string DS3DXMLBase_XMLNode::Name() const { return std::string(myNode->name(), myNode->name_size()); }

// RapidXML gives an element the value of its first text run: <a>x<b/>y</a> yields "x".
std::string DS3DXMLBase_XMLNode::Value() const { return std::string(myNode->value(), myNode->value_size()); }

std::string DS3DXMLBase_XMLNode::AttributeValue(const std::string& name) const {
  const std::size_t size = NameLength(name);
  if (size == 0) return {};
  for (auto* attribute = myNode->first_attribute(); attribute; attribute = attribute->next_attribute()) {
    if (Matches(attribute->name(), attribute->name_size(), name, size)) {
      return std::string(attribute->value(), attribute->value_size());
    }
  }
  // An absent attribute and one with an empty value both give an empty string.
  return {};
}

// Recurses once per level, so stack use grows with the document's nesting, which
// DS3DXMLBase_XMLDocument limits to MaxDepth.
void DS3DXMLBase_XMLNode::Accept(NodeVisitor& visitor) const {
  if (visitor.VisitEnter(*this)) {
    for (RapidNode* child = myNode->first_node(); child; child = child->next_sibling()) {
      DS3DXMLBase_XMLNode(child).Accept(visitor);
    }
  }
  // Runs even when VisitEnter returned false, so enter and leave calls stay paired.
  visitor.VisitLeave(*this);
}

}  // namespace ferrox::internal
