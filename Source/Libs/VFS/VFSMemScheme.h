#pragma once

// Named read-only entries held in memory, stored encoded ("string", "base64"
// or "base64zlib") and decoded on every read. The entry name is the URI path
// with its leading slashes removed, matched case-sensitively.

#include <map>
#include <string>

#include "VFS/VFSScheme.h"

namespace VFS {

/// Largest content the zlib helper inflates (guards against decompression bombs).
constexpr std::size_t kMaxInflatedSize = std::size_t(1) << 30;

class MemScheme : public Scheme {
 public:
  MemScheme() = default;
  void addString(const std::string& name, const std::string& text);
  void addBase64(const std::string& name, const std::string& base64);
  void addBase64Zlib(const std::string& name, const std::string& base64);

  URI resolve(const URI& uri) override { return uri; }
  std::shared_ptr<std::istream> open(const URI& uri) override { return streamFromContent(*this, uri); }
  std::string getData(const URI& uri, bool* ok) override;
  bool setData(const URI&, const std::string&) override { return false; }

  /// Entry names in ascending order.
  std::vector<std::string> getNames() const;

 private:
  std::map<std::string, std::string> entries;
  std::map<std::string, std::string> encodings;
};

/// Inflates one zlib stream; on a broken stream logs at error level, clears
/// `ok` and returns empty. `maxOutput` bounds the inflated size.
std::string uncompressZlib(const std::string& bytes, bool* ok, std::size_t maxOutput = kMaxInflatedSize);
/// One zlib stream at the given level; throws std::runtime_error on failure.
std::string compressZlib(const std::string& bytes, int level);

}  // namespace VFS
