/*
 * Opens plug-in libraries at run time, checks that they match this SDK build and lets them
 * register their types. Loading by name and loading a folder both end in loadPlugin, which checks
 * the file name, opens the library, compares the hash, pins the library and registers, in that
 * order. The plugins map holds the handles of accepted libraries under their short names; it
 * serves to skip repeated loads and tells the destructor what to close. getDLLPath stands apart
 * and uses none of this state.
 */
#include "ApplicationFramework/KRVPluginManager.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "FileIO/KRVFileSystemUtils.h"
#include "Base/KRVLog.h"

#ifndef KW_BUILD_HASH
#error "KW_BUILD_HASH must be defined by the build"
#endif

namespace KRV {

namespace {

const char* kSource = "Source/System/ApplicationFramework/KRVPluginManager";

using VersionHashFunction = std::string (*)();
using RegisterFunction = void (*)();

std::string fileNamePart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool startsWith(const std::string& text, const std::string& start) {
  return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The length test also protects loadPlugin, which subtracts both lengths to cut out the name. The
// shortest accepted file is "libKQ.so", with an empty name.
bool isPluginFileName(const std::string& file) {
  return file.size() >= PluginManager::prefix().size() + PluginManager::suffix().size() &&
         startsWith(file, PluginManager::prefix()) && endsWith(file, PluginManager::suffix());
}

// dlerror clears the message it returns, so it is called once and its result kept, right after the
// failing call.
std::string loaderError() {
  const char* error = dlerror();
  return error ? error : "unknown error";
}

}  // namespace

PluginManager::Exception::Exception(const std::string& message) : InternalError(message) {}
PluginManager::Exception::~Exception() = default;

PluginManager::PluginManager() = default;

PluginManager::~PluginManager() {
  // Gives back the handles only; pinned libraries stay mapped.
  for (auto& [name, handle] : plugins) dlclose(handle);
}

const std::string& PluginManager::prefix() {
  static const std::string text = "libKQ";
  return text;
}

const std::string& PluginManager::suffix() {
  static const std::string text = ".so";
  return text;
}

const std::string& PluginManager::buildHash() {
  static const std::string hash = KW_BUILD_HASH;
  return hash;
}

void PluginManager::loadPluginByName(const std::string& name, const std::string& folder) {
  // The name becomes part of a path: only a plain file-name part is accepted.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos || name.find('\0') != std::string::npos)
    throw Exception(name + " is no valid plugin name");
  std::string dir = folder;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // "plugins//" and "cam" give "plugins/libKQcam.so". With an empty folder the path has no slash,
  // and dlopen then uses the loader's search path instead of the current folder.
  std::string path = dir.empty() ? prefix() + name + suffix() : dir + (dir == "/" ? "" : "/") + prefix() + name + suffix();
  loadPlugin(path);
}

void PluginManager::loadPlugin(const std::string& path) {
  const std::string file = fileNamePart(path);
  if (!isPluginFileName(file))
    throw Exception(file + " is no valid plugin filename of structure '" + prefix() + "***" + suffix() + "'");
  std::string name = file.substr(prefix().size(), file.size() - prefix().size() - suffix().size());
  // "libKQcam.so" and "libKQcamD.so" both become "cam", so whichever is loaded first keeps the
  // other out. Since a final capital D is dropped here, isLoaded has to be asked for the shortened
  // name.
  if (!name.empty() && name.back() == 'D') name.pop_back();
  if (isLoaded(name)) return;

  // Opened without RTLD_NODELETE first, so that a rejected library is really
  // unloaded again (its static providers unregister). Once accepted it is
  // pinned: the type factory keeps creators that live in its code.
  dlerror();
  // RTLD_NOW makes an unresolved symbol fail here rather than in a later call. RTLD_LOCAL keeps
  // the plug-in's symbols out of the lookup for libraries loaded afterwards, as all plug-ins
  // export the same two function names.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw Exception("Cannot open " + path + ": " + loaderError());

  auto versionHash = reinterpret_cast<VersionHashFunction>(dlsym(handle, "getVersionHash"));
  bool compatible = false;
  if (versionHash) {
    // An exception from the plug-in counts as a mismatch, so that control still reaches the
    // dlclose below.
    try {
      compatible = versionHash() == buildHash();
    } catch (...) {
      compatible = false;
    }
  }
  if (!compatible) {
    dlclose(handle);
    throw Exception("Version of kwSDK and " + name + " are not compatible.");
  }
  auto registerAll = reinterpret_cast<RegisterFunction>(dlsym(handle, "registerAllTypes"));
  if (!registerAll) {
    // The handle is not in the map yet, so the destructor would not close it.
    dlclose(handle);
    throw Exception("Plugin " + name + " does not export registerAllTypes.");
  }
  // RTLD_NOLOAD opens nothing new: it adds the no-delete flag to the mapped library and returns
  // one more reference, which is closed at once. The flag stays.
  if (void* pinned = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(pinned);

  // Stored before registration, so if registerAll throws, the handle is still closed by the
  // destructor and a second load of that name is skipped.
  plugins[name] = handle;
  registerAll();
}

void PluginManager::loadAllPluginsInFolder(const std::string& folder) {
  // A folder that cannot be listed is a file-system error of the caller's,
  // not a failure of one plug-in: it ends the call.
  std::vector<std::string> entries = FileSystemUtils::listDirectoryOrThrow(folder);
  // Makes the result independent of the listing order. As '.' sorts before 'D', a release library
  // is tried before its debug variant.
  std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries) {
    std::error_code dirError;
    // With an error code the test returns false instead of throwing, and the entry goes on to the
    // name check.
    if (std::filesystem::is_directory(entry, dirError)) continue;
    if (!isPluginFileName(fileNamePart(entry))) continue;
    try {
      loadPlugin(entry);
    } catch (const Exception& e) {
      KRV_LOG(LOG_ERROR, kSource, "PluginManager::loadAllPluginsInFolder: %s", e.what());
    }
  }
}

bool PluginManager::isLoaded(const std::string& name) const { return plugins.count(name) != 0; }

std::string getDLLPath() {
  Dl_info info{};
  // Asks the loader which binary contains this very function, so the answer holds for a shared
  // library and for a statically linked program.
  if (dladdr(reinterpret_cast<void*>(&getDLLPath), &info) == 0 || !info.dli_fname || !*info.dli_fname)
    throw std::runtime_error("getDLLPath() is not implemented for this platform.");
  std::string path = info.dli_fname;
  std::error_code ec;
  // Resolves links and makes a relative path absolute against the current folder; on failure the
  // loader's own path is used.
  std::filesystem::path absolute = std::filesystem::weakly_canonical(path, ec);
  if (!ec) path = absolute.string();
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace KRV
