#include "kit/Exchange/Exchange_ModuleLoader.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>

#include "kit/Base/Base_Exception.h"

namespace ferrox {

namespace {

// A module name is a plain file name: nothing that could reach another
// folder.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

struct Outcome {
  const Exchange_ReaderModule* module = nullptr;
  std::string error;
};

Outcome Open(const std::string& folder, const std::string& fileName, const std::string& className) {
  Outcome outcome;
  const std::string notInstalled =
      className + ": the reader module " + fileName + " is not installed beside libFerroxCore.so";
  if (!IsPlainFileName(fileName) || folder.empty()) {
    outcome.error = notInstalled;
    return outcome;
  }
  const std::string path = folder + "/" + fileName;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    outcome.error = notInstalled;
    return outcome;
  }
  auto entry = reinterpret_cast<FerroxReaderModuleEntry>(::dlsym(handle, FERROX_READER_MODULE_ENTRY));
  const Exchange_ReaderModule* module = entry != nullptr ? entry() : nullptr;
  if (module == nullptr || module->createReader == nullptr || module->coreVersion == nullptr) {
    ::dlclose(handle);
    outcome.error = notInstalled;
    return outcome;
  }
  if (std::strcmp(module->coreVersion, kFerroxCoreVersion) != 0) {
    outcome.error = className + ": the reader module " + fileName + " was built for another kit core (" +
                    module->coreVersion + ")";
    ::dlclose(handle);
    return outcome;
  }
  outcome.module = module;  // the handle stays open for the process's life
  return outcome;
}

const Exchange_ReaderModule& Answer(const Outcome& outcome) {
  if (outcome.module == nullptr) {
    throw Base_Exception(outcome.error);
  }
  return *outcome.module;
}

}  // namespace

std::string Exchange_ModuleLoader::CoreFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&Exchange_ModuleLoader::CoreFolder), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  const std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

const Exchange_ReaderModule& Exchange_ModuleLoader::Load(const std::string& fileName, const std::string& className) {
  // One entry per file, made once: the loads of different modules do not
  // wait for each other beyond the map's lock.
  struct Slot {
    std::once_flag once;
    Outcome outcome;
  };
  static std::mutex mutex;
  static std::map<std::string, Slot>* slots = new std::map<std::string, Slot>();
  Slot* slot;
  {
    std::lock_guard<std::mutex> lock(mutex);
    slot = &(*slots)[fileName];
  }
  std::call_once(slot->once, [&] { slot->outcome = Open(CoreFolder(), fileName, className); });
  return Answer(slot->outcome);
}

const Exchange_ReaderModule& Exchange_ModuleLoader::LoadFrom(const std::string& folder, const std::string& fileName,
                                                            const std::string& className) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  static std::map<std::string, Outcome>* loaded = new std::map<std::string, Outcome>();
  // The same file from one folder is opened once (dlopen would answer the
  // same module anyway).
  const std::string key = folder + "/" + fileName;
  auto found = loaded->find(key);
  if (found == loaded->end()) {
    found = loaded->emplace(key, Open(folder, fileName, className)).first;
  }
  return Answer(found->second);
}

}  // namespace ferrox
