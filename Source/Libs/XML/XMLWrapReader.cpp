/*
 * Turns an XML byte stream into SAX handler calls by driving libxml2's push parser, and keeps a
 * name-keyed registry from which readers are created. parse() fills a callback table, feeds the
 * input block by block, and hands one ParseState on its stack to the callbacks as user data. Each
 * callback converts libxml2's strings to std::string and calls the matching handler, if one is
 * set, from inside guarded(). The reader's context and locator pointers are valid only while
 * parse() runs. Registrars enter themselves in the registry on construction and leave it on
 * destruction, and createXMLReader() looks them up there.
 */
#include "XML/XMLWrapReader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <vector>

namespace XMLWrap {

const char* const kLexicalHandlerProperty = "http://xml.org/sax/properties/lexical-handler";
const char* const kDeclarationHandlerProperty = "http://xml.org/sax/properties/declaration-handler";

namespace {

// A null pointer becomes an empty string, so handlers cannot tell an absent identifier, URI or
// value from an empty one.
std::string text(const xmlChar* value) { return value ? std::string(reinterpret_cast<const char*>(value)) : std::string(); }
// For text that is not NUL-terminated, such as character data and attribute values. The length
// test comes before the cast because a negative int would turn into a huge size_t.
std::string text(const xmlChar* value, int length) {
  return value && length > 0 ? std::string(reinterpret_cast<const char*>(value), static_cast<std::size_t>(length))
                             : std::string();
}
// Prefix "a" and local name "b" give "a:b"; a null prefix gives "b" without a colon.
std::string qualified(const xmlChar* prefix, const xmlChar* localName) {
  return prefix ? text(prefix) + ":" + text(localName) : text(localName);
}
// Makes registry keys independent of case: "LibXML" is stored as "libxml". The detour through
// unsigned char is needed because std::tolower is undefined for negative char values other than
// EOF.
std::string lowerCased(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// What the callbacks of one parse share. An exception other than a
// SAXException is parked here; the parser is stopped and the exception
// rethrown once libxml2 has returned, so it never unwinds through C frames.
struct ParseState {
  XMLReader_LibXML* reader;
  // Null until parse() has created the parser, which is why guarded() tests it before stopping
  // anything.
  xmlParserCtxtPtr context = nullptr;
  // Doubles as the stop flag: guarded() skips its body and the read loop ends once it is set.
  std::exception_ptr pending;
};

// Every handler call goes through here. userData must be the ParseState that parse() passed to
// libxml2; the body receives its reader.
template <typename Body>
void guarded(void* userData, Body&& body) {
  auto* state = static_cast<ParseState*>(userData);
  // libxml2 may still deliver callbacks after the stop request. Skipping them keeps the first
  // exception from being overwritten and spares the handlers events after their failure.
  if (state->pending) return;
  try {
    body(*state->reader);
  } catch (const SAXException&) {
    // A handler's own SAXException does not abort the parse.
  } catch (...) {
    state->pending = std::current_exception();
    if (state->context) xmlStopParser(state->context);
  }
}

void onSetDocumentLocator(void* userData, xmlSAXLocatorPtr locator) {
  guarded(userData, [&](XMLReader_LibXML& reader) {
    // The handler gets a reference to the reader's own locator, so both pointers have to be filled
    // in before the call. parse() has set parserContext by then, because it does so before feeding
    // the first chunk.
    reader.locator.saxLocator = locator;
    reader.locator.parserContext = reader.parserContext;
    if (reader.contentHandler) reader.contentHandler->setDocumentLocator(reader.locator);
  });
}

void onStartDocument(void* userData) {
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (reader.contentHandler) reader.contentHandler->startDocument();
  });
}

void onEndDocument(void* userData) {
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (reader.contentHandler) reader.contentHandler->endDocument();
  });
}

