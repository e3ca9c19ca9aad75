#pragma once

// A short scheme name for a base URI: "rel:a/b" is resolved against the base
// and served by whatever scheme the result names, through the context. The
// scheme holds the context weakly. Chains of relative schemes are followed to
// a bounded depth, so a cycle (a -> b -> a) fails with an error instead of
// recursing without end.

#include <memory>
#include <string>

#include "VFS/VFSScheme.h"

namespace VFS {

class Context;

class RelativeURLScheme : public Scheme {
 public:
  /// Longest chain of relative schemes one lookup follows.
  static constexpr int kMaxDepth = 16;

  RelativeURLScheme(std::weak_ptr<Context> context, const std::string& baseURI);
  const URI& getBaseURI() const { return baseURI; }

  URI resolve(const URI& uri) override;
  std::shared_ptr<std::istream> open(const URI& uri) override;
  std::string getData(const URI& uri, bool* ok) override;
  bool setData(const URI& uri, const std::string& data) override;

 private:
  URI baseURI;
  std::weak_ptr<Context> context;
};

}  // namespace VFS
