/*
 * Lets the source of a document and its receiver work together without knowing each other's
 * classes. The source calls ContentHandler and its sibling handlers in document order and passes a
 * start tag's attributes as a const Attributes reference, so the receiver does not depend on the
 * list behind it. AttributesImpl holds plain texts, while EncodingAlgorithmAttributesImpl adds
 * typed values whose text is built on demand. Handler methods have default bodies and may be
 * overridden one by one, whereas Locator and the attribute interfaces are pure virtual.
 */
#pragma once

// SAX2-style interfaces of the XML layer: the handlers through which a reader
// delivers a document and a writer consumes one, the layer's exceptions and
// two attribute lists. Texts are UTF-8 byte strings as libxml2 delivers them.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Base/KRVExport.h"
#include "XML/XMLWrapEncodedData.h"

namespace XMLWrap {

/// Failure of the XML layer itself (bad event order, unknown names ...).
class KW_EXPORT SAXException {
 public:
  // The class has no std::exception base, so catch (const std::exception&) misses it, while the
  // std::out_of_range of a bad attribute index is caught by that and not by a SAXException clause.
  explicit SAXException(std::string message) : message(std::move(message)) {}
  const std::string& getMessage() const { return message; }
  std::string message;
};

/// A problem found in a document; line and column are -1 when unknown.
class KW_EXPORT SAXParseException : public SAXException {
 public:
  // Catch clauses for this type must stand before those for SAXException, or the base clause takes
  // the object and the position is out of reach.
  SAXParseException(std::string message, int32_t line = -1, int32_t column = -1)
      : SAXException(std::move(message)), line(line), column(column) {}
  int32_t line;
  int32_t column;
};

/// An unrecognised feature, property or operation.
class KW_EXPORT SAXNotRecognizedException : public SAXException {
 public:
  using SAXException::SAXException;
};

// Position of the current event. A handler receives it through ContentHandler::setDocumentLocator
// and queries it during later events, so the answers change as reading proceeds.
class KW_EXPORT Locator {
 public:
  virtual ~Locator();
  virtual std::string getPublicId() const = 0;
  virtual std::string getSystemId() const = 0;
  virtual int32_t getLineNumber() const = 0;
  virtual int32_t getColumnNumber() const = 0;
};

/// The attributes of one start tag; valid only during the call that passes it.
/// Index operations outside 0..length-1 throw std::out_of_range.
class KW_EXPORT Attributes {
 public:
  virtual ~Attributes();
  virtual uint32_t getLength() const = 0;
  virtual const std::string& getURI(int32_t index) const = 0;
  virtual const std::string& getLocalName(int32_t index) const = 0;
  virtual const std::string& getQName(int32_t index) const = 0;
  virtual const std::string& getType(int32_t index) const = 0;
  virtual const std::string& getValue(int32_t index) const = 0;
  /// Index of the first match, -1 when there is none.
  virtual int32_t getIndex(const std::string& uri, const std::string& localName) const = 0;
  // Compares the whole qualified name, prefix included: "a:id" does not find "b:id", even when
  // both prefixes stand for one URI.
  virtual int32_t getIndex(const std::string& qName) const = 0;
  virtual const std::string& getType(const std::string& uri, const std::string& localName) const = 0;
  virtual const std::string& getType(const std::string& qName) const = 0;
  virtual const std::string& getValue(const std::string& uri, const std::string& localName) const = 0;
  virtual const std::string& getValue(const std::string& qName) const = 0;
};

// Plain list with records held by value. Names are not checked on adding: a duplicate is stored as
// well, and a name lookup then finds the earlier one.
class KW_EXPORT AttributesImpl : public Attributes {
 public:
  struct Record {
    std::string uri, localName, qName, type, value;
  };

  void addAttribute(const std::string& uri, const std::string& localName, const std::string& qName,
                    const std::string& type, const std::string& value);
  /// The same, taking the texts over (a parser's fresh strings).
  void addAttribute(Record&& record) { records_.push_back(std::move(record)); }
  void reserve(std::size_t count) { records_.reserve(count); }
  void setAttributes(const Attributes& other);
  // The vector keeps its capacity, so the next tag can be filled without a new record array.
  void clear() { records_.clear(); }

