#include "VFSSetup/KRVVFSSetup.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "VFSSetup/KRVEmbeddedResources.h"
#include "Base/KRVInitIssueList.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSFileScheme.h"
#include "VFS/VFSHTTPScheme.h"
#include "VFS/VFSPathUtils.h"

namespace KRV {

namespace {

std::string withoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

// The XDG_DOCUMENTS_DIR entry of user-dirs.dirs ("$HOME/..." or an absolute path).
std::string documentsFromUserDirs(const std::string& home) {
  std::string configHome;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    configHome = config;
  else
    configHome = home + "/.config";
  std::ifstream in(configHome + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (VFS::startsWith(value, "$HOME")) value = home + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return std::string();
}

struct ContextHolder {
  std::shared_ptr<VFS::Context> context;
  InitIssueList issues;
};

ContextHolder makeHolder() {
  ContextHolder holder;
  holder.context = createVFSContext(holder.issues);
  return holder;
}

}  // namespace

std::string getUserDocumentsFolder() {
  if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR"); documents && *documents)
    return withoutTrailingSeparator(documents);
  const std::string home = homeFolder();
  const std::string fromUserDirs = documentsFromUserDirs(home);
  if (!fromUserDirs.empty()) return withoutTrailingSeparator(fromUserDirs);
  return withoutTrailingSeparator(home) + "/Documents";
}

std::string getTemporaryFolder() {
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return "/tmp";
  return withoutTrailingSeparator(temp.string());
}

void registerStandardScheme(VFS::Context& context, const std::string& name, std::shared_ptr<VFS::Scheme> scheme) {
  context.registerScheme(name, std::move(scheme),
                         {VFS::SchemeOrigin::System, VFS::SchemeLifetime::Persistent, std::string()});
}

std::shared_ptr<VFS::Context> createVFSContext(InitIssueList&) {
  auto context = std::make_shared<VFS::Context>();
  registerPipelineResources(*context);
  registerDeviceResources(*context);
  const std::string documents = getUserDocumentsFolder();
  registerStandardScheme(*context, "file", std::make_shared<VFS::FileScheme>());
  registerStandardScheme(*context, "data", std::make_shared<VFS::DataScheme>());
  registerStandardScheme(*context, "http", std::make_shared<VFS::HTTPScheme>());
  registerStandardScheme(*context, "https", std::make_shared<VFS::HTTPScheme>());
  registerStandardScheme(*context, "local-storage-dir", std::make_shared<VFS::FileScheme>(documents));
  registerStandardScheme(*context, "cache-dir", std::make_shared<VFS::FileScheme>(getTemporaryFolder()));
  registerStandardScheme(*context, "capture-dir", std::make_shared<VFS::FileScheme>(documents + "/records"));
  return context;
}

std::shared_ptr<VFS::Context> getVFSContext(InitIssueList* issues) {
  // A throwing initialiser leaves the static unset, so the next call retries.
  static const ContextHolder holder = makeHolder();
  if (issues) issues->append(holder.issues);
  return holder.context;
}

}  // namespace KRV
