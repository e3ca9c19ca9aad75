/*
 * Reads numbers, number lists and links out of element texts, leaving number syntax to
 * DS3DXMLRM_XmlAtomicParser. The view overloads pass the caller's view on by reference, so
 * successive calls can continue through one text. The link overload scans with MatchLink first and
 * falls back to a plain id.
 */
#include "rm/DS3DXMLRM_XmlParserHelper.h"

#include <algorithm>

#include "rm/DS3DXMLRM_XmlAtomicParser.h"

namespace ferrox::internal {

namespace {

// One read pass: separators, then a number, until a read fails.
void ReadPass(boost::string_view view, std::vector<double>& values) {
  for (;;) {
    std::size_t i = 0;
    while (i < view.size() && (view[i] == ' ' || view[i] == ',' || view[i] == '.')) ++i;
    view.remove_prefix(i);
    double value = 0.0;
    // The loop relies on a successful read moving the view past the number; the first failure,
    // including an empty rest, ends the pass.
    if (!DS3DXMLRM_XmlAtomicParser::Parse(view, value)) return;
    values.push_back(value);
  }
}

}  // namespace

bool DS3DXMLRM_XmlParserHelper::Parse(boost::string_view& view, int& value) {
  return DS3DXMLRM_XmlAtomicParser::Parse(view, value);
}

bool DS3DXMLRM_XmlParserHelper::Parse(boost::string_view& view, double& value) {
  return DS3DXMLRM_XmlAtomicParser::Parse(view, value);
}

bool DS3DXMLRM_XmlParserHelper::ParseTriple(boost::string_view& view, double& x, double& y, double& z) {
  // Three separate statements, not one && chain, so that y and z are still read after x fails.
  const bool a = DS3DXMLRM_XmlAtomicParser::Parse(view, x);
  const bool b = DS3DXMLRM_XmlAtomicParser::Parse(view, y);
  const bool c = DS3DXMLRM_XmlAtomicParser::Parse(view, z);
  return a && b && c;
}

void DS3DXMLRM_XmlParserHelper::Parse(const std::string& text, std::string& target) { target = text; }

void DS3DXMLRM_XmlParserHelper::ParseFloat(const std::string& text, float& value) {
  DS3DXMLRM_XmlAtomicParser::Parse(text, value);
}

void DS3DXMLRM_XmlParserHelper::ParseWithPossibleCommas(const std::string& text, std::vector<double>& values,
                                                        unsigned long expected) {
  ReadPass(text, values);
  // The size counts whatever the vector already held, so callers pass it empty. Twelve comma
  // decimals such as "1,0 0,0" first read as 24 values, miss an expected 12 and are read again.
  if (values.size() == expected) return;
  values.clear();
  std::string points = text;
  std::replace(points.begin(), points.end(), ',', '.');
  ReadPass(points, values);
}

// The views in the result point into the text, which must outlive them.
DS3DXMLRM_XmlParserHelper::LinkMatch DS3DXMLRM_XmlParserHelper::MatchLink(boost::string_view text) {
  static constexpr boost::string_view Prefix = "urn:3DXML:";
  LinkMatch match;
  for (std::size_t at = text.find(Prefix); at != boost::string_view::npos; at = text.find(Prefix, at + 1)) {
    const std::size_t start = at + Prefix.size();
    if (start >= text.size() || text[start] == '#') continue;  // group 1 needs a character
    std::size_t end = text.find('#', start);
    if (end == boost::string_view::npos) end = text.size();
    match.Found = true;
    match.File = text.substr(start, end - start);
    std::size_t digits = end + 1;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // For "urn:3DXML:CATMaterialRef.3dxml#4", start is 10, end 30 and digits 32, so the id is "4".
    // Without '#', end equals the size and no id is set.
    if (end < text.size() && digits > end + 1) {
      match.HasId = true;
      match.Id = text.substr(end + 1, digits - end - 1);
    }
    return match;
  }
  return match;
}

void DS3DXMLRM_XmlParserHelper::Parse(const std::string& text, DS3DXMLRM_URN& urn) {
  const LinkMatch match = MatchLink(text);
  unsigned long id = urn.id;
  if (!match.Found) {
    DS3DXMLRM_XmlAtomicParser::Parse(text, id);
    urn.id = id;
    return;
  }
  // A link without a number changes the entry and leaves the caller's id in place.
  urn.file.assign(match.File.data(), match.File.size());
  if (match.HasId) {
    DS3DXMLRM_XmlAtomicParser::Parse(std::string(match.Id.data(), match.Id.size()), id);
    urn.id = id;
  }
}

}  // namespace ferrox::internal