  uint32_t getLength() const override;
  const std::string& getURI(int32_t index) const override;
  const std::string& getLocalName(int32_t index) const override;
  const std::string& getQName(int32_t index) const override;
  const std::string& getType(int32_t index) const override;
  const std::string& getValue(int32_t index) const override;
  int32_t getIndex(const std::string& uri, const std::string& localName) const override;
  int32_t getIndex(const std::string& qName) const override;
  const std::string& getType(const std::string& uri, const std::string& localName) const override;
  const std::string& getType(const std::string& qName) const override;
  const std::string& getValue(const std::string& uri, const std::string& localName) const override;
  const std::string& getValue(const std::string& qName) const override;

 private:
  const Record& at(int32_t index) const;
  std::vector<Record> records_;
};

// Adds typed values to the attribute interface. startElement hands over a plain Attributes
// reference, so a handler that wants the typed form has to cast to this type and must cope with
// other lists, for which the cast fails.
class KW_EXPORT EncodingAlgorithmAttributes : public Attributes {
 public:
  // For an attribute without typed data the list below gives an empty URI, index -1 and a null
  // data pointer.
  virtual const std::string& getAlgorithmURI(int32_t index) const = 0;
  virtual int32_t getAlgorithmIndex(int32_t index) const = 0;
  virtual const EncodedData* getAlgorithmData(int32_t index) const = 0;
  virtual const std::string& getAlgorithmURI(const std::string& uri, const std::string& localName) const = 0;
  virtual const std::string& getAlgorithmURI(const std::string& qName) const = 0;
  virtual int32_t getAlgorithmIndex(const std::string& uri, const std::string& localName) const = 0;
  virtual int32_t getAlgorithmIndex(const std::string& qName) const = 0;
  virtual const EncodedData* getAlgorithmData(const std::string& uri, const std::string& localName) const = 0;
  virtual const EncodedData* getAlgorithmData(const std::string& qName) const = 0;
};

/// Attribute list whose records may own typed data; a record with an empty
/// value and typed data reports the data's text form as its value by index.
class KW_EXPORT EncodingAlgorithmAttributesImpl : public EncodingAlgorithmAttributes {
 public:
  struct Record {
    std::string uri, localName, qName, type;
    // Mutable because getValue(index), a const method, stores the text it builds from
    // algorithmData here.
    mutable std::string value;
    std::string algorithmURI;
    int32_t algorithmIndex = -1;
    // Owned by the record, which therefore cannot be copied; setAttributes takes over texts and
    // leaves typed data behind.
    std::unique_ptr<EncodedData> algorithmData;
  };

  void addAttribute(const std::string& uri, const std::string& localName, const std::string& qName,
                    const std::string& type, const std::string& value);
  /// Appends a record holding typed data (its value text is made on request).
  void addAttribute(const std::string& uri, const std::string& localName, const std::string& qName,
                    const std::string& type, const std::string& algorithmURI, int32_t algorithmIndex,
                    std::unique_ptr<EncodedData> data);
  void setAttributes(const Attributes& other);
  /// Empties the list; the typed data of every record is destroyed. The
  /// records' storage is kept for the next start tag.
  void clear();

  uint32_t getLength() const override;
  const std::string& getURI(int32_t index) const override;
  const std::string& getLocalName(int32_t index) const override;
  const std::string& getQName(int32_t index) const override;
  const std::string& getType(int32_t index) const override;
  const std::string& getValue(int32_t index) const override;
  int32_t getIndex(const std::string& uri, const std::string& localName) const override;
  int32_t getIndex(const std::string& qName) const override;
  const std::string& getType(const std::string& uri, const std::string& localName) const override;
  const std::string& getType(const std::string& qName) const override;
  const std::string& getValue(const std::string& uri, const std::string& localName) const override;
  const std::string& getValue(const std::string& qName) const override;

  const std::string& getAlgorithmURI(int32_t index) const override;
  int32_t getAlgorithmIndex(int32_t index) const override;
  const EncodedData* getAlgorithmData(int32_t index) const override;
  const std::string& getAlgorithmURI(const std::string& uri, const std::string& localName) const override;
  const std::string& getAlgorithmURI(const std::string& qName) const override;
  int32_t getAlgorithmIndex(const std::string& uri, const std::string& localName) const override;
  int32_t getAlgorithmIndex(const std::string& qName) const override;
  const EncodedData* getAlgorithmData(const std::string& uri, const std::string& localName) const override;
  const EncodedData* getAlgorithmData(const std::string& qName) const override;

