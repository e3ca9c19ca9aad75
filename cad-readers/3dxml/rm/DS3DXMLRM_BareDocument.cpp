/*
 * Tells by its first character whether a file is plain XML text and words the message that refuses
 * such a file. The names in the message come from a plain text search, not from an XML parse, so
 * it can be built for a malformed document too.
 */
#include "rm/DS3DXMLRM_BareDocument.h"

#include <cstddef>
#include <set>
#include <vector>

namespace ferrox::internal {

namespace {

constexpr std::size_t kNamesShown = 5;

// Gives the size of the text when it holds nothing but blanks, so a caller must check the result
// before using it as an index.
std::size_t StartOfText(const std::string& bytes) {
  std::size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n')) ++at;
  return at;
}

// The values of every associatedFile attribute, without the "urn:3DXML:"
// that names an entry of the same archive, each once in the order met.
std::vector<std::string> ReferredFiles(const std::string& bytes) {
  static const std::string kAttribute = "associatedFile=";
  static const std::string kLocal = "urn:3DXML:";
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (std::size_t at = bytes.find(kAttribute); at != std::string::npos; at = bytes.find(kAttribute, at + 1)) {
    const std::size_t open = at + kAttribute.size();
    // Only a quote directly after the equals sign opens a value; other matches are passed over.
    if (open >= bytes.size() || (bytes[open] != '"' && bytes[open] != '\'')) continue;
    // The value ends at the same kind of quote that opened it. Without one the search stops and
    // the names found so far stand.
    const std::size_t close = bytes.find(bytes[open], open + 1);
    if (close == std::string::npos) break;
    std::string name = bytes.substr(open + 1, close - open - 1);
    if (name.compare(0, kLocal.size(), kLocal) == 0) name.erase(0, kLocal.size());
    if (!name.empty() && seen.insert(name).second) names.push_back(name);
  }
  return names;
}

}  // namespace

bool DS3DXMLRM_BareDocument::IsXml(const std::string& bytes) {
  const std::size_t at = StartOfText(bytes);
  return at < bytes.size() && bytes[at] == '<';
}

std::string DS3DXMLRM_BareDocument::Refusal(const std::string& bytes) {
  std::string text = "the file is a bare 3DXML XML document, not a 3DXML archive (a ZIP file of the document and its "
                     "representations)";
  const std::vector<std::string> names = ReferredFiles(bytes);
  if (names.empty()) return text + "; it refers to no representation";
  text += "; the representations it refers to are not in it: ";
  // Seven names give five in quotes and then "and 2 more".
  for (std::size_t n = 0; n < names.size() && n < kNamesShown; ++n) {
    text += (n == 0 ? "'" : ", '") + names[n] + "'";
  }
  if (names.size() > kNamesShown) text += " and " + std::to_string(names.size() - kNamesShown) + " more";
  return text;
}

}  // namespace ferrox::internal
