/*
 * Finds the local file for a stored reference by text work first and disk lookups second. Parse
 * splits a stored path into root and resolved components, and Relative turns two such paths into
 * the steps from one to the other. GetCurrentPath replays those steps from the referring
 * document's present folder, trying exact spelling before a search that ignores letter case. Disk
 * errors count as "not there" and do not throw.
 */
#include "INVModelG_Helper.h"

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cctype>
#include <string>
#include <vector>

#include "kit/Base/Base_FileSystemHelper.h"

namespace ferrox::internal {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A stored path taken apart: its root name (a drive "c:" or a share
// "//server/share", lower case), whether it starts at a root folder, and its
// components after "." and ".." are resolved.
struct StoredPath {
  std::string root;
  bool absolute = false;
  std::vector<std::string> components;
  bool endsWithSeparator = false;
};

// For example, "C:\Work\..\Parts\bolt.ipt" gives root "c:", absolute, and the components "Parts"
// and "bolt.ipt". Components keep their letter case; the root is lowered so that roots can be
// compared directly.
StoredPath Parse(const std::string& text) {
  StoredPath out;
  std::size_t at = 0;
  if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':') {
    out.root = Lower(text.substr(0, 2));
    at = 2;
  } else if (text.size() > 2 && IsSeparator(text[0]) && IsSeparator(text[1]) && !IsSeparator(text[2])) {
    // "//server/share": the server and the share name the root.
    std::size_t end = 2;
    // The first pass takes the server name and the separators after it, the second the share name.
    // "\\Srv\Data\a.ipt" thus gets the root "//srv/data", and reading goes on at "\a.ipt".
    for (int part = 0; part < 2 && end < text.size(); ++part) {
      while (end < text.size() && !IsSeparator(text[end])) ++end;
      if (part == 0) {
        while (end < text.size() && IsSeparator(text[end])) ++end;
      }
    }
    std::string root = "//";
    std::string name = text.substr(2, end - 2);
    for (char& c : name) {
      if (IsSeparator(c)) c = '/';
    }
    name.erase(std::unique(name.begin(), name.end(), [](char a, char b) { return a == '/' && b == '/'; }),
               name.end());
    out.root = Lower(root + name);
    out.absolute = true;
    at = end;
  }
  // A drive alone does not make a path absolute: "c:\parts" is, "c:parts" is not, and Relative
  // refuses to mix the two.
  if (at < text.size() && IsSeparator(text[at])) out.absolute = true;
  std::vector<std::string> raw;
  std::string current;
  // Runs one step past the last character so that a final component without a trailing separator
  // is stored too; the end test comes first and keeps text[at] in range.
  for (; at <= text.size(); ++at) {
    if (at == text.size() || IsSeparator(text[at])) {
      if (!current.empty()) raw.push_back(current);
      current.clear();
    } else {
      current += text[at];
    }
  }
  out.endsWithSeparator = !text.empty() && IsSeparator(text.back());
  for (const std::string& component : raw) {
    if (component == ".") continue;
    if (component == "..") {
      // A ".." cancels the component before it. With nothing left to cancel it is dropped at a
      // root but kept in a relative path: "/../b" becomes "b", while "a/../../b" becomes "../b".
      if (!out.components.empty() && out.components.back() != "..") {
        out.components.pop_back();
      } else if (!out.absolute) {
        out.components.push_back(component);
      }
      continue;
    }
    out.components.push_back(component);
  }
  return out;
}

// The lexical relative path from base to target; empty when there is none.
std::vector<std::string> Relative(const StoredPath& target, const StoredPath& base, bool& found) {
  found = false;
  if (target.root != base.root || target.absolute != base.absolute) return {};
  std::size_t common = 0;
  // With target "c:/proj/parts/bolt.ipt" and base "c:/proj/asm" the common part is "proj", so the
  // result is "../parts/bolt.ipt".
  while (common < target.components.size() && common < base.components.size() &&
         target.components[common] == base.components[common]) {
    ++common;
  }
  std::vector<std::string> out;
  for (std::size_t k = common; k < base.components.size(); ++k) {
    // A ".." left in the base stands for a folder whose name is unknown, so there is no way to
    // step back down into it; found stays false.
    if (base.components[k] == "..") return {};
    out.push_back("..");
  }
  for (std::size_t k = common; k < target.components.size(); ++k) out.push_back(target.components[k]);
  // Equal paths yield no steps and count as not found, so a caller that sees found may use back()
  // on the result.
  found = !out.empty();
  return out;
}

bool Exists(const boost::filesystem::path& path) {
  boost::system::error_code error;
  const auto status = boost::filesystem::status(path, error);
  // Folders and devices count as existing; a status that cannot be read counts as absent.
  return status.type() != boost::filesystem::status_error && status.type() != boost::filesystem::file_not_found;
}

// The candidate folder by folder from the start, each component as spelled
// when it exists, else the first entry in name order that matches it
// without regard to letter case; false when a component has no match.
bool FindIgnoringCase(const boost::filesystem::path& start, const std::vector<std::string>& components,
                      boost::filesystem::path& found) {
  boost::filesystem::path at = start;
  for (const std::string& component : components) {
    if (component == ".." || Exists(at / component)) {
      at /= component;
      continue;
    }
    boost::system::error_code error;
    std::vector<std::string> names;
    // The error_code forms keep an unreadable folder from throwing: the loop ends, and the
    // component is matched against the names gathered so far.
    for (boost::filesystem::directory_iterator it(at, error), end; !error && it != end; it.increment(error)) {
      names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    const std::string wanted = Lower(component);
    const auto match = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return Lower(n) == wanted; });
    if (match == names.end()) return false;
    // Continues in the folder as spelled on disk, so that the next component is looked for in the
    // right place.
    at /= *match;
  }
  found = at;
  return true;
}

