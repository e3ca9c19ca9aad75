/*
 * Keeps one optional set of extensions behind a mutex and tests model paths and Assimp importers
 * against such a set. The path check and the importer filter take the set as an argument and never
 * lock, so one copy from the getter can serve both.
 */
#include "ARE/model/AREImporterAllowList.h"

#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>

#include "ARE/AREException.h"

namespace ARE {

namespace {

std::mutex& allowListMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns a reference without locking, so callers hold allowListMutex() while they use it.
std::optional<std::set<std::string>>& allowList() {
  static std::optional<std::set<std::string>> list = defaultModelFileTypes();
  return list;
}

/// The extension of the path's last name, as written; empty without one.
std::string extensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "v1.2/model" has no extension, "a/b.tar.gz"
  // gives "gz".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

std::string lowerExtension(const std::string& path) {
  std::string extension = extensionOf(path);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

bool readsAnAllowedType(const aiImporterDesc* description, const std::set<std::string>& allowed) {
  if (!description || !description->mFileExtensions) return false;
  std::istringstream extensions(description->mFileExtensions);
  std::string extension;
  // The added dot lets lowerExtension take the whole word: ".obj" gives "obj". One match keeps an
  // importer, even if it reads other types too.
  while (extensions >> extension)
    if (allowed.count(lowerExtension("." + extension))) return true;
  return false;
}

}  // namespace

std::set<std::string> defaultModelFileTypes() { return {"obj", "gltf", "glb", "ply", "stl"}; }

void setAllowedModelFileTypes(std::optional<std::set<std::string>> extensions) {
  std::lock_guard<std::mutex> lock(allowListMutex());
  allowList() = std::move(extensions);
}

std::optional<std::set<std::string>> getAllowedModelFileTypes() {
  std::lock_guard<std::mutex> lock(allowListMutex());
  // The copy is made before the lock is released.
  return allowList();
}

std::optional<std::string> findDisallowedModelFileType(const std::string& path,
                                                       const std::optional<std::set<std::string>>& allowed) {
  if (!allowed) return std::nullopt;
  // A path without an extension looks up "", which the default set does not hold.
  if (allowed->count(lowerExtension(path))) return std::nullopt;
  const std::string extension = extensionOf(path);
  return std::string(UnsupportedFileExtension(extension.empty() ? path : extension).what());
}

void restrictImporters(Assimp::Importer& importer, const std::set<std::string>& allowed) {
  // Collected first, because unregistering inside the index loop would shift the importers still
  // to be visited.
  std::vector<Assimp::BaseImporter*> refused;
  for (size_t i = 0; i < importer.GetImporterCount(); ++i)
    if (!readsAnAllowedType(importer.GetImporterInfo(i), allowed)) refused.push_back(importer.GetImporter(i));
  for (Assimp::BaseImporter* one : refused) {
    // An unregistered importer is no longer the Importer's to delete.
    if (importer.UnregisterLoader(one) == aiReturn_SUCCESS) delete one;
  }
}

}  // namespace ARE