void onStartElementNs(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                      int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                      const xmlChar** attributes) {
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (!reader.contentHandler) return;
    // The array holds pairs of prefix and URI; a default namespace has a null prefix and is
    // announced with an empty one. Mappings go out before startElement so that the handler knows
    // them when the element arrives.
    for (int i = 0; i < namespaceCount; ++i)
      reader.contentHandler->startPrefixMapping(text(namespaces[2 * i]), text(namespaces[2 * i + 1]));
    AttributesImpl list;
    if (attributeCount > 0) list.reserve(static_cast<std::size_t>(attributeCount));
    // attributeCount includes the defaulted attributes, and libxml2 puts those last. With 3
    // attributes of which 1 is defaulted, this is 2, so only index 2 gets the name check below.
    const int firstDefaulted = attributeCount - defaulted;
    for (int i = 0; i < attributeCount; ++i) {
      const xmlChar** a = attributes + 5 * i;  // local name, prefix, URI, value start, value end
      // Attributes defaulted from the document's type declaration reach us
      // without the name check a written attribute gets: one whose name is no
      // qualified name (":k") is an error, as it is when written in a tag.
      if (i >= firstDefaulted && xmlValidateQName(reinterpret_cast<const xmlChar*>(qualified(a[1], a[0]).c_str()), 0) != 0) {
        if (reader.errorHandler)
          reader.errorHandler->error(SAXParseException("Failed to parse QName '" + qualified(a[1], a[0]) + "'", -1, -1));
        // Only this attribute is dropped; the element is still reported with the remaining ones.
        continue;
      }
      // The value is a slice of the parser's buffer without a terminator, so its length has to
      // come from the two pointers a[3] and a[4].
      list.addAttribute(AttributesImpl::Record{text(a[2]), text(a[0]), qualified(a[1], a[0]), "CDATA",
                                               text(a[3], static_cast<int>(a[4] - a[3]))});
    }
    // The list is a local of this callback: a handler that wants the attributes later has to copy
    // them.
    reader.contentHandler->startElement(text(uri), text(localName), qualified(prefix, localName), list);
  });
}

void onEndElementNs(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (reader.contentHandler)
      reader.contentHandler->endElement(text(uri), text(localName), qualified(prefix, localName));
  });
}

// One run of text can arrive in several calls, for instance when it crosses an input block, so a
// handler has to join the pieces itself.
void onCharacters(void* userData, const xmlChar* chars, int length) {
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (reader.contentHandler) reader.contentHandler->characters(text(chars, length));
  });
}

void onIgnorableWhitespace(void* userData, const xmlChar* chars, int length) {
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (reader.contentHandler) reader.contentHandler->ignorableWhitespace(text(chars, length));
  });
}

void onProcessingInstruction(void* userData, const xmlChar* target, const xmlChar* data) {
  // Fetched here because guarded() passes only the reader to the body, while the stop below needs
  // the context. Stopping this way leaves pending empty, so parse() ends its loop and returns
  // normally.
  auto* state = static_cast<ParseState*>(userData);
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (!reader.contentHandler) return;
    reader.contentHandler->processingInstruction(text(target), text(data));
    // Nothing after the first processing instruction produces events.
    xmlStopParser(state->context);
  });
}

// The content takes the same path as ordinary text; only a lexical handler can see that it came
// from a CDATA section.
void onCDATABlock(void* userData, const xmlChar* value, int length) {
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (reader.lexicalHandler) reader.lexicalHandler->startCDATA();
    if (reader.contentHandler) reader.contentHandler->characters(text(value, length));
    if (reader.lexicalHandler) reader.lexicalHandler->endCDATA();
  });
}

void onComment(void* userData, const xmlChar* value) {
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (reader.lexicalHandler) reader.lexicalHandler->comment(text(value));
  });
}

void onEntityDecl(void* userData, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                  xmlChar* content) {
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (!reader.declHandler) return;
    // Other kinds, parameter entities among them, match neither branch and are not reported here.
    // Unparsed entities have their own callback, onUnparsedEntityDecl.
    if (type == XML_INTERNAL_GENERAL_ENTITY)
      reader.declHandler->internalEntityDecl(text(name), text(content));
    else if (type == XML_EXTERNAL_GENERAL_PARSED_ENTITY)
      reader.declHandler->externalEntityDecl(text(name), text(publicId), text(systemId));
  });
}

void onNotationDecl(void* userData, const xmlChar* name, const xmlChar* publicId, const xmlChar* systemId) {
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (reader.dtdHandler) reader.dtdHandler->notationDecl(text(name), text(publicId), text(systemId));
  });
}

void onUnparsedEntityDecl(void* userData, const xmlChar* name, const xmlChar* publicId, const xmlChar* systemId,
                          const xmlChar* notationName) {
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (reader.dtdHandler)
      reader.dtdHandler->unparsedEntityDecl(text(name), text(publicId), text(systemId), text(notationName));
  });
}

