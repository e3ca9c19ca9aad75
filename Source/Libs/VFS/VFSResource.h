#pragma once

// One URI bound to the scheme that serves it. The URI is resolved once, at
// construction; the content is read once and cached. A resource carries no
// lock: one resource must not be used by two threads at once.

#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "VFS/VFSScheme.h"
#include "VFS/VFSURI.h"

namespace VFS {

class Context;

class Resource {
 public:
  /// Looks the scheme up (SchemeNotFound passes) and resolves the URI.
  Resource(Context& context, const URI& uri);
  virtual ~Resource() = default;
  Resource(const Resource&) = default;
  Resource& operator=(const Resource&) = default;

  const URI& getURI() const { return uri; }
  /// Throws std::bad_optional_access when no scheme was found.
  const URI& getResolvedURI() const { return resolvedURI.value(); }
  bool hasResolvedURI() const { return resolvedURI.has_value(); }
  /// The cached content, read on the first successful call.
  const std::string& getData(bool* ok = nullptr);
  /// Writes through the scheme at the resolved URI; the cache is not touched.
  bool setData(const std::string& content);
  /// A fresh stream in a good state, or null.
  std::shared_ptr<std::istream> open();

 private:
  bool dataLoaded = false;
  URI uri;
  std::optional<URI> resolvedURI;
  std::shared_ptr<Scheme> scheme;
  std::string data;
};

}  // namespace VFS
