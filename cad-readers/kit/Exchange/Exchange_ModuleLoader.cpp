/*
 * Turns a module's file name into its table of function pointers. Open loads the library and
 * checks the table, Outcome keeps either the table or the refusal, and Answer returns the one or
 * throws the other. Loads from the kit core's folder go through LoadOnce, loads from a given
 * folder through LoadFromFolder; each keeps its own cache for each table type.
 */
#include "kit/Exchange/Exchange_ModuleLoader.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>

#include "kit/Base/Base_Exception.h"

namespace ferrox {

namespace {

const char* const kMeshFormatModule = "libFerroxMeshFormats.so";
const char* const kStepModule = "libFerroxSTEP.so";

// What differs between the kinds of module: the entry point's name, the
// word messages use, and which table entries must be there.
template <class Table>
struct ModuleKind;

template <>
struct ModuleKind<Exchange_ReaderModule> {
  static constexpr const char* kEntry = FERROX_READER_MODULE_ENTRY;
  static constexpr const char* kNoun = "reader module";
  // Open tests this, so callers can use createReader without checking it for null.
  static bool Complete(const Exchange_ReaderModule& module) { return module.createReader != nullptr; }
};

template <>
struct ModuleKind<Exchange_MeshFormatModule> {
  static constexpr const char* kEntry = FERROX_MESH_FORMAT_MODULE_ENTRY;
  static constexpr const char* kNoun = "mesh format module";
  static bool Complete(const Exchange_MeshFormatModule& module) {
    // Both pointers are required: a module that has a reader but no X3D writer is refused as a
    // whole.
    return module.createReader != nullptr && module.writeX3D != nullptr;
  }
};

template <>
struct ModuleKind<Exchange_StepModule> {
  static constexpr const char* kEntry = FERROX_STEP_MODULE_ENTRY;
  static constexpr const char* kNoun = "STEP module";
  static bool Complete(const Exchange_StepModule& module) {
    return module.createReader != nullptr && module.write != nullptr;
  }
};

// A module name is a plain file name: nothing that could reach another
// folder.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// The loaded table, or why there is none (the message without the class
// that asked, which Answer puts in front).
template <class Table>
struct Outcome {
  // Points into the loaded library, so it stays valid only while that library remains open.
  const Table* module = nullptr;
  std::string error;
};

template <class Table>
Outcome<Table> Open(const std::string& folder, const std::string& fileName) {
  using Kind = ModuleKind<Table>;
  using Entry = const Table* (*)();
  Outcome<Table> outcome;
  const std::string notInstalled =
      std::string("the ") + Kind::kNoun + " " + fileName + " is not installed beside libFerroxCore.so";
  // An empty folder, which CoreFolder answers when dladdr fails, would turn the path into "/" plus
  // the file name and look in the root folder.
  if (!IsPlainFileName(fileName) || folder.empty()) {
    outcome.error = notInstalled;
    return outcome;
  }
  const std::string path = folder + "/" + fileName;
  // RTLD_NOW resolves every function the module needs here, so an unresolved one fails the load
  // and not a later read. RTLD_LOCAL keeps the module's symbols from serving libraries loaded
  // after it.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    outcome.error = notInstalled;
    return outcome;
  }
  auto entry = reinterpret_cast<Entry>(::dlsym(handle, Kind::kEntry));
  const Table* module = entry != nullptr ? entry() : nullptr;
  // The null test on coreVersion must come before the strcmp below. An incomplete table gets the
  // "not installed" message even when its version differs too.
  if (module == nullptr || module->coreVersion == nullptr || !Kind::Complete(*module)) {
    ::dlclose(handle);
    outcome.error = notInstalled;
    return outcome;
  }
  // The whole string must match: a module built for "1.0.1" is refused by a core at "1.0.0".
  if (std::strcmp(module->coreVersion, kFerroxCoreVersion) != 0) {
    // The message is built before dlclose because coreVersion points into the module, which
    // closing may unmap.
    outcome.error = std::string("the ") + Kind::kNoun + " " + fileName + " was built for another kit core (" +
                    module->coreVersion + ")";
    ::dlclose(handle);
    return outcome;
  }
  outcome.module = module;  // the handle stays open for the process's life
  return outcome;
}

// The class name is added at each call and not stored, so a remembered refusal names whichever
// class is asking now.
template <class Table>
const Table& Answer(const Outcome<Table>& outcome, const std::string& className) {
  if (outcome.module == nullptr) {
    throw Base_Exception(className + ": " + outcome.error);
  }
  return *outcome.module;
}

template <class Table>
const Table& LoadOnce(const std::string& fileName, const std::string& className) {
  // One entry per file, made once: the loads of different modules do not
  // wait for each other beyond the map's lock.
  struct Slot {
    std::once_flag once;
    Outcome<Table> outcome;
  };
  static std::mutex mutex;
  // Allocated and never deleted, so that a load made while the process is exiting still finds the
  // map.
  static std::map<std::string, Slot>* slots = new std::map<std::string, Slot>();
  Slot* slot;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // A map does not move its nodes when others are inserted, so the pointer stays good after the
    // lock is released. The Slot is built in place, as a once_flag can be neither copied nor
    // moved.
    slot = &(*slots)[fileName];
  }
  // Threads that want the same file wait here for the first one and share its outcome. A refusal
  // counts as done and is not tried again; only an exception leaving Open lets the next call
  // retry.
  std::call_once(slot->once, [&] { slot->outcome = Open<Table>(Exchange_ModuleLoader::CoreFolder(), fileName); });
  return Answer(slot->outcome, className);
}