// The values a and b give "(a|b)"; an empty list gives "()". The first value is recognised by its
// pointer, so repeated names do not disturb the separators.
std::string enumerationText(xmlEnumerationPtr values) {
  std::string result = "(";
  for (xmlEnumerationPtr v = values; v; v = v->next) {
    if (v != values) result += "|";
    result += text(v->name);
  }
  return result + ")";
}

void onAttributeDecl(void* userData, const xmlChar* element, const xmlChar* name, int type, int def,
                     const xmlChar* defaultValue, xmlEnumerationPtr tree) {
  // The body can return early, throw, or be skipped altogether, so the enumeration is released
  // after guarded() rather than inside it.
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (!reader.declHandler) return;
    std::string typeText;
    switch (type) {
      case XML_ATTRIBUTE_CDATA: typeText = "CDATA"; break;
      case XML_ATTRIBUTE_ID: typeText = "ID"; break;
      case XML_ATTRIBUTE_IDREF: typeText = "IDREF"; break;
      case XML_ATTRIBUTE_IDREFS: typeText = "IDREFS"; break;
      case XML_ATTRIBUTE_ENTITY: typeText = "ENTITY"; break;
      case XML_ATTRIBUTE_ENTITIES: typeText = "ENTITIES"; break;
      case XML_ATTRIBUTE_NMTOKEN: typeText = "NMTOKEN"; break;
      case XML_ATTRIBUTE_NMTOKENS: typeText = "NMTOKENS"; break;
      case XML_ATTRIBUTE_ENUMERATION: typeText = enumerationText(tree); break;
      case XML_ATTRIBUTE_NOTATION: typeText = "NOTATION " + enumerationText(tree); break;
      default: break;
    }
    std::string mode;
    // A plain default value has no keyword and leaves mode empty: a declaration of k with type
    // (a|b) and default "a" is delivered as "(a|b)", "" and "a".
    switch (def) {
      case XML_ATTRIBUTE_REQUIRED: mode = "#REQUIRED"; break;
      case XML_ATTRIBUTE_IMPLIED: mode = "#IMPLIED"; break;
      case XML_ATTRIBUTE_FIXED: mode = "#FIXED"; break;
      default: break;
    }
    reader.declHandler->attributeDecl(text(element), text(name), typeText, mode, text(defaultValue));
  });
  // The callback owns the enumeration libxml2 hands over.
  if (tree) xmlFreeEnumeration(tree);
}

// The content model text, built without recursion: libxml2 chains the members
// of a long sequence or choice to the right, so the tree can be as deep as the
// model is long.
std::string contentModelText(const xmlElementContent* top) {
  // A work item is either a node still to be expanded or, when literal is set, finished text to
  // append.
  struct Item {
    const xmlElementContent* node;
    const char* literal;
  };
  std::string result;
  std::vector<Item> work{{top, nullptr}};
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    if (item.literal) {
      result += item.literal;
      continue;
    }
    const xmlElementContent* node = item.node;
    // An absent child or an absent model adds no text, so a null top yields an empty string.
    if (!node) continue;
    // The top node counts as having no parent whatever its own link says, so the outermost level
    // always gets its parentheses.
    const xmlElementContent* parent = node == top ? nullptr : node->parent;
    const bool group = node->type == XML_ELEMENT_CONTENT_SEQ || node->type == XML_ELEMENT_CONTENT_OR;
    // A group nested in one of the same type needs no parentheses unless it carries an occurrence
    // mark. The sequence a,b,c is stored as a,(b,c) and printed "(a,b,c)", while a repeated inner
    // group stays visible as "(a,(b,c)+)". A leaf is enclosed only when it is the whole model.
    const bool enclosed = group ? !(parent && parent->type == node->type && node->ocur == XML_ELEMENT_CONTENT_ONCE)
                                : parent == nullptr;
    const char* occurrence = node->ocur == XML_ELEMENT_CONTENT_OPT    ? "?"
                             : node->ocur == XML_ELEMENT_CONTENT_MULT ? "*"
                             : node->ocur == XML_ELEMENT_CONTENT_PLUS ? "+"
                                                                      : "";
    if (!group) {
      const std::string own =
          node->type == XML_ELEMENT_CONTENT_PCDATA ? std::string("#PCDATA") : qualified(node->prefix, node->name);
      // The mark follows the closing parenthesis: a lone #PCDATA that may repeat gives
      // "(#PCDATA)*".
      result += enclosed ? "(" + own + ")" : own;
      result += occurrence;
      continue;
    }
    // Pushed in reverse order of output.
    work.push_back({nullptr, occurrence});
    // For a followed by an optional, repeatable choice of b and c, the stack unwinds as a, comma,
    // then the choice, which pushes its own parts. The result is "(a,(b|c)*)".
    if (enclosed) work.push_back({nullptr, ")"});
    work.push_back({node->c2, nullptr});
    work.push_back({nullptr, node->type == XML_ELEMENT_CONTENT_SEQ ? "," : "|"});
    work.push_back({node->c1, nullptr});
    // Appended at once instead of pushed, because it precedes everything now waiting on the stack.
    if (enclosed) result += "(";
  }
  return result;
}

