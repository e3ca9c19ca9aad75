#pragma once

#include <string>
#include <vector>

#include <boost/property_tree/detail/rapidxml.hpp>

namespace ferrox::internal {

// A handle on one node of a live DS3DXMLBase_XMLDocument, or on none. It is
// one pointer, copied freely, and valid while the document lives. Every
// operation but IsNull needs a handle that holds a node. Names match when
// their bytes are equal: case-sensitive, no namespaces.
class DS3DXMLBase_XMLNode {
public:
  using RapidNode = boost::property_tree::detail::rapidxml::xml_node<char>;

  // Visits a node and, when VisitEnter returns true, its children of every
  // kind in document order; VisitLeave follows every VisitEnter.
  class NodeVisitor {
  public:
    virtual ~NodeVisitor() = default;
    virtual bool VisitEnter(const DS3DXMLBase_XMLNode& node) = 0;
    virtual void VisitLeave(const DS3DXMLBase_XMLNode& node) = 0;
  };

  DS3DXMLBase_XMLNode() = default;
  explicit DS3DXMLBase_XMLNode(RapidNode* node) : myNode(node) {}

  bool IsNull() const { return myNode == nullptr; }
  // The first child of that name; with an empty name the first child of any
  // kind (a text node too); a null handle when there is none.
  DS3DXMLBase_XMLNode GetFirstChild(const std::string& name) const;
  // Every child element of that name, or every child element for an empty
  // name, in document order.
  std::vector<DS3DXMLBase_XMLNode> GetAllChildren(const std::string& name) const;
  std::string Name() const;
  // For an element, the text of its first text child as written.
  std::string Value() const;
  // The value of the first attribute of that name; empty when there is none.
  std::string AttributeValue(const std::string& name) const;
  // The walk's depth is that of the document, which its parse bounds.
  void Accept(NodeVisitor& visitor) const;

  RapidNode* Raw() const { return myNode; }
  friend bool operator==(const DS3DXMLBase_XMLNode& a, const DS3DXMLBase_XMLNode& b) { return a.myNode == b.myNode; }

private:
  RapidNode* myNode = nullptr;
};

}  // namespace ferrox::internal
