#pragma once

// The document cursor of the SDK's XML format. Every data class writes and
// reads its XML form through it: the cursor holds one element tree per
// document, a current element, the file or stream the document goes to or
// came from, and the objects shared within the document (keyed by reference
// id, with the document's cross-reference counter).
//
// Document format: the XML declaration, a root element (default "Korvelle2")
// with the attribute version (default "2.0"), one element per object named by
// its registered type, scalar members as attributes (numbers as %.15g in the
// C locale, bools as 1/0), structured members as child elements.

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Base/KRVExport.h"

namespace XMLTree {
class Node;
}

namespace KRV {

class Base;

class KW_EXPORT XMLSupport {
 public:
  XMLSupport();
  XMLSupport(const XMLSupport&) = delete;
  XMLSupport& operator=(const XMLSupport&) = delete;
  virtual ~XMLSupport();

  // ---- opening and closing ----
  /// Starts a document that close() writes to the file `fileName` (a path of
  /// the operating system). With `keepRoot` the previous tree stays. False
  /// when the file cannot be created (the tree stays usable, close() writes nothing).
  bool openWrite(const std::string& fileName, bool keepRoot = false);
  /// Starts a document that close() writes to `stream` (not owned; it must live until close()).
  bool openWriteStream(std::ostream* stream, bool keepRoot = false);
  /// Opens and parses a file; throws FileNotFoundException (message: the name) when it cannot be opened.
  void openRead(const std::string& fileName);
  /// Parses a document; afterwards the document element is current. Throws
  /// ParsingException "ParsingException at line -1: ..." on any parser message.
  void parse(std::istream& input);
  /// Write mode: writes the document to its file or stream. Both modes discard
  /// the tree. Returns false when the document could not be written completely.
  bool close();

  // ---- writing ----
  void addChild(const std::string& name);
  void setAttribute(const std::string& name, const std::string& value);
  void addText(const std::string& text);
  /// Formats `value` (double, float, int32, uint32, uint64, bool) and sets the attribute.
  template <typename T>
  void setAttributeValue(const std::string& name, const T& value);
  /// Written as an XML comment after the root's end tag.
  void setComment(const std::string& text);
  /// Appends a child "comment" with the attribute value=`text` and makes it current.
  void addCommentElement(const std::string& text);

  // ---- reading ----
  /// Makes the first element named `name` in the current subtree (pre-order,
  /// the current element included) current.
  bool enterChild(const std::string& name);
  /// True when the current element has children; the next nextElement() then
  /// descends to the first one.
  bool hasChildren();
  /// Moves to the first child (after hasChildren) or the next sibling; `name`
  /// receives the name of the element current afterwards.
  bool nextElement(std::string& name);
  std::string getElementName() const;
  bool getAttribute(const std::string& name, std::string& value) const;
  /// The current element's attribute names in ascending byte order.
  virtual std::vector<std::string> getAttributeNames() const;
  /// Parses the attribute with stream extraction (C locale); false when it is
  /// absent (value unchanged) or the extraction fails.
  template <typename T>
  bool getAttributeValue(const std::string& name, T& value) const;
  /// The current element's first text value.
  bool getText(std::string& text) const;

  // ---- both directions ----
  void leaveElement();
  /// Detaches the current element (not the root) with its subtree; the root becomes current.
  bool removeCurrentElement();
  bool registerObject(uint64_t id, std::shared_ptr<Base> object);
  std::shared_ptr<Base> findObject(uint64_t id) const;
  void clearObjects();
  /// The cross-reference id of `object` within the document being written:
  /// the same for every call with one object, different between objects,
  /// counted from 1 for every new document. `isNew` tells whether this call assigned it.
  uint64_t getCrossRefID(const void* object, bool* isNew = nullptr);

  /// 0 while writing, 1 after a successful parse.
  uint32_t getMode() const { return mode_; }
  const std::string& getFileName() const { return fileName_; }

  // ---- process-wide settings (set, if at all, before documents are written) ----
  static void setRootElementName(const std::string& name);
  static void setDocumentVersion(const std::string& version);
  static std::string getRootElementName();
  static std::string getDocumentVersion();

 private:
  void startDocument(bool keepRoot);
  bool writeDocument(std::ostream& out);
  std::size_t indexOfCurrent();

  uint32_t mode_ = 0;
  std::string fileName_;
  bool firstChildPending_ = false;
  std::unique_ptr<XMLTree::Node> root_;
  XMLTree::Node* current_ = nullptr;
  // Positions of the elements on the way from the root to current_ among their
  // siblings, so that walking a long list of children stays linear. A stale
  // entry is detected and recomputed.
  std::vector<std::size_t> path_;
  bool textPending_ = false;
  std::map<uint64_t, std::shared_ptr<Base>> objects_;
  std::map<const void*, uint64_t> crossRefIds_;
  uint64_t nextCrossRefId_ = 1;
  std::fstream fileStream_;
  std::ostream* outputStream_ = nullptr;
  std::string trailingComment_;
};

extern template KW_EXPORT void XMLSupport::setAttributeValue<double>(const std::string&, const double&);
extern template KW_EXPORT void XMLSupport::setAttributeValue<float>(const std::string&, const float&);
extern template KW_EXPORT void XMLSupport::setAttributeValue<int32_t>(const std::string&, const int32_t&);
extern template KW_EXPORT void XMLSupport::setAttributeValue<uint32_t>(const std::string&, const uint32_t&);
extern template KW_EXPORT void XMLSupport::setAttributeValue<uint64_t>(const std::string&, const uint64_t&);
extern template KW_EXPORT void XMLSupport::setAttributeValue<bool>(const std::string&, const bool&);
extern template KW_EXPORT bool XMLSupport::getAttributeValue<double>(const std::string&, double&) const;
extern template KW_EXPORT bool XMLSupport::getAttributeValue<float>(const std::string&, float&) const;
extern template KW_EXPORT bool XMLSupport::getAttributeValue<int32_t>(const std::string&, int32_t&) const;
extern template KW_EXPORT bool XMLSupport::getAttributeValue<uint32_t>(const std::string&, uint32_t&) const;
extern template KW_EXPORT bool XMLSupport::getAttributeValue<uint64_t>(const std::string&, uint64_t&) const;
extern template KW_EXPORT bool XMLSupport::getAttributeValue<bool>(const std::string&, bool&) const;

}  // namespace KRV
