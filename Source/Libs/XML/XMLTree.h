#pragma once

// The in-memory element tree of an XML document: element names (local names),
// attributes in byte order of their names, merged text values and child
// elements. Filled by parsing through the SAX reader, written through the XML
// writer. Comments, processing instructions, the DTD, namespace declarations
// and the position of text among child elements are not kept.

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "XML/XMLWrapSAX.h"

namespace XMLWrap {
class XMLWriter;
}

namespace XMLTree {

struct WriteContext;

class KW_EXPORT Node {
 public:
  /// Write option: text values as CDATA sections.
  static constexpr uint32_t kWriteCDATA = 2;
  /// Nesting limit of a parsed document; deeper elements end the parse with an error.
  static constexpr uint32_t kMaxParseDepth = 256;

  explicit Node(std::string name = std::string());
  /// Copies name, attributes and texts; the copy has no parent and no children.
  Node(const Node& other);
  Node& operator=(const Node&) = delete;
  /// Destroys the children, then detaches this node from its parent.
  virtual ~Node();

  /// A new, unattached node of the same kind; the caller owns it.
  virtual Node* createNode(const std::string& name) const;
  /// Moves this node (and its ownership) to the end of `newParent`'s children.
  virtual void setParent(Node* newParent);
  virtual void setAttribute(const std::string& name, const std::string& value);
  /// Pre-order search of this subtree, this node included; appends every match.
  virtual uint32_t findChildren(const std::string& name, std::vector<Node*>& found);
  /// Parses a document into this node; `errorText` receives the collected
  /// problem lines (empty on success), `errorLine` a line number or -1.
  virtual uint32_t parse(std::istream& input, std::string* errorText = nullptr, int32_t* errorLine = nullptr);
  virtual uint32_t write(std::ostream& output, uint32_t options, WriteContext* context = nullptr) const;

  /// The attribute's value, or null when absent.
  const std::string* getAttribute(const std::string& name) const;
  /// Removes `node` from the children list it sits in below this node; the
  /// caller owns it afterwards. False when it is not in the subtree.
  bool removeDescendant(Node* node);

  Node* parent = nullptr;
  std::vector<Node*> children;  // owned
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<std::string> texts;

  /// Builds the tree from content events.
  class KW_EXPORT ParserStatus : public XMLWrap::ContentHandler {
   public:
    explicit ParserStatus(Node* root) : root(root) {}
    void startElement(const std::string& uri, const std::string& localName, const std::string& qName,
                      const XMLWrap::Attributes& attributes) override;
    void endElement(const std::string& uri, const std::string& localName, const std::string& qName) override;
    void characters(const std::string& text) override;

    uint32_t elementCount = 0;
    Node* root;
    std::vector<Node*> stack;
    bool tooDeep = false;
  };

  /// Collects one line per reported problem; never throws.
  class KW_EXPORT ErrorHandler : public XMLWrap::ErrorHandler {
   public:
    void warning(const XMLWrap::SAXParseException& exception) override;
    void error(const XMLWrap::SAXParseException& exception) override;
    void fatalError(const XMLWrap::SAXParseException& exception) override;
    std::string messages;
  };
};

/// State shared by the nested write calls of one tree write.
struct KW_EXPORT WriteContext {
  WriteContext();
  ~WriteContext();
  int32_t depth = 0;
  std::unique_ptr<XMLWrap::XMLWriter> writer;
  std::unique_ptr<XMLWrap::EncodingAlgorithmAttributesImpl> attributes;
};

}  // namespace XMLTree