// Unlike the enumeration in onAttributeDecl, the content tree is only read here and must not be
// freed.
void onElementDecl(void* userData, const xmlChar* name, int type, xmlElementContentPtr content) {
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (!reader.declHandler) return;
    std::string model;
    switch (type) {
      case XML_ELEMENT_TYPE_EMPTY: model = "EMPTY"; break;
      case XML_ELEMENT_TYPE_ANY: model = "ANY"; break;
      case XML_ELEMENT_TYPE_MIXED:
      case XML_ELEMENT_TYPE_ELEMENT: model = contentModelText(content); break;
      default: break;
    }
    reader.declHandler->elementDecl(text(name), model);
  });
}

xmlParserInputPtr onResolveEntity(void* userData, const xmlChar* publicId, const xmlChar* systemId) {
  guarded(userData, [&](XMLReader_LibXML&) {
    std::cout << "resolveEntityHandler(\"" << text(publicId) << "\", \"" << text(systemId) << "\")" << std::endl;
  });
  // Stands outside guarded() so that the answer is the same when the body was skipped or threw.
  return nullptr;  // nothing is ever fetched
}

enum class Severity { Warning, Error, Fatal };

// Formats the message first into a stack buffer and, only if that is too small, a second time into
// a string of the right size.
void report(void* userData, Severity severity, const char* format, va_list arguments) {
  std::string message;
  char buffer[1024];
  va_list copy;
  // vsnprintf uses up the list it is given. The first pass therefore works on a copy, and
  // arguments stays intact for a possible second pass.
  va_copy(copy, arguments);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (length < 0) {
    message = "Unknown error";
  } else if (static_cast<std::size_t>(length) < sizeof buffer) {
    message.assign(buffer, static_cast<std::size_t>(length));
  } else {
    // The extra character makes room for the terminator vsnprintf writes, and is cut off again
    // below: a 1500-character message is formatted into 1501 and ends at 1500.
    message.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(message.data(), message.size(), format, arguments);
    message.resize(static_cast<std::size_t>(length));
  }
  guarded(userData, [&](XMLReader_LibXML& reader) {
    if (!reader.errorHandler) return;
    // Carries no position; during the parse a handler can ask the document locator for one.
    const SAXParseException exception(message, -1, -1);
    switch (severity) {
      case Severity::Warning: reader.errorHandler->warning(exception); break;
      case Severity::Error: reader.errorHandler->error(exception); break;
      case Severity::Fatal: reader.errorHandler->fatalError(exception); break;
    }
  });
}

void onWarning(void* userData, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  report(userData, Severity::Warning, format, arguments);
  va_end(arguments);
}
void onError(void* userData, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  report(userData, Severity::Error, format, arguments);
  va_end(arguments);
}
void onFatalError(void* userData, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  report(userData, Severity::Fatal, format, arguments);
  va_end(arguments);
}

void initLibXml() {
  // A function-local static is initialised once, even when several threads start their first parse
  // together.
  static const bool initialised = [] {
    xmlInitParser();
    return true;
  }();
  (void)initialised;
}

// The pointer starts as null before any constructor runs, so registrars in other translation units
// can use it whatever the order of static initialisation. It is returned by reference because
// registrars both create and delete the map through it.
std::map<std::string, XMLReaderRegistrar*>*& registry() {
  static std::map<std::string, XMLReaderRegistrar*>* map = nullptr;
  return map;
}

