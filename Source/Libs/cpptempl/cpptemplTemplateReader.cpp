#include "cpptemplTemplateReader.h"

#include <memory>
#include <mutex>
#include <vector>

#include "VFSContext.h"
#include "VFSURI.h"
#include "cpptemplData.h"

namespace cpptempl {

namespace {

std::mutex& readerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const TemplateReader>& installedReader() {
  static std::shared_ptr<const TemplateReader> reader;
  return reader;
}

/// Templates being expanded on this thread, innermost last.
thread_local std::vector<std::string> t_openTemplates;

}  // namespace

void setTemplateReader(TemplateReader reader) {
  auto installed = reader ? std::make_shared<const TemplateReader>(std::move(reader)) : nullptr;
  std::lock_guard<std::mutex> lock(readerMutex());
  installedReader() = std::move(installed);
}

TemplateSource readTemplate(const std::string& reference, const std::string& base) {
  std::shared_ptr<const TemplateReader> reader;
  {
    std::lock_guard<std::mutex> lock(readerMutex());
    reader = installedReader();
  }
  if (!reader) throw TemplateException("No file system is connected to the template engine to read " + reference);
  return (*reader)(reference, base);
}

TemplateReader makeVFSTemplateReader(std::shared_ptr<VFS::Context> context) {
  return [context = std::move(context)](const std::string& reference, const std::string& base) {
    const VFS::URI target = base.empty() ? VFS::URI(reference) : VFS::URI(reference, VFS::URI(base));
    const std::shared_ptr<VFS::Resource> resource = context->getResource(target);
    TemplateSource source;
    source.content = resource->getData(&source.found);
    if (!source.found) source.content.clear();
    source.uri = target.toString();
    return source;
  };
}

TemplateScope::TemplateScope(const std::string& uri) {
  for (const std::string& open : t_openTemplates)
    if (open == uri) throw TemplateException("Template includes itself: " + uri);
  if (t_openTemplates.size() >= static_cast<std::size_t>(kMaxIncludeDepth))
    throw TemplateException("Templates are included too deeply: " + uri);
  t_openTemplates.push_back(uri);
}

TemplateScope::~TemplateScope() { t_openTemplates.pop_back(); }

}  // namespace cpptempl
