#pragma once

// The writing side of the XML layer. XMLWriter checks that document events
// arrive in an order that gives a well-formed document and refuses every other
// order with a SAXException; XMLWriter_XML turns the accepted events into
// XML 1.0 text (escaping, optional indentation, self-closing empty elements,
// optional XML declaration). Writers are created by name; "XML" is the only one.

#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Base/KRVExport.h"
#include "XML/XMLWrapSAX.h"

namespace XMLWrap {

/// Feature identifiers of the XML writer.
KW_EXPORT extern const char* const kAutoIndentFeature;
KW_EXPORT extern const char* const kEmptyTagsFeature;
KW_EXPORT extern const char* const kXmlDeclarationFeature;

class KW_EXPORT XMLWriter : public ContentHandler, public DTDHandler, public DeclHandler, public LexicalHandler {
 public:
  enum State : uint32_t {
    Initial = 0,
    DocumentStarted = 1,
    InDTD = 2,
    AfterDTD = 3,
    InElement = 4,
    InCDATA = 5,
    AfterRoot = 6,
    DocumentEnded = 7,
  };

  struct OpenElement {
    std::string uri, localName, qName;
  };

  ~XMLWriter() override;

  void startDocument() override;
  void endDocument() override;
  void startPrefixMapping(const std::string& prefix, const std::string& uri) override;
  void startElement(const std::string& uri, const std::string& localName, const std::string& qName,
                    const Attributes& attributes) override;
  void endElement(const std::string& uri, const std::string& localName, const std::string& qName) override;
  void characters(const std::string& text) override;
  void ignorableWhitespace(const std::string& text) override;
  void processingInstruction(const std::string& target, const std::string& data) override;

  virtual void setFeature(const std::string& name, bool value);
  virtual bool getFeature(const std::string& name) const;
  virtual void setProperty(const std::string& name, const std::string& value);
  virtual std::string getProperty(const std::string& name) const;
  /// Completes a pending start tag, CDATA opening or DTD subset opening.
  virtual void flush();
  /// Back to the initial state with no open elements; features and output stay.
  virtual void reset();

  void notationDecl(const std::string& name, const std::string& publicId, const std::string& systemId) override;
  void unparsedEntityDecl(const std::string& name, const std::string& publicId, const std::string& systemId,
                          const std::string& notationName) override;
  void elementDecl(const std::string& name, const std::string& model) override;
  void attributeDecl(const std::string& elementName, const std::string& attributeName, const std::string& type,
                     const std::string& mode, const std::string& value) override;
  void internalEntityDecl(const std::string& name, const std::string& value) override;
  void externalEntityDecl(const std::string& name, const std::string& publicId, const std::string& systemId) override;
  void startDTD(const std::string& name, const std::string& publicId, const std::string& systemId) override;
  void endDTD() override;
  void startCDATA() override;
  void endCDATA() override;
  void comment(const std::string& text) override;

  std::ostream* output = nullptr;  // not owned; nothing is written while null
  uint32_t state = Initial;
  bool hasContent = false;
  std::deque<OpenElement> openElements;
};

class KW_EXPORT XMLWriter_XML : public XMLWriter {
 public:
  void startDocument() override;
  void startPrefixMapping(const std::string& prefix, const std::string& uri) override;
  void startElement(const std::string& uri, const std::string& localName, const std::string& qName,
                    const Attributes& attributes) override;
  void endElement(const std::string& uri, const std::string& localName, const std::string& qName) override;
  void characters(const std::string& text) override;
  void ignorableWhitespace(const std::string& text) override;
  void processingInstruction(const std::string& target, const std::string& data) override;

  void setFeature(const std::string& name, bool value) override;
  bool getFeature(const std::string& name) const override;
  void flush() override;
  void reset() override;

  void notationDecl(const std::string& name, const std::string& publicId, const std::string& systemId) override;
  void unparsedEntityDecl(const std::string& name, const std::string& publicId, const std::string& systemId,
                          const std::string& notationName) override;
  void elementDecl(const std::string& name, const std::string& model) override;
  void attributeDecl(const std::string& elementName, const std::string& attributeName, const std::string& type,
                     const std::string& mode, const std::string& value) override;
  void internalEntityDecl(const std::string& name, const std::string& value) override;
  void externalEntityDecl(const std::string& name, const std::string& publicId, const std::string& systemId) override;
  void startDTD(const std::string& name, const std::string& publicId, const std::string& systemId) override;
  void endDTD() override;
  void startCDATA() override;
  void endCDATA() override;
  void comment(const std::string& text) override;

  bool autoIndent = false;
  bool emptyTags = true;
  bool xmlDeclaration = true;
  std::vector<std::pair<std::string, std::string>> pendingNamespaces;

 private:
  void writeIndent();
  void write(const std::string& text);
  void writeIdentifiers(const std::string& publicId, const std::string& systemId);
};

class KW_EXPORT XMLWriterRegistrar {
 public:
  using CreateFunction = std::unique_ptr<XMLWriter> (*)();
  XMLWriterRegistrar(std::string name, CreateFunction create);
  ~XMLWriterRegistrar();
  XMLWriterRegistrar(const XMLWriterRegistrar&) = delete;
  XMLWriterRegistrar& operator=(const XMLWriterRegistrar&) = delete;

  std::string name;
  CreateFunction create;
};

KW_EXPORT void registerWriter(XMLWriterRegistrar& registrar);
KW_EXPORT void unregisterWriter(XMLWriterRegistrar& registrar);

/// A new writer of the given (case-insensitive) name; throws SAXException
/// "Unknown XML Writer: \"<name>\"" when none is registered under it.
KW_EXPORT std::unique_ptr<XMLWriter> createXMLWriter(const std::string& name = "XML");

/// Character data escaping ("&", "<", ">").
KW_EXPORT void escapeText(const std::string& text, std::string& out);
/// Attribute value escaping for apostrophe-delimited values (line feed, "&", "'", "<").
KW_EXPORT void escapeAttribute(const std::string& text, std::string& out);

}  // namespace XMLWrap
