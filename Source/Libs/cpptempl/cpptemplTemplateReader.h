#pragma once

// How the template engine reads template files. parseFile and the include
// statement go through one reader function; the application connects it to
// the virtual file system.

#include <functional>
#include <memory>
#include <string>

#include "KRVExport.h"

namespace VFS {
class Context;
}

namespace cpptempl {

struct TemplateSource {
  bool found = false;    ///< false when the resource exists but cannot be read
  std::string content;   ///< the whole template text
  std::string uri;       ///< the resolved URI text, which identifies the template
};

/// Reads `reference` resolved as a URI reference against `base` (or taken alone
/// when `base` is empty). Errors of the file system (invalid URI, unknown
/// scheme) are thrown, a missing file gives `found` false.
using TemplateReader = std::function<TemplateSource(const std::string& reference, const std::string& base)>;

/// Installs the reader used by every later expansion; an empty function
/// removes it. Installed once at start-up, before templates are expanded.
KW_EXPORT void setTemplateReader(TemplateReader reader);
KW_EXPORT TemplateSource readTemplate(const std::string& reference, const std::string& base);

/// The reader over a VFS context: the reference is parsed as a VFS::URI
/// (resolved against the URI of `base` when `base` is not empty), opened with
/// Context::getResource and read whole with Resource::getData. VFS errors
/// (VFS::URI::InvalidURI, VFS::SchemeNotFound) pass through.
KW_EXPORT TemplateReader makeVFSTemplateReader(std::shared_ptr<VFS::Context> context);

}  // namespace cpptempl

namespace cpptempl {

/// Templates included inside each other deeper than this fail to render.
constexpr int kMaxIncludeDepth = 32;

/// Marks the template `uri` as being expanded on this thread for the scope's
/// lifetime. Throws TemplateException when it is already being expanded (a
/// template that includes itself, directly or through others) or when
/// templates are nested deeper than kMaxIncludeDepth.
class KW_EXPORT TemplateScope {
 public:
  explicit TemplateScope(const std::string& uri);
  ~TemplateScope();
  TemplateScope(const TemplateScope&) = delete;
  TemplateScope& operator=(const TemplateScope&) = delete;
};

}  // namespace cpptempl
