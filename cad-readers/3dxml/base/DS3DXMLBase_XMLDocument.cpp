#include "base/DS3DXMLBase_XMLDocument.h"

#include <cstring>

#include "base/DS3DXMLBase_Exception.h"

namespace ferrox::internal {

namespace rx = boost::property_tree::detail::rapidxml;

namespace {

// Finds `end` at or after `p`; the text's end (its zero byte) when absent.
const char* SkipPast(const char* p, const char* last, const char* end) {
  const std::size_t size = std::strlen(end);
  while (p < last) {
    if (*p == end[0] && static_cast<std::size_t>(last - p) >= size && std::memcmp(p, end, size) == 0) {
      return p + size;
    }
    ++p;
  }
  return last;
}

// One pass over the text as the parser will see it, counting the nesting of
// elements and their nodes. Markup that makes no nodes (comments, CDATA is
// counted once, processing instructions, the document type with its internal
// subset) is skipped whole, and so are quoted attribute values, so that no
// '<' inside them counts. The scan may count more than the parser makes,
// never less.
void ScanStructure(const char* text, std::size_t size, const std::string& entry) {
  const char* p = text;
  const char* last = text + size;
  int depth = 0;
  std::size_t nodes = 0;
  auto count = [&](std::size_t n) {
    nodes += n;
    if (nodes > DS3DXMLBase_XMLDocument::MaxNodes) {
      throw DS3DXMLBase_Exception(Base_UTF16String("XML entry '" + entry + "' has more than " +
                                                   std::to_string(DS3DXMLBase_XMLDocument::MaxNodes) + " nodes."));
    }
  };
  while (p < last && *p) {
    if (*p != '<') {
      const char* start = p;
      while (p < last && *p && *p != '<') ++p;
      if (p > start) count(1);  // a text run
      continue;
    }
    const char* q = p + 1;
    if (q < last && *q == '?') {
      p = SkipPast(q, last, "?>");
    } else if (last - q >= 3 && std::memcmp(q, "!--", 3) == 0) {
      p = SkipPast(q + 3, last, "-->");
    } else if (last - q >= 8 && std::memcmp(q, "![CDATA[", 8) == 0) {
      count(1);
      p = SkipPast(q + 8, last, "]]>");
    } else if (q < last && *q == '!') {
      // A document type or other declaration; brackets nest its subset.
      int brackets = 0;
      ++q;
      while (q < last && *q) {
        if (*q == '[') ++brackets;
        else if (*q == ']') --brackets;
        else if (*q == '>' && brackets <= 0) break;
        ++q;
      }
      p = q < last ? q + 1 : last;
    } else if (q < last && *q == '/') {
      --depth;
      p = SkipPast(q, last, ">");
    } else {
      count(1);  // an element
      bool selfClosing = false;
      while (q < last && *q && *q != '>') {
        if (*q == '"' || *q == '\'') {
          const char quote = *q++;
          while (q < last && *q && *q != quote) ++q;
          if (q < last && *q) ++q;
          continue;
        }
        if (*q == '=') count(1);  // an attribute
        selfClosing = *q == '/';
        ++q;
      }
      if (!selfClosing) {
        if (++depth > DS3DXMLBase_XMLDocument::MaxDepth) {
          throw DS3DXMLBase_Exception(Base_UTF16String("XML nested deeper than " +
                                                       std::to_string(DS3DXMLBase_XMLDocument::MaxDepth) +
                                                       " levels in '" + entry + "'."));
        }
      }
      p = q < last ? q + 1 : last;
    }
  }
}

}  // namespace

DS3DXMLBase_XMLDocument::DS3DXMLBase_XMLDocument(const Base_ByteView& bytes, const std::string& entryName)
    : myText(bytes.AsString()), myEntryName(entryName) {
  InitXmlDoc();
}

DS3DXMLBase_XMLDocument::DS3DXMLBase_XMLDocument(const std::vector<std::uint8_t>& bytes, const std::string& entryName)
    : myText(bytes.begin(), bytes.end()), myEntryName(entryName) {
  InitXmlDoc();
}

DS3DXMLBase_XMLDocument::DS3DXMLBase_XMLDocument(const std::string& text, const std::string& entryName)
    : myText(text), myEntryName(entryName) {
  InitXmlDoc();
}

DS3DXMLBase_XMLDocument::~DS3DXMLBase_XMLDocument() = default;

// The parser's errors become the reader's, with the byte offset where the
// parse stopped and the entry's name.
void DS3DXMLBase_XMLDocument::InitXmlDoc() {
  // std::string keeps a zero byte after its content; the parse stops there
  // or at an earlier zero byte of the text.
  ScanStructure(myText.data(), myText.size(), myEntryName);
  myDocument.clear();
  try {
    myDocument.parse<0>(myText.data());
  } catch (const rx::parse_error& error) {
    const std::size_t offset = error.where<char>() ? static_cast<std::size_t>(error.where<char>() - myText.data()) : 0;
    myDocument.clear();
    throw DS3DXMLBase_Exception(Base_UTF16String(std::string(error.what()) + " at byte " + std::to_string(offset) +
                                                 " in '" + myEntryName + "'"));
  }
}

DS3DXMLBase_XMLNode DS3DXMLBase_XMLDocument::GetFirstChild(const std::string& name) const {
  return DS3DXMLBase_XMLNode(const_cast<rx::xml_document<char>*>(&myDocument)).GetFirstChild(name);
}

std::vector<DS3DXMLBase_XMLNode> DS3DXMLBase_XMLDocument::GetAllChildren(const std::string& name) const {
  return DS3DXMLBase_XMLNode(const_cast<rx::xml_document<char>*>(&myDocument)).GetAllChildren(name);
}

}  // namespace ferrox::internal
