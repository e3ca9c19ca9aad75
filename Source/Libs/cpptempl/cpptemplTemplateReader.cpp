/*
 * Reads template text through the virtual file system and keeps a per-thread stack of the
 * templates being expanded, which stops circular and overly deep includes.
 */
#include "cpptempl/cpptemplTemplateReader.h"

#include <memory>
#include <vector>

#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSURI.h"
#include "cpptempl/cpptemplData.h"

namespace cpptempl {

namespace {

/// Templates being expanded on this thread, innermost last.
thread_local std::vector<std::string> t_openTemplates;

}  // namespace

TemplateSource readTemplate(const std::string& reference, const std::string& base) {
  const VFS::URI target = base.empty() ? VFS::URI(reference) : VFS::URI(reference, VFS::URI(base));
  const std::shared_ptr<VFS::Resource> resource = KRV::getVFSContext()->getResource(target);
  TemplateSource source;
  source.content = resource->getData(&source.found);
  // A failed read never hands partial text to the caller.
  if (!source.found) source.content.clear();
  source.uri = target.toString();
  return source;
}

// Both checks throw before the push; the destructor does not run for a failed constructor, so the
// stack stays balanced. With 32 templates open, the next one throws.
TemplateScope::TemplateScope(const std::string& uri) {
  for (const std::string& open : t_openTemplates)
    if (open == uri) throw TemplateException("Template includes itself: " + uri);
  if (t_openTemplates.size() >= static_cast<std::size_t>(kMaxIncludeDepth))
    throw TemplateException("Templates are included too deeply: " + uri);
  t_openTemplates.push_back(uri);
}

// Removes the innermost entry, so scopes must end in reverse order of creation.
TemplateScope::~TemplateScope() { t_openTemplates.pop_back(); }

}  // namespace cpptempl
