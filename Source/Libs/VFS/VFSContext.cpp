/*
 * Keeps the table of named schemes and turns URIs into resources and physical paths through it. A
 * scheme and its SchemeInfo sit in two maps under the same lower-cased key, and registration and
 * removal change both under one lock, so an entry in one has its partner in the other. Lookups
 * hand out shared pointers or copies, which stay valid when the table changes afterwards.
 */
#include "VFS/VFSContext.h"

#include <sstream>

#include "VFS/VFSFileScheme.h"
#include "VFS/VFSPathUtils.h"
#include "VFS/VFSRelativeURLScheme.h"

namespace VFS {

namespace {

std::string schemeNotFoundMessage(const std::string& name, const std::vector<std::string>& names) {
  std::string message = "Scheme \"" + name + "\" does not exist. Please use one of the following schemes:\n";
  for (const std::string& registered : names) message += " - " + registered + "\n";
  return message;
}

// Plain range checks accept ASCII only and do not depend on the locale, unlike std::isalpha.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The base class is initialised first, so the message is built from the list before the list is
// moved into the member.
SchemeNotFound::SchemeNotFound(const std::string& schemeName, std::vector<std::string> availableSchemes)
    : Exception(schemeNotFoundMessage(schemeName, availableSchemes)),
      schemeName_(schemeName),
      availableSchemes_(std::move(availableSchemes)) {}

// Reads the whole content up front, so the stream no longer needs the scheme. Failure gives a null
// pointer, while empty content that was read successfully gives an empty stream.
std::shared_ptr<std::istream> streamFromContent(Scheme& scheme, const URI& uri) {
  bool ok = false;
  std::string content = scheme.getData(uri, &ok);
  if (!ok) return nullptr;
  return std::make_shared<std::istringstream>(std::move(content));
}

// For example "a+b.1" is accepted, while "1a", "a_b" and an empty name are not.
bool isValidSchemeName(const std::string& name) {
  if (name.empty() || !isAlpha(name[0])) return false;
  for (std::size_t i = 1; i < name.size(); ++i) {
    const char c = name[i];
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '.' && c != '-') return false;
  }
  return true;
}

void checkSchemeName(const std::string& name) {
  if (!isValidSchemeName(name))
    throw Exception("The scheme name \"" + name +
                    "\" contains unsupported characters.\nA scheme name has to start with an alphabetical character "
                    "followed by an arbitrary number of alphanumerical characters, '+', '-', or '.'");
}

// All checks come before the first write, so a rejected registration leaves both maps unchanged.
void Context::registerScheme(const std::string& name, std::shared_ptr<Scheme> scheme, const SchemeInfo& info) {
  checkSchemeName(name);
  const std::string key = toLower(name);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto existing = schemeInfos_.find(key);
  // Only a User registration over a System entry is refused; other combinations replace the entry.
  if (existing != schemeInfos_.end() && existing->second.origin == SchemeOrigin::System &&
      info.origin == SchemeOrigin::User)
    throw Exception("Cannot overwrite system defined scheme '" + key + "'");
  if (const auto* relative = dynamic_cast<const RelativeURLScheme*>(scheme.get())) {
    if (relative->getBaseURI().getScheme() == key)
      throw Exception("Cannot register scheme '" + name + "' pointing to itself '" +
                      relative->getBaseURI().toString() + "'");
  }
  // Both maps are written under the same lock, since getScheme() expects an info entry for each
  // scheme it finds.
  schemes_[key] = std::move(scheme);
  schemeInfos_[key] = info;
}

bool Context::hasScheme(const std::string& name) const {
  const std::string key = toLower(name);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return schemes_.count(key) != 0;
}

SchemeInfo Context::getSchemeInfo(const std::string& name) const {
  const std::string key = toLower(name);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto it = schemeInfos_.find(key);
  if (it == schemeInfos_.end()) throw Exception("Scheme " + name + " does not exist");
  return it->second;
}

std::shared_ptr<Scheme> Context::getScheme(const std::string& name) const {
  const std::string key = toLower(name);
  // A unique_lock rather than a lock_guard, because the failure path releases it early.
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  const auto it = schemes_.find(key);
  if (it == schemes_.end()) {
    std::vector<std::string> names;
    for (const auto& entry : schemes_) names.push_back(entry.first);
    // The names are already copied, so the exception text can be put together without blocking
    // other threads.
    lock.unlock();
    throw SchemeNotFound(name, std::move(names));
  }
  // at() would throw if the two maps ever got out of step.
  const SchemeInfo& info = schemeInfos_.at(key);
  // A non-empty replacement marks the name as deprecated; the scheme is still returned.
  if (!info.replacement.empty())
    VFS_LOG(LogWarning, "Using scheme name \"%s\" is deprecated. Please use scheme \"%s\" instead.\n", name.c_str(),
            info.replacement.c_str());
  return it->second;
}

std::vector<std::string> Context::getSchemeNames() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::string> names;
  names.reserve(schemes_.size());
  for (const auto& entry : schemes_) names.push_back(entry.first);
  return names;
}

std::shared_ptr<Resource> Context::getResource(const URI& uri) { return std::make_shared<Resource>(*this, uri); }

std::string Context::getPhysicalPath(const URI& uri) {
  Resource resource(*this, uri);
  if (!resource.hasResolvedURI()) return std::string();
  const URI& resolved = resource.getResolvedURI();
  // A resolved "file:/a/b" gives the path /a/b without the scheme prefix.
  if (resolved.getScheme() == "file") return File::toNativePath(resolved.getPath());
  return resolved.toString();
}

void Context::removeTemporarySchemes() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto it = schemeInfos_.begin(); it != schemeInfos_.end();) {
    if (it->second.lifetime == SchemeLifetime::Temporary) {
      // Must come before the erase below: it->first is the key stored in the info entry and dies
      // with it.
      schemes_.erase(it->first);
      // erase() returns the following entry, so only the other branch advances the iterator.
      it = schemeInfos_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace VFS