// Registers the libxml2 reader during static initialisation; each lookup that finds it creates a
// fresh reader.
const XMLReaderRegistrar libXmlRegistrar("LibXML",
                                         []() -> std::unique_ptr<XMLReader> { return std::make_unique<XMLReader_LibXML>(); });

}  // namespace

// ---- XMLReader ----

XMLReader::~XMLReader() = default;

// The base class knows no feature or property and rejects every name. Derived readers handle their
// own names first and pass the rest on to these versions.
void XMLReader::setFeature(const std::string& name, bool) {
  throw SAXNotRecognizedException("Feature \"" + name + "\" not recognized");
}
bool XMLReader::getFeature(const std::string& name) const {
  throw SAXNotRecognizedException("Feature \"" + name + "\" not recognized");
}
void XMLReader::setProperty(const std::string& name, const PropertyValue&) {
  throw SAXNotRecognizedException("Property \"" + name + "\" not recognized");
}
PropertyValue XMLReader::getProperty(const std::string& name) const {
  throw SAXNotRecognizedException("Property \"" + name + "\" not recognized");
}
void XMLReader::parseSystemId(const std::string&) { throw SAXNotRecognizedException("parse not implemented"); }

// ---- Locator_LibXML ----

std::string Locator_LibXML::getPublicId() const {
  // Both pointers are null outside a parse, so a locator that a handler has kept answers with
  // empty strings, or with -1 for line and column.
  auto* locator = static_cast<xmlSAXLocatorPtr>(saxLocator);
  return locator && parserContext ? text(locator->getPublicId(parserContext)) : std::string();
}
std::string Locator_LibXML::getSystemId() const {
  auto* locator = static_cast<xmlSAXLocatorPtr>(saxLocator);
  return locator && parserContext ? text(locator->getSystemId(parserContext)) : std::string();
}
int32_t Locator_LibXML::getLineNumber() const {
  auto* locator = static_cast<xmlSAXLocatorPtr>(saxLocator);
  return locator && parserContext ? locator->getLineNumber(parserContext) : -1;
}
int32_t Locator_LibXML::getColumnNumber() const {
  auto* locator = static_cast<xmlSAXLocatorPtr>(saxLocator);
  return locator && parserContext ? locator->getColumnNumber(parserContext) : -1;
}

// ---- XMLReader_LibXML ----

void XMLReader_LibXML::setProperty(const std::string& name, const PropertyValue& value) {
  if (name == kLexicalHandlerProperty) {
    // An empty value removes the handler, as does a null pointer of the right type. Any other type
    // throws and leaves the current handler in place. Only the pointer is stored, so the handler
    // must outlive the parses that use it.
    if (std::holds_alternative<std::monostate>(value))
      lexicalHandler = nullptr;
    else if (auto* handler = std::get_if<LexicalHandler*>(&value))
      lexicalHandler = *handler;
    else
      throw SAXException("Property \"" + name + "\" takes a lexical handler");
    return;
  }
  if (name == kDeclarationHandlerProperty) {
    if (std::holds_alternative<std::monostate>(value))
      declHandler = nullptr;
    else if (auto* handler = std::get_if<DeclHandler*>(&value))
      declHandler = *handler;
    else
      throw SAXException("Property \"" + name + "\" takes a declaration handler");
    return;
  }
  XMLReader::setProperty(name, value);
}

PropertyValue XMLReader_LibXML::getProperty(const std::string& name) const {
  // With no handler set, the result holds a null LexicalHandler pointer, not the empty
  // alternative.
  if (name == kLexicalHandlerProperty) return lexicalHandler;
  if (name == kDeclarationHandlerProperty) return declHandler;
  return XMLReader::getProperty(name);
}

