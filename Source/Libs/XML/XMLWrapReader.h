#pragma once

// SAX-style XML reader and its registry. The one registered reader,
// "LibXML", sits on libxml2's push parser: it feeds the input in 1 MiB blocks
// and turns libxml2's SAX2 callbacks into the handler events of XMLWrapSAX.h.
//
// Safety: parser options are set on each parser context (the process-wide
// libxml2 defaults are left alone), entities are never fetched from outside
// (no entity lookup is offered to libxml2, so only the predefined entities
// expand), nesting is limited by libxml2's default depth limit, and no C++
// exception unwinds through libxml2: an exception from a handler other than a
// SAXException is stored, the parser stopped, and the exception rethrown after
// libxml2 has returned.

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <variant>

#include "Base/KRVExport.h"
#include "XML/XMLWrapSAX.h"

namespace XMLWrap {

/// The value of a reader property: the handler it selects (or none).
using PropertyValue = std::variant<std::monostate, LexicalHandler*, DeclHandler*>;

class KW_EXPORT XMLReader {
 public:
  XMLReader() = default;
  XMLReader(const XMLReader&) = delete;
  XMLReader& operator=(const XMLReader&) = delete;
  virtual ~XMLReader();

  /// No feature is recognised: both throw SAXNotRecognizedException.
  virtual void setFeature(const std::string& name, bool value);
  virtual bool getFeature(const std::string& name) const;
  /// The base recognises no property (SAXNotRecognizedException).
  virtual void setProperty(const std::string& name, const PropertyValue& value);
  virtual PropertyValue getProperty(const std::string& name) const;
  virtual void parse(std::istream& input) = 0;
  /// Not supported: throws SAXNotRecognizedException "parse not implemented".
  virtual void parseSystemId(const std::string& systemId);

  ContentHandler* contentHandler = nullptr;
  ErrorHandler* errorHandler = nullptr;
  DTDHandler* dtdHandler = nullptr;
  DeclHandler* declHandler = nullptr;
  LexicalHandler* lexicalHandler = nullptr;
};

/// Property identifiers of the libxml2 reader.
KW_EXPORT extern const char* const kLexicalHandlerProperty;
KW_EXPORT extern const char* const kDeclarationHandlerProperty;

class KW_EXPORT Locator_LibXML : public Locator {
 public:
  std::string getPublicId() const override;
  std::string getSystemId() const override;
  int32_t getLineNumber() const override;
  int32_t getColumnNumber() const override;

  void* parserContext = nullptr;  // xmlParserCtxtPtr of the running parse
  void* saxLocator = nullptr;     // xmlSAXLocatorPtr announced by libxml2
};

class KW_EXPORT XMLReader_LibXML : public XMLReader {
 public:
  /// Size of the blocks handed to the push parser.
  static constexpr std::size_t kBlockSize = 1048576;

  /// A lexical-handler property takes a LexicalHandler* (or none), the
  /// declaration-handler property a DeclHandler*; another kind throws SAXException.
  void setProperty(const std::string& name, const PropertyValue& value) override;
  PropertyValue getProperty(const std::string& name) const override;
  void parse(std::istream& input) override;

  Locator_LibXML locator;
  void* parserContext = nullptr;  // non-null only during parse
};

/// A registry entry; constructing registers it, destroying unregisters it.
class KW_EXPORT XMLReaderRegistrar {
 public:
  using CreateFunction = std::unique_ptr<XMLReader> (*)();
  XMLReaderRegistrar(std::string name, CreateFunction create);
  ~XMLReaderRegistrar();
  XMLReaderRegistrar(const XMLReaderRegistrar&) = delete;
  XMLReaderRegistrar& operator=(const XMLReaderRegistrar&) = delete;

  std::string name;
  CreateFunction create;
};

/// A new reader of the given (case-insensitive) name; throws SAXException
/// "Unknown XML Reader: \"<name>\"" when none is registered under it.
KW_EXPORT std::unique_ptr<XMLReader> createXMLReader(const std::string& name = "LibXML");

}  // namespace XMLWrap