template <class Table>
const Table& LoadFromFolder(const std::string& folder, const std::string& fileName, const std::string& className) {
  static std::mutex mutex;
  // Held while the module is opened, unlike in LoadOnce, so these loads run one at a time for each
  // table type.
  std::lock_guard<std::mutex> lock(mutex);
  static std::map<std::string, Outcome<Table>>* loaded = new std::map<std::string, Outcome<Table>>();
  // The same file from one folder is opened once (dlopen would answer the
  // same module anyway).
  const std::string key = folder + "/" + fileName;
  auto found = loaded->find(key);
  if (found == loaded->end()) {
    // Refusals are stored too: a file put in place after a failed load is not noticed under the
    // same key.
    found = loaded->emplace(key, Open<Table>(folder, fileName)).first;
  }
  return Answer(found->second, className);
}

}  // namespace

std::string Exchange_ModuleLoader::CoreFolder() {
  Dl_info info{};
  // Asks which library holds this very function. A library loaded as "/opt/kit/libFerroxCore.so"
  // gives "/opt/kit", and a name without a slash gives ".".
  if (::dladdr(reinterpret_cast<void*>(&Exchange_ModuleLoader::CoreFolder), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  const std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

const Exchange_ReaderModule& Exchange_ModuleLoader::Load(const std::string& fileName, const std::string& className) {
  return LoadOnce<Exchange_ReaderModule>(fileName, className);
}

const Exchange_ReaderModule& Exchange_ModuleLoader::LoadFrom(const std::string& folder, const std::string& fileName,
                                                            const std::string& className) {
  return LoadFromFolder<Exchange_ReaderModule>(folder, fileName, className);
}

const Exchange_MeshFormatModule& Exchange_ModuleLoader::LoadMeshFormats(const std::string& className) {
  return LoadOnce<Exchange_MeshFormatModule>(kMeshFormatModule, className);
}

const Exchange_MeshFormatModule& Exchange_ModuleLoader::LoadMeshFormatsFrom(const std::string& folder,
                                                                           const std::string& fileName,
                                                                           const std::string& className) {
  return LoadFromFolder<Exchange_MeshFormatModule>(folder, fileName, className);
}

const Exchange_StepModule& Exchange_ModuleLoader::LoadStep(const std::string& className) {
  return LoadOnce<Exchange_StepModule>(kStepModule, className);
}

const Exchange_StepModule& Exchange_ModuleLoader::LoadStepFrom(const std::string& folder, const std::string& fileName,
                                                              const std::string& className) {
  return LoadFromFolder<Exchange_StepModule>(folder, fileName, className);
}

}  // namespace ferrox
