#pragma once

// The scheme registry of the virtual file system. Names are compared
// case-insensitively (lower-cased before use). One recursive mutex guards the
// maps; it is never held while a scheme works, so schemes may call back in.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VFS/VFSResource.h"
#include "VFS/VFSScheme.h"

namespace VFS {

/// Throws Exception unless the name matches ^[a-zA-Z][a-zA-Z0-9+.-]*$.
void checkSchemeName(const std::string& name);
/// Whether the name matches the scheme-name pattern.
bool isValidSchemeName(const std::string& name);

class Context : public std::enable_shared_from_this<Context> {
 public:
  Context() = default;
  virtual ~Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  /// Registers or replaces a scheme. A User registration never replaces a
  /// System one; a relative scheme may not point at its own name.
  void registerScheme(const std::string& name, std::shared_ptr<Scheme> scheme, const SchemeInfo& info);
  bool hasScheme(const std::string& name) const;
  /// Throws Exception "Scheme <name> does not exist".
  SchemeInfo getSchemeInfo(const std::string& name) const;
  /// Throws SchemeNotFound; logs a warning for a deprecated name.
  std::shared_ptr<Scheme> getScheme(const std::string& name) const;
  /// Registered names in ascending byte order.
  std::vector<std::string> getSchemeNames() const;
  std::shared_ptr<Resource> getResource(const URI& uri);
  /// Native path of a URI that resolves to the file scheme, else the text of
  /// the resolved URI; empty when there is no resolved URI.
  std::string getPhysicalPath(const URI& uri);
  /// Unregisters every scheme of lifetime Temporary.
  void removeTemporarySchemes();

 private:
  mutable std::recursive_mutex mutex_;
  std::map<std::string, std::shared_ptr<Scheme>> schemes_;
  std::map<std::string, SchemeInfo> schemeInfos_;
};

}  // namespace VFS
