/*
 * Builds an element tree from SAX events, lets callers edit and search it, and writes it back as
 * XML. During a parse, ParserStatus keeps the stack of open elements and hangs each new node below
 * the top one, while ErrorHandler gathers problem lines. Writing recurses through the children
 * with one shared WriteContext, so a single writer and attribute buffer serve the whole tree. A
 * node owns its children, so its `parent` pointer and the parent's `children` list have to change
 * together.
 */
#include "XML/XMLTree.h"

#include <algorithm>
#include <iostream>

#include "XML/XMLWrapReader.h"
#include "XML/XMLWrapWriter.h"

namespace XMLTree {

namespace {

// A fixed ASCII set, independent of the locale; bytes of multi-byte UTF-8 characters never match.
bool isSpaceByte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void appendLine(std::string& messages, const char* kind, const XMLWrap::SAXParseException& exception) {
  messages += kind;
  messages += std::to_string(exception.line);
  messages += ", column ";
  messages += std::to_string(exception.column);
  messages += ": ";
  messages += exception.message;
  messages += "\n";
}

}  // namespace

Node::Node(std::string name) : name(std::move(name)) {}

// Children are left out because two nodes holding the same pointers would both delete them.
Node::Node(const Node& other) : name(other.name), attributes(other.attributes), texts(other.texts) {}

Node::~Node() {
  // The children are taken out of the list before they are destroyed, so that
  // destroying n children stays linear instead of each one searching the list.
  std::vector<Node*> owned;
  owned.swap(children);
  for (Node* child : owned) {
    // With no parent set, the child's own destructor skips the search through a sibling list.
    child->parent = nullptr;
    delete child;
  }
  // A node deleted on its own leaves its parent's list here, otherwise the parent would delete it
  // a second time.
  if (parent) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

// The parser creates nodes through this virtual method of the enclosing node, so an override
// decides the type of the whole subtree.
Node* Node::createNode(const std::string& nodeName) const { return new Node(nodeName); }

// Null detaches the node and leaves it to the caller. Setting the current parent again changes
// nothing, not even the position among the siblings.
void Node::setParent(Node* newParent) {
  if (newParent == parent) return;
  if (parent) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent = newParent;
  if (newParent) newParent->children.push_back(this);
}

void Node::setAttribute(const std::string& attributeName, const std::string& value) {
  // Stored documents list attributes in name order: a name after the last
  // one goes in at the end without a search.
  if (attributes.empty() || attributes.rbegin()->first < attributeName)
    attributes.emplace_hint(attributes.end(), attributeName, value);
  else
    attributes.insert_or_assign(attributeName, value);
}

// The pointer leads into the map and stays valid until that attribute or the node is removed;
// setting the attribute again changes the text it points to.
const std::string* Node::getAttribute(const std::string& attributeName) const {
  const auto it = attributes.find(attributeName);
  return it == attributes.end() ? nullptr : &it->second;
}

// `found` is not cleared, and the result counts only the matches added by this call.
uint32_t Node::findChildren(const std::string& wanted, std::vector<Node*>& found) {
  // Iterative pre-order walk, so deep trees built in code cannot exhaust the stack.
  uint32_t count = 0;
  std::vector<Node*> pending{this};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    if (node->name == wanted) {
      found.push_back(node);
      ++count;
    }
    // Pushed in reverse so that the first child is popped next, and its whole subtree is visited
    // before its sibling.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(*it);
  }
  return count;
}

// Only child lists are searched, so passing this node itself returns false.
bool Node::removeDescendant(Node* node) {
  std::vector<Node*> pending{this};
  while (!pending.empty()) {
    Node* current = pending.back();
    pending.pop_back();
    auto& list = current->children;
    const auto it = std::find(list.begin(), list.end(), node);
    if (it != list.end()) {
      list.erase(it);
      // The caller owns the node now; it no longer points back into this tree,
      // so destroying it later cannot touch a parent that is already gone.
      node->parent = nullptr;
      return true;
    }
    for (auto child = list.rbegin(); child != list.rend(); ++child) pending.push_back(*child);
  }
  return false;
}

// Returns the number of elements stored, also after a failure, so success has to be judged by
// `errorText`. Nothing is cleared first: children already present stay and parsed ones follow
// them. `errorLine` is set only by a thrown parse exception; problems that went to the handler
// leave it at -1.
uint32_t Node::parse(std::istream& input, std::string* errorText, int32_t* errorLine) {
  if (errorText) errorText->clear();
  if (errorLine) *errorLine = -1;
  ErrorHandler errors;
  // Declared outside the try block, since the reader holds plain pointers to both handlers and the
  // element count is still needed after an exception.
  ParserStatus status(this);
  try {
    std::unique_ptr<XMLWrap::XMLReader> reader = XMLWrap::createXMLReader("LibXML");
    reader->contentHandler = &status;
    reader->errorHandler = &errors;
    reader->parse(input);
    // Too deep elements do not stop the reader; they are left out of the tree and reported here
    // once.
    if (status.tooDeep)
      errors.messages += "Fatal error in line -1, column -1: elements nested deeper than " +
                         std::to_string(kMaxParseDepth) + "\n";
    if (errorText) *errorText = errors.messages;
  } catch (const XMLWrap::SAXParseException& e) {
    if (errorText) *errorText = e.message;
    if (errorLine) *errorLine = e.line;
  } catch (const XMLWrap::SAXException& e) {
    if (errorText) *errorText = e.message;
  } catch (const std::exception& e) {
    // Reported, so that a caller never takes an aborted parse for a good one.
    if (errorText) *errorText = e.what();
  } catch (...) {
    if (errorText) *errorText = "Unknown error while parsing";
  }
  return status.elementCount;
}

// Returns the number of elements written, or 0 when no writer can be created. Without a context
// this is the outermost call, which opens the document at depth 0; nested calls raise the depth
// and lower it again, so endDocument runs once, after the root element is closed.
uint32_t Node::write(std::ostream& output, uint32_t options, WriteContext* context) const {
  std::unique_ptr<WriteContext> own;
  if (context) {
    ++context->depth;
  } else {
    own = std::make_unique<WriteContext>();
    try {
      own->writer = XMLWrap::createXMLWriter();
    } catch (const XMLWrap::SAXException&) {
      std::cerr << "XMLWriter: Cannot create XML writer" << std::endl;
      return 0;
    }
    try {
      own->writer->setFeature(XMLWrap::kAutoIndentFeature, true);
    } catch (const XMLWrap::SAXException&) {
    }
    own->writer->output = &output;
    own->attributes = std::make_unique<XMLWrap::EncodingAlgorithmAttributesImpl>();
    own->writer->startDocument();
    context = own.get();
  }

  for (const auto& [attributeName, value] : attributes)
    context->attributes->addAttribute("", attributeName, attributeName, "CDATA", value);
  context->writer->startElement("", name, name, *context->attributes);
  // The buffer is shared, so without this the child elements would repeat this node's attributes.
  context->attributes->clear();

  uint32_t count = 1;
  for (const Node* child : children) count += child->write(output, options, context);

  // Texts follow all the children: a parsed <a>x<b/></a> is written as <a><b/>x</a>.
  for (const std::string& text : texts) {
    if (options & kWriteCDATA) {
      context->writer->startCDATA();
      context->writer->characters(text);
      context->writer->endCDATA();
    } else {
      context->writer->characters(text);
    }
  }
  context->writer->endElement("", name, name);

  if (context->depth == 0)
    context->writer->endDocument();
  else
    --context->depth;
  return count;
}

// ---- ParserStatus ----

void Node::ParserStatus::startElement(const std::string&, const std::string& localName, const std::string&,
                                      const XMLWrap::Attributes& list) {
  Node* node;
  // An empty stack means the document element, which fills the node parse() was called on instead
  // of a new one.
  if (stack.empty()) {
    node = root;
    node->name = localName;
  } else {
    // The stack size is the number of open elements, so the first one refused is the 257th level.
    if (stack.size() >= kMaxParseDepth) {
      tooDeep = true;
      stack.push_back(nullptr);  // keeps start and end events paired
      return;
    }
    // A null top means that an enclosing element was skipped, and everything inside it is skipped
    // too.
    Node* top = stack.back();
    if (!top) {
      stack.push_back(nullptr);
      return;
    }
    node = top->createNode(localName);
    // From here the tree owns the node, so an aborted parse leaves it to be freed with the root.
    node->setParent(top);
    node->name = localName;
  }
  const uint32_t length = list.getLength();
  for (uint32_t i = 0; i < length; ++i)
    node->setAttribute(list.getLocalName(static_cast<int32_t>(i)), list.getValue(static_cast<int32_t>(i)));
  stack.push_back(node);
  ++elementCount;
}

void Node::ParserStatus::endElement(const std::string&, const std::string&, const std::string&) {
  if (!stack.empty()) stack.pop_back();
}

void Node::ParserStatus::characters(const std::string& text) {
  if (text.empty() || stack.empty() || !stack.back()) return;
  // Drops the indentation between elements; white space next to other characters in the same piece
  // stays.
  if (std::all_of(text.begin(), text.end(), isSpaceByte)) return;
  Node* node = stack.back();
  // Later pieces join the first, so x<b/>y ends up as the one text "xy".
  if (node->texts.empty())
    node->texts.push_back(text);
  else
    node->texts.back() += text;
}

// ---- ErrorHandler ----

void Node::ErrorHandler::warning(const XMLWrap::SAXParseException& exception) {
  appendLine(messages, "Warning in line ", exception);
}
void Node::ErrorHandler::error(const XMLWrap::SAXParseException& exception) {
  appendLine(messages, "Error in line ", exception);
}
void Node::ErrorHandler::fatalError(const XMLWrap::SAXParseException& exception) {
  appendLine(messages, "Fatal error in line ", exception);
}

// Defined here, where XMLWriter is a complete type, as the unique_ptr in the header needs for
// deletion.
WriteContext::WriteContext() = default;
WriteContext::~WriteContext() = default;

}  // namespace XMLTree