 private:
  const Record& at(int32_t index) const;
  // Returns the next record to fill, taking a spare one if clear() left any; its old texts are
  // still in it, so the caller must overwrite them.
  Record& append();
  // One heap object per record: growing the vector moves only pointers, so references from the
  // getters survive later addAttribute calls. Between calls length_ is at most records_.size().
  std::vector<std::unique_ptr<Record>> records_;
  std::size_t length_ = 0;  // records in use; the rest are kept for reuse
};

// Events of one document in reading order. Prefix mappings come before the startElement they
// belong to, and XMLWriter_XML depends on this: it collects them and writes them into the next
// tag.
class KW_EXPORT ContentHandler {
 public:
  virtual ~ContentHandler();
  virtual void setDocumentLocator(const Locator& locator);
  virtual void startDocument();
  virtual void endDocument();
  // An empty prefix declares the default namespace; XMLWriter_XML then writes xmlns without a
  // colon.
  virtual void startPrefixMapping(const std::string& prefix, const std::string& uri);
  virtual void endPrefixMapping(const std::string& prefix);
  // To keep the attributes beyond the call, copy them with setAttributes of one of the lists
  // above.
  virtual void startElement(const std::string& uri, const std::string& localName, const std::string& qName,
                            const Attributes& attributes);
  virtual void endElement(const std::string& uri, const std::string& localName, const std::string& qName);
  // A run of text may arrive in several calls, as SAX permits, so a receiver has to gather the
  // pieces until the next other event.
  virtual void characters(const std::string& text);
  virtual void ignorableWhitespace(const std::string& text);
  virtual void processingInstruction(const std::string& target, const std::string& data);
  virtual void skippedEntity(const std::string& name);
};

class KW_EXPORT DTDHandler {
 public:
  virtual ~DTDHandler();
  virtual void notationDecl(const std::string& name, const std::string& publicId, const std::string& systemId);
  virtual void unparsedEntityDecl(const std::string& name, const std::string& publicId, const std::string& systemId,
                                  const std::string& notationName);
};

class KW_EXPORT DeclHandler {
 public:
  virtual ~DeclHandler();
  virtual void elementDecl(const std::string& name, const std::string& model);
  // value carries the default; XMLWriter_XML puts the five texts into an ATTLIST declaration in
  // this order, with value in quotes.
  virtual void attributeDecl(const std::string& elementName, const std::string& attributeName,
                             const std::string& type, const std::string& mode, const std::string& value);
  virtual void internalEntityDecl(const std::string& name, const std::string& value);
  virtual void externalEntityDecl(const std::string& name, const std::string& publicId, const std::string& systemId);
};

// Marks boundaries that the content events do not show. Text in a CDATA section still travels
// through ContentHandler::characters, between startCDATA and endCDATA.
class KW_EXPORT LexicalHandler {
 public:
  virtual ~LexicalHandler();
  virtual void startDTD(const std::string& name, const std::string& publicId, const std::string& systemId);
  virtual void endDTD();
  virtual void startEntity(const std::string& name);
  virtual void endEntity(const std::string& name);
  virtual void startCDATA();
  virtual void endCDATA();
  virtual void comment(const std::string& text);
};

/// A replacement input for an external entity.
class KW_EXPORT InputSource {
 public:
  virtual ~InputSource();
  virtual std::string getBytes() = 0;
};

class KW_EXPORT EntityResolver {
 public:
  virtual ~EntityResolver();
  /// The default gives no replacement.
  virtual std::unique_ptr<InputSource> resolveEntity(const std::string& publicId, const std::string& systemId);
};

// The severity lies in the method called, not in the exception object, which is a
// SAXParseException in each case.
class KW_EXPORT ErrorHandler {
 public:
  virtual ~ErrorHandler();
  virtual void warning(const SAXParseException& exception);
  virtual void error(const SAXParseException& exception);
  virtual void fatalError(const SAXParseException& exception);
};

}  // namespace XMLWrap
