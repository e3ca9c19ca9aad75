/*
 * Checks the order of document events and turns them into XML text. XMLWriter is a state machine
 * that rejects an event with a SAXException when the current state does not allow it;
 * XMLWriter_XML calls these checks from its overrides and adds the output. Start tags, DTD heads
 * and CDATA openings stay unfinished until a later event shows whether they have content:
 * hasContent records this, and flush() writes the missing part. An event that adds content
 * therefore flushes before it runs the base check, which sets hasContent. A registry maps
 * lower-cased names to factories.
 */
#include "XML/XMLWrapWriter.h"

#include <cctype>
#include <initializer_list>
#include <iostream>
#include <map>

namespace XMLWrap {

const char* const kAutoIndentFeature = "http://www.korvelle.com/XMLWrap/features/auto-indent";
const char* const kEmptyTagsFeature = "http://www.korvelle.com/XMLWrap/features/empty-tags";
const char* const kXmlDeclarationFeature = "http://www.korvelle.com/XMLWrap/features/xml-declaration";

namespace {

// The checks call this before they change anything, so an event refused here leaves state and
// hasContent of the base class as they were.
void require(uint32_t state, std::initializer_list<uint32_t> accepted, const char* message) {
  for (uint32_t s : accepted)
    if (s == state) return;
  throw SAXException(message);
}

std::string lowerCased(std::string name) {
  // tolower is undefined for negative values other than EOF, hence the cast for chars above 127.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

// Appends to out and keeps what is there; text and out must be different strings, since out grows
// while text is read. For example, "a&b" adds "a&amp;b".
void escapeText(const std::string& text, std::string& out) {
  out.reserve(out.size() + text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

// Escapes for a value in single quotes, as startElement writes it: the apostrophe must be
// replaced, while a double quote may stay.
void escapeAttribute(const std::string& text, std::string& out) {
  out.reserve(out.size() + text.size());
  for (char c : text) {
    switch (c) {
      // A parser turns a literal line feed in an attribute value into a space; the character
      // reference brings the line feed back on reading.
      case '\n': out += "&#xA;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      default: out += c;
    }
  }
}

// ---- XMLWriter: event order checks ----

XMLWriter::~XMLWriter() = default;

void XMLWriter::startDocument() {
  require(state, {Initial}, "You cannot start a document at this point");
  state = DocumentStarted;
}

void XMLWriter::endDocument() {
  require(state, {DocumentStarted, AfterDTD, AfterRoot}, "You cannot end the document at this point");
  state = DocumentEnded;
}

void XMLWriter::startPrefixMapping(const std::string&, const std::string&) {}

void XMLWriter::startElement(const std::string& uri, const std::string& localName, const std::string& qName,
                             const Attributes&) {
  // AfterRoot is missing from the list, which limits a document to one root element.
  require(state, {DocumentStarted, AfterDTD, InElement}, "You cannot start an element at this point");
  state = InElement;
  // False means that the start tag is still open in the output; flush() or endElement() decides
  // how it is closed.
  hasContent = false;
  openElements.push_back({uri, localName, qName});
}

void XMLWriter::endElement(const std::string& uri, const std::string& localName, const std::string& qName) {
  require(state, {InElement}, "You cannot end an element at this point");
  hasContent = true;
  // The stack is not empty here: the state is InElement only while an element is open, as the last
  // pop changes it to AfterRoot.
  const OpenElement& open = openElements.back();
  if (open.uri != uri || open.localName != localName || open.qName != qName)
    throw SAXException("Name mismatch between start and end element");
  openElements.pop_back();
  if (openElements.empty()) state = AfterRoot;
}

void XMLWriter::characters(const std::string& text) {
  require(state, {InElement, InCDATA}, "You cannot write character data at this point");
  hasContent = true;
  if (state == InCDATA && text.find("]]>") != std::string::npos)
    throw SAXException("You cannot put \"]]>\" into a CDATA section");
}

void XMLWriter::ignorableWhitespace(const std::string& text) {
  require(state, {DocumentStarted, InDTD, AfterDTD, InElement, InCDATA, AfterRoot},
          "You cannot write whitespace at this point");
  hasContent = true;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
      throw SAXException("You cannot put non-whitespace characters into ignorable whitespace");
}

void XMLWriter::processingInstruction(const std::string&, const std::string&) {
  require(state, {DocumentStarted, InDTD, AfterDTD, InElement, AfterRoot},
          "You cannot write a processing instruction at this point");
  hasContent = true;
}

void XMLWriter::setFeature(const std::string& name, bool) {
  throw SAXNotRecognizedException("Feature \"" + name + "\" not recognized");
}
bool XMLWriter::getFeature(const std::string& name) const {
  throw SAXNotRecognizedException("Feature \"" + name + "\" not recognized");
}
void XMLWriter::setProperty(const std::string& name, const std::string&) {
  throw SAXNotRecognizedException("Property \"" + name + "\" not recognized");
}
std::string XMLWriter::getProperty(const std::string& name) const {
  throw SAXNotRecognizedException("Property \"" + name + "\" not recognized");
}
void XMLWriter::flush() {}
// hasContent needs no reset, since startDTD, startElement and startCDATA each clear it before
// flush() can act on it.
void XMLWriter::reset() {
  state = Initial;
  openElements.clear();
}

void XMLWriter::notationDecl(const std::string&, const std::string&, const std::string&) {
  require(state, {InDTD}, "You cannot write a notation at this point");
  hasContent = true;
}
void XMLWriter::unparsedEntityDecl(const std::string&, const std::string&, const std::string&, const std::string&) {
  require(state, {InDTD}, "You cannot write an entity declaration at this point");
  hasContent = true;
}
void XMLWriter::elementDecl(const std::string&, const std::string&) {
  require(state, {InDTD}, "You cannot write an element declaration at this point");
  hasContent = true;
}
void XMLWriter::attributeDecl(const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&) {
  require(state, {InDTD}, "You cannot write an attribute declaration at this point");
  hasContent = true;
}
void XMLWriter::internalEntityDecl(const std::string&, const std::string&) {
  require(state, {InDTD}, "You cannot write an entity declaration at this point");
  hasContent = true;
}
void XMLWriter::externalEntityDecl(const std::string&, const std::string&, const std::string&) {
  require(state, {InDTD}, "You cannot write an entity declaration at this point");
  hasContent = true;
}
// Accepted only in DocumentStarted, so there is at most one DTD and it precedes the root. Comments
// and processing instructions may come first, as they do not change the state.
void XMLWriter::startDTD(const std::string&, const std::string&, const std::string&) {
  require(state, {DocumentStarted}, "You cannot start a DTD at this point");
  state = InDTD;
  hasContent = false;
}
void XMLWriter::endDTD() {
  require(state, {InDTD}, "You cannot end a DTD at this point");
  state = AfterDTD;
}
void XMLWriter::startCDATA() {
  require(state, {InElement}, "You cannot start a CDATA section at this point");
  state = InCDATA;
  hasContent = false;
}
void XMLWriter::endCDATA() {
  require(state, {InCDATA}, "You cannot end a CDATA section at this point");
  state = InElement;
  hasContent = true;
}
void XMLWriter::comment(const std::string& text) {
  require(state, {DocumentStarted, InDTD, AfterDTD, InElement, AfterRoot},
          "You cannot write a comment at this point");
  hasContent = true;
  if (text.find("-->") != std::string::npos) throw SAXException("You cannot put \"-->\" into a comment");
}

// ---- XMLWriter_XML: output ----

void XMLWriter_XML::write(const std::string& text) {
  if (output) output->write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Completes what the last start event left open; as hasContent is then set, a second call writes
// nothing. Calling it on a still empty element makes endElement write a separate end tag instead
// of the short form.
void XMLWriter_XML::flush() {
  if (!output || hasContent) return;
  switch (state) {
    case InElement: hasContent = true; write(">"); break;
    case InCDATA: hasContent = true; write("<![CDATA["); break;
    case InDTD: hasContent = true; write(" ["); break;
    default: break;
  }
}

void XMLWriter_XML::writeIndent() {
  // The range test relies on the numeric order of the state values. In a CDATA section nothing is
  // written.
  if (!autoIndent || state < DocumentStarted || state > AfterRoot) return;
  switch (state) {
    case DocumentStarted:
      if (xmlDeclaration) ignorableWhitespace("\n");
      break;
    case InDTD: ignorableWhitespace("\n  "); break;
    case AfterDTD:
    case AfterRoot: ignorableWhitespace("\n"); break;
    // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
    #pragma GCC diagnostic push
    #if !defined(__clang__)
    #pragma GCC diagnostic ignored "-Wrestrict"
    #endif
    // Two spaces per open element. A start tag is indented before its element is pushed and an end
    // tag after its element is popped, so both use the parent depth: with one ancestor open, both
    // get 2 spaces.
    case InElement: ignorableWhitespace("\n" + std::string(2 * openElements.size(), ' ')); break;
    #pragma GCC diagnostic pop
    default: break;
  }
}

void XMLWriter_XML::writeIdentifiers(const std::string& publicId, const std::string& systemId) {
  if (!publicId.empty())
    write(" PUBLIC \"" + publicId + "\" \"" + systemId + "\"");
  else if (!systemId.empty())
    write(" SYSTEM \"" + systemId + "\"");
}

void XMLWriter_XML::startDocument() {
  XMLWriter::startDocument();
  if (xmlDeclaration) write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

void XMLWriter_XML::startPrefixMapping(const std::string& prefix, const std::string& uri) {
  XMLWriter::startPrefixMapping(prefix, uri);
  // Held back because a namespace declaration is an attribute of the tag that startElement writes
  // next. Without an output nothing is collected.
  if (output) pendingNamespaces.emplace_back(prefix, uri);
}

void XMLWriter_XML::startElement(const std::string& uri, const std::string& localName, const std::string& qName,
                                 const Attributes& attributes) {
  // The order matters: flush() closes the parent's start tag, writeIndent() uses the parent's
  // depth, and only then does the base method push the new element and clear hasContent. With the
  // base call first, flush() would take the new element for the pending one, and its own tag would
  // stay unclosed.
  flush();
  writeIndent();
  XMLWriter::startElement(uri, localName, qName, attributes);
  if (!output) {
    pendingNamespaces.clear();
    return;
  }
  std::string tag = "<" + qName;
  for (const auto& [prefix, namespaceUri] : pendingNamespaces) {
    tag += " xmlns";
    if (!prefix.empty()) tag += ":" + prefix;
    tag += "='" + namespaceUri + "'";
  }
  // Cleared so that the mappings are declared on this element only and not repeated on the next.
  pendingNamespaces.clear();
  const uint32_t length = attributes.getLength();
  for (uint32_t i = 0; i < length; ++i) {
    const auto k = static_cast<int32_t>(i);
    tag += ' ';
    tag += attributes.getQName(k);
    tag += "='";
    escapeAttribute(attributes.getValue(k), tag);
    tag += '\'';
  }
  write(tag);
}

void XMLWriter_XML::endElement(const std::string& uri, const std::string& localName, const std::string& qName) {
  // Tells whether the start tag was closed already. It must be read before the base call, which
  // sets the flag for the parent.
  const bool hadContent = hasContent;
  XMLWriter::endElement(uri, localName, qName);
  if (hadContent) {
    writeIndent();
    write("</" + qName + ">");
  } else if (emptyTags) {
    write("/>");
  } else {
    write("></" + qName + ">");
  }
}

void XMLWriter_XML::characters(const std::string& text) {
  // flush() has to precede the base call: that sets hasContent, after which flush() would no
  // longer write the pending bracket of the start tag.
  flush();
  XMLWriter::characters(text);
  if (!output) return;
  if (state == InCDATA) {
    write(text);
  } else {
    std::string escaped;
    escapeText(text, escaped);
    write(escaped);
  }
}

void XMLWriter_XML::ignorableWhitespace(const std::string& text) {
  flush();
  XMLWriter::ignorableWhitespace(text);
  write(text);
}

void XMLWriter_XML::processingInstruction(const std::string& target, const std::string& data) {
  flush();
  writeIndent();
  XMLWriter::processingInstruction(target, data);
  write("<?" + target + " " + data + "?>");
}

void XMLWriter_XML::comment(const std::string& text) {
  flush();
  writeIndent();
  XMLWriter::comment(text);
  write("<!--" + text + "-->");
}

void XMLWriter_XML::startDTD(const std::string& name, const std::string& publicId, const std::string& systemId) {
  // No flush() is needed, as a DTD can start only in DocumentStarted, where nothing is pending.
  // The declaration stays open after the identifiers: flush() adds the opening bracket with the
  // first item inside.
  writeIndent();
  XMLWriter::startDTD(name, publicId, systemId);
  write("<!DOCTYPE " + name);
  writeIdentifiers(publicId, systemId);
}

void XMLWriter_XML::endDTD() {
  // True when an item inside made flush() write the opening bracket; only then is a closing one
  // due.
  const bool hadContent = hasContent;
  XMLWriter::endDTD();
  if (hadContent) {
    writeIndent();
    write("]");
  }
  write(">");
}

void XMLWriter_XML::notationDecl(const std::string& name, const std::string& publicId, const std::string& systemId) {
  // The first declaration makes flush() open the internal subset. With autoIndent the line starts
  // with 4 spaces, 2 from writeIndent() and 2 from the text itself.
  flush();
  writeIndent();
  XMLWriter::notationDecl(name, publicId, systemId);
  write("  <!NOTATION " + name);
  writeIdentifiers(publicId, systemId);
  write(">");
}

void XMLWriter_XML::unparsedEntityDecl(const std::string& name, const std::string& publicId,
                                       const std::string& systemId, const std::string& notationName) {
  flush();
  writeIndent();
  XMLWriter::unparsedEntityDecl(name, publicId, systemId, notationName);
  write("  <!ENTITY " + name);
  writeIdentifiers(publicId, systemId);
  write(" NDATA " + notationName + ">");
}

void XMLWriter_XML::externalEntityDecl(const std::string& name, const std::string& publicId,
                                       const std::string& systemId) {
  flush();
  writeIndent();
  XMLWriter::externalEntityDecl(name, publicId, systemId);
  write("  <!ENTITY " + name);
  writeIdentifiers(publicId, systemId);
  write(">");
}

void XMLWriter_XML::internalEntityDecl(const std::string& name, const std::string& value) {
  flush();
  writeIndent();
  XMLWriter::internalEntityDecl(name, value);
  write("  <!ENTITY " + name + " \"" + value + "\">");
}

void XMLWriter_XML::elementDecl(const std::string& name, const std::string& model) {
  flush();
  writeIndent();
  XMLWriter::elementDecl(name, model);
  write("  <!ELEMENT " + name + " " + model + ">");
}

void XMLWriter_XML::attributeDecl(const std::string& elementName, const std::string& attributeName,
                                  const std::string& type, const std::string& mode, const std::string& value) {
  flush();
  writeIndent();
  XMLWriter::attributeDecl(elementName, attributeName, type, mode, value);
  write("  <!ATTLIST " + elementName + " " + attributeName + " " + type + " " + mode + " \"" + value + "\">");
}

void XMLWriter_XML::startCDATA() {
  // Closes the start tag of the enclosing element only. The CDATA opening itself waits for the
  // first text, so a section without any text event leaves no markers in the output.
  flush();
  XMLWriter::startCDATA();
}

void XMLWriter_XML::endCDATA() {
  // Matches flush(): if the opening was never written, no terminator may follow.
  const bool hadContent = hasContent;
  XMLWriter::endCDATA();
  if (hadContent) write("]]>");
}

void XMLWriter_XML::setFeature(const std::string& name, bool value) {
  if (name == kAutoIndentFeature)
    autoIndent = value;
  else if (name == kEmptyTagsFeature)
    emptyTags = value;
  else if (name == kXmlDeclarationFeature)
    xmlDeclaration = value;
  else
    XMLWriter::setFeature(name, value);
}

bool XMLWriter_XML::getFeature(const std::string& name) const {
  if (name == kAutoIndentFeature) return autoIndent;
  if (name == kEmptyTagsFeature) return emptyTags;
  if (name == kXmlDeclarationFeature) return xmlDeclaration;
  return XMLWriter::getFeature(name);
}

void XMLWriter_XML::reset() {
  XMLWriter::reset();
  pendingNamespaces.clear();
}

// ---- registry ----

namespace {

// The pointer is null before any dynamic initialisation, so registrars in other source files can
// register in whatever order they are constructed. The reference lets callers create and remove
// the map.
std::map<std::string, XMLWriterRegistrar*>*& writerRegistry() {
  static std::map<std::string, XMLWriterRegistrar*>* map = nullptr;
  return map;
}

const XMLWriterRegistrar xmlWriterRegistrar("XML",
                                            []() -> std::unique_ptr<XMLWriter> { return std::make_unique<XMLWriter_XML>(); });

}  // namespace

// Stores the address, not a copy, so the registrar must stay in place until it is unregistered. A
// later registrar of the same name replaces the earlier entry.
void registerWriter(XMLWriterRegistrar& registrar) {
  auto*& map = writerRegistry();
  if (!map) map = new std::map<std::string, XMLWriterRegistrar*>();
  (*map)[lowerCased(registrar.name)] = &registrar;
}

void unregisterWriter(XMLWriterRegistrar& registrar) {
  auto*& map = writerRegistry();
  if (!map) return;
  const auto it = map->find(lowerCased(registrar.name));
  // Guards a replacement: if A and then B register "XML", destroying A must not remove the entry
  // of B.
  if (it != map->end() && it->second == &registrar) map->erase(it);
  // The last registrar to go frees the map and nulls the shared pointer, so a later registration
  // starts a new map.
  if (map->empty()) {
    delete map;
    map = nullptr;
  }
}

XMLWriterRegistrar::XMLWriterRegistrar(std::string name, CreateFunction create)
    : name(std::move(name)), create(create) {
  registerWriter(*this);
}

XMLWriterRegistrar::~XMLWriterRegistrar() { unregisterWriter(*this); }

// A missing map counts as an unknown name; otherwise each call runs the registered factory anew.
std::unique_ptr<XMLWriter> createXMLWriter(const std::string& name) {
  auto* map = writerRegistry();
  if (map) {
    const auto it = map->find(lowerCased(name));
    if (it != map->end()) return it->second->create();
  }
  throw SAXException("Unknown XML Writer: \"" + name + "\"");
}

}  // namespace XMLWrap
