#pragma once

// How the template engine reads template files: parseFile and the include
// statement read through the process-wide virtual file system context.

#include <string>

#include "Base/KRVExport.h"

namespace cpptempl {

struct TemplateSource {
  bool found = false;    ///< false when the resource cannot be read
  std::string content;   ///< the whole template text
  std::string uri;       ///< the resolved URI text, which identifies the template
};

/// Reads `reference`, parsed as a VFS::URI and resolved against the URI of
/// `base` when `base` is not empty, through KRV::getVFSContext() with
/// Context::getResource and Resource::getData. Errors of the file system
/// (VFS::URI::InvalidURI, VFS::SchemeNotFound) pass through.
KW_EXPORT TemplateSource readTemplate(const std::string& reference, const std::string& base);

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
