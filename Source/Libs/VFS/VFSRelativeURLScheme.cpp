#include "VFS/VFSRelativeURLScheme.h"

#include "VFS/VFSContext.h"
#include "VFS/VFSPathUtils.h"

namespace VFS {

namespace {

thread_local int relativeDepth = 0;

// Counts the relative-scheme links one lookup passes through on this thread.
class DepthGuard {
 public:
  explicit DepthGuard(const URI& uri) {
    if (relativeDepth >= RelativeURLScheme::kMaxDepth)
      throw Exception("Relative schemes nested deeper than " + std::to_string(RelativeURLScheme::kMaxDepth) +
                      " levels while resolving '" + uri.toRedactedString() + "': the schemes form a cycle");
    ++relativeDepth;
  }
  ~DepthGuard() { --relativeDepth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

RelativeURLScheme::RelativeURLScheme(std::weak_ptr<Context> context_, const std::string& baseURI_)
    : baseURI(baseURI_), context(std::move(context_)) {}

URI RelativeURLScheme::resolve(const URI& uri) {
  std::shared_ptr<Context> locked = context.lock();
  if (!locked) throw std::runtime_error("File System Context could not been locked.");
  DepthGuard guard(uri);
  const URI target(removeLeadingSlashes(uri.getPathQueryFragment()), baseURI);
  return locked->getResource(target)->getResolvedURI();
}

std::shared_ptr<std::istream> RelativeURLScheme::open(const URI& uri) {
  std::shared_ptr<Context> locked = context.lock();
  if (!locked) return nullptr;
  DepthGuard guard(uri);
  const URI target(removeLeadingSlashes(uri.getPath()), baseURI);
  return locked->getResource(target)->open();
}

std::string RelativeURLScheme::getData(const URI& uri, bool* ok) {
  std::shared_ptr<Context> locked = context.lock();
  if (!locked) {
    *ok = false;
    return std::string();
  }
  DepthGuard guard(uri);
  const URI target(removeLeadingSlashes(uri.getPath()), baseURI);
  return locked->getResource(target)->getData(ok);
}

bool RelativeURLScheme::setData(const URI& uri, const std::string& data) {
  std::shared_ptr<Context> locked = context.lock();
  if (!locked) return false;
  DepthGuard guard(uri);
  // A resource hands over its resolved URI, which already names the final
  // scheme (a file, a web server): write there. Resolving it against the base
  // again would go wrong in chains, where the base is another relative scheme.
  if (!uri.getScheme().empty() && locked->hasScheme(uri.getScheme()) &&
      locked->getScheme(uri.getScheme()).get() != this)
    return locked->getResource(uri)->setData(data);
  const URI target(uri.getPath(), baseURI);
  return locked->getResource(target)->setData(data);
}

}  // namespace VFS