boost::filesystem::path Join(boost::filesystem::path start, const std::vector<std::string>& components) {
  for (const std::string& component : components) start /= component;
  return start;
}

}  // namespace

bool INVModelG_Helper::IsAssembly(const INVSchema_Node& node) {
  const StoredPath path = Parse(node.Path);
  if (path.components.empty() || path.endsWithSeparator) return false;
  const std::string& name = path.components.back();
  const std::size_t dot = name.rfind('.');
  // The test on dot keeps a file named just ".iam" from counting as an assembly; "Gear.IAM" does
  // count.
  return dot != std::string::npos && dot != 0 && Lower(name.substr(dot)) == ".iam";
}

Base_UTF16String INVModelG_Helper::GetCurrentPath(const INVSchema_Node& node, const Base_UTF16String& documentPath,
                                                  const Base_UTF16String& directory) {
  const boost::filesystem::path documentDir = Base_FileSystemHelper::ToBoostPath(documentPath).parent_path();
  const StoredPath target = Parse(node.Path);
  StoredPath storedDir = Parse(directory.ToUTF8().String());
  // A directory text without a trailing separator names a file in the
  // folder meant.
  if (!storedDir.endsWithSeparator && !storedDir.components.empty()) storedDir.components.pop_back();
  bool found = false;
  const std::vector<std::string> relative = Relative(target, storedDir, found);
  if (!found) return Base_UTF16String();

  const boost::filesystem::path first = Join(documentDir, relative);
  if (Exists(first)) return Base_FileSystemHelper::FromBoostPath(first);
  boost::filesystem::path match;
  if (FindIgnoringCase(documentDir, relative, match)) return Base_FileSystemHelper::FromBoostPath(match);
  // Covers documents gathered into one folder: for "../parts/bolt.ipt" this tries "bolt.ipt"
  // beside the referring document.
  const boost::filesystem::path second = documentDir / relative.back();
  // The last step is ".." when the target is a folder above the stored one, which leaves no file
  // name to look for.
  if (relative.back() != ".." && Exists(second)) return Base_FileSystemHelper::FromBoostPath(second);
  if (relative.back() != ".." && FindIgnoringCase(documentDir, {relative.back()}, match)) {
    return Base_FileSystemHelper::FromBoostPath(match);
  }
  // The path is returned although nothing was found there, so that the converter can record it as
  // a missing reference.
  return Base_FileSystemHelper::FromBoostPath(first);
}

}  // namespace ferrox::internal
