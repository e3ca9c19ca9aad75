#pragma once

// The interface of one URI scheme, the record kept with each registration,
// and the library's exceptions.

#include <cstdint>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "VFS/VFSURI.h"

namespace VFS {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

/// A lookup of a scheme name that is not registered.
class SchemeNotFound : public Exception {
 public:
  SchemeNotFound(const std::string& schemeName, std::vector<std::string> availableSchemes);
  const std::string& getSchemeName() const { return schemeName_; }
  const std::vector<std::string>& getAvailableSchemes() const { return availableSchemes_; }

 private:
  std::string schemeName_;
  std::vector<std::string> availableSchemes_;
};

/// Serves the URIs of one scheme. `open` and `getData` receive the URI as the
/// caller wrote it, `setData` the result of the scheme's own `resolve`.
class Scheme {
 public:
  virtual ~Scheme() = default;
  /// The URI a resource of this scheme finally stands for.
  virtual URI resolve(const URI& uri) = 0;
  /// A stream over the content, or null.
  virtual std::shared_ptr<std::istream> open(const URI& uri) = 0;
  /// The whole content; `ok` (never null) tells success.
  virtual std::string getData(const URI& uri, bool* ok) = 0;
  /// Stores the content; true when it was stored.
  virtual bool setData(const URI& uri, const std::string& data) = 0;
};

enum class SchemeOrigin : int32_t { Unset = 0, System = 1, User = 2 };
enum class SchemeLifetime : int32_t { Unset = 0, Temporary = 1, Persistent = 2 };

struct SchemeInfo {
  SchemeOrigin origin = SchemeOrigin::Unset;
  SchemeLifetime lifetime = SchemeLifetime::Unset;
  /// Name of the scheme to use instead; non-empty marks the name deprecated.
  std::string replacement;
};

/// The stream of a scheme whose content lives in memory: the scheme's own
/// getData wrapped in a string stream, or null when reading failed.
std::shared_ptr<std::istream> streamFromContent(Scheme& scheme, const URI& uri);

}  // namespace VFS