void XMLReader_LibXML::parse(std::istream& input) {
  initLibXml();
  // Zeroed so that callbacks not assigned below are null, which libxml2 takes as not wanted.
  xmlSAXHandler sax{};
  // Without this mark libxml2 would not use the namespace-aware element callbacks set below.
  sax.initialized = XML_SAX2_MAGIC;
  sax.setDocumentLocator = onSetDocumentLocator;
  sax.startDocument = onStartDocument;
  sax.endDocument = onEndDocument;
  sax.startElementNs = onStartElementNs;
  sax.endElementNs = onEndElementNs;
  sax.characters = onCharacters;
  sax.ignorableWhitespace = onIgnorableWhitespace;
  sax.processingInstruction = onProcessingInstruction;
  sax.cdataBlock = onCDATABlock;
  sax.comment = onComment;
  sax.entityDecl = onEntityDecl;
  sax.notationDecl = onNotationDecl;
  sax.unparsedEntityDecl = onUnparsedEntityDecl;
  sax.attributeDecl = onAttributeDecl;
  sax.elementDecl = onElementDecl;
  sax.resolveEntity = onResolveEntity;
  sax.warning = onWarning;
  sax.error = onError;
  sax.fatalError = onFatalError;

  // One block buffer per parse, left uninitialised: the stream fills it.
  const std::unique_ptr<char[]> buffer(new char[kBlockSize]);
  ParseState state{this, nullptr, nullptr};
  xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, &state, nullptr, 0, nullptr);
  if (!context) return;
  // Releases the context on every exit, also when reading the input throws.
  struct ContextGuard {
    XMLReader_LibXML& reader;
    xmlParserCtxtPtr context;
    // Runs before state and buffer go away, since guard is declared after them. The reader's
    // pointers are cleared first so that neither it nor the locator refers to a freed context.
    ~ContextGuard() {
      reader.parserContext = nullptr;
      reader.locator.parserContext = nullptr;
      reader.locator.saxLocator = nullptr;
      // xmlFreeParserCtxt does not free a document attached to the context, and myDoc can no
      // longer be read after that call.
      if (context->myDoc) xmlFreeDoc(context->myDoc);
      xmlFreeParserCtxt(context);
    }
  } guard{*this, context};
  // Options of this context only: never touch the network; no libxml2 default
  // of the process is changed.
  xmlCtxtUseOptions(context, XML_PARSE_NOENT | XML_PARSE_NONET);
  // Both assignments must precede the first chunk: guarded() needs the one to stop the parser,
  // onSetDocumentLocator the other.
  state.context = context;
  parserContext = context;

  for (;;) {
    input.read(buffer.get(), static_cast<std::streamsize>(kBlockSize));
    const auto got = static_cast<std::size_t>(input.gcount());
    // A short read marks the end. If the input is exactly two blocks long, a third read yields 0
    // bytes and still makes the terminating call. kBlockSize has to fit an int because of the cast
    // below.
    const bool last = got < kBlockSize;
    xmlParseChunk(context, buffer.get(), static_cast<int>(got), last ? 1 : 0);
    // The instate test catches a parser stopped without an exception, as after a processing
    // instruction; reading on would be pointless.
    if (last || state.pending || context->instate == XML_PARSER_EOF) break;
  }
  // No libxml2 frame is on the stack any more, so the exception can unwind normally, and guard
  // releases the context on the way.
  if (state.pending) std::rethrow_exception(state.pending);
}

// ---- registry ----

XMLReaderRegistrar::XMLReaderRegistrar(std::string name, CreateFunction create)
    : name(std::move(name)), create(create) {
  // Bound by reference so that the new map reaches the static pointer. The map stores this
  // registrar's address, and a later registrar with the same name, ignoring case, takes over the
  // entry.
  auto*& map = registry();
  if (!map) map = new std::map<std::string, XMLReaderRegistrar*>();
  (*map)[lowerCased(this->name)] = this;
}

XMLReaderRegistrar::~XMLReaderRegistrar() {
  auto*& map = registry();
  if (!map) return;
  const auto it = map->find(lowerCased(name));
  // The entry may belong to a later registrar by now. If "x" was registered and then "X",
  // destroying the first leaves the second in place.
  if (it != map->end() && it->second == this) map->erase(it);
  // The last registrar to go frees the map. Resetting the pointer lets lookups see an empty
  // registry and a later registrar start a new one.
  if (map->empty()) {
    delete map;
    map = nullptr;
  }
}

std::unique_ptr<XMLReader> createXMLReader(const std::string& name) {
  auto* map = registry();
  // The map is null when no registrar exists; that case ends in the same exception as an unknown
  // name.
  if (map) {
    const auto it = map->find(lowerCased(name));
    if (it != map->end()) return it->second->create();
  }
  throw SAXException("Unknown XML Reader: \"" + name + "\"");
}

}  // namespace XMLWrap
