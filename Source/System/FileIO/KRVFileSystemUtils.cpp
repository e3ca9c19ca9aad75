/*
 * Turns URIs into physical paths and does folder, listing and naming work on the result. Local
 * names go through the shared context to a path, which the standard library or the file class then
 * handles, while names starting with "http" are split off early and either ignored or answered
 * from an index page. Two resolution rules coexist: some functions place relative names in the
 * project folder when that scheme is registered, others resolve the text as given. The context
 * must therefore have its schemes registered before these calls.
 */
#include "FileIO/KRVFileSystemUtils.h"

#include <filesystem>
#include <system_error>

#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSFileScheme.h"
#include "VFS/VFSHTTPScheme.h"
#include "VFS/VFSPathUtils.h"
#include "VFS/VFSResource.h"

namespace KRV {
namespace FileSystemUtils {

namespace {

constexpr const char* kSource = "Source/System/FileIO/KRVFileSystemUtils";

// "http" followed by anything, https included; an upper-case prefix is not remote.
bool isHttp(const std::string& text) { return text.size() >= 4 && text.compare(0, 4, "http") == 0; }

std::vector<std::string> joinEntries(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<std::string> entries;
  entries.reserve(names.size());
  for (const std::string& name : names) entries.push_back(VFS::joinPaths(folder, name));
  return entries;
}

// Lists a local folder; `error` receives why it could not be listed.
std::vector<std::string> listLocal(const std::string& uri, std::error_code& error) {
  std::vector<std::string> names;
  const std::string physical = getPhysicalPath(uri);
  // With an error code the constructor does not throw; a folder that cannot be opened sets the
  // code and leaves the list empty.
  std::filesystem::directory_iterator it(std::filesystem::path(physical), error);
  if (error) return names;
  // A failed increment moves the iterator to the end, so the loop stops with the names found so
  // far and the code still set for the caller.
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return names;
    names.push_back(it->path().filename().string());
  }
  return names;
}

}  // namespace

filesystem_error::filesystem_error(const std::string& message) : RuntimeException(message) {}
filesystem_error::~filesystem_error() = default;

namespace {

// A path or URI as toPhysicalPath reads it: relative ones within the project
// folder when there is one.
VFS::URI asProjectURI(const std::string& pathOrURI) {
  // Only a leading slash makes a text absolute here, so the empty text counts as relative and
  // stands for the project folder itself.
  const bool relative = pathOrURI.empty() || pathOrURI[0] != '/';
  if (relative && getVFSContext()->hasScheme("project-dir")) return VFS::URI(pathOrURI, VFS::URI("project-dir:"));
  return VFS::URI(pathOrURI);
}

// Whether the URI resolves to a scheme other than the local file system's
// (a memory scheme, a host's own scheme).
bool resolvesOutsideTheFileSystem(const std::string& uri) {
  const std::shared_ptr<VFS::Resource> resource = getVFSContext()->getResource(asProjectURI(uri));
  // Without a resolved URI the answer is false, and the caller goes on as for a local path.
  return resource && resource->hasResolvedURI() && resource->getResolvedURI().getScheme() != "file";
}

}  // namespace

std::string toPhysicalPath(const std::string& pathOrURI) {
  return getVFSContext()->getPhysicalPath(asProjectURI(pathOrURI));
}

std::string getPhysicalPath(const std::string& uri) { return getVFSContext()->getPhysicalPath(VFS::URI(uri)); }

std::string toURI(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  // This test precedes the project rule so that a text with its own scheme, such as
  // "working-dir:a.png", comes back exactly as given.
  if (!VFS::URI(path).getScheme().empty()) return path;
  if (!getVFSContext()->hasScheme("project-dir")) return path;
  return VFS::URI(path, VFS::URI("project-dir:")).toString();
}

void createDirectories(const std::string& uri) {
  if (uri.empty() || isHttp(uri)) return;
  // Only the file system has folders to make. The physical path of another
  // scheme is its URI text, which would have made a folder named after the
  // scheme in the working folder; such a scheme stores its files itself.
  if (resolvesOutsideTheFileSystem(uri)) return;
  // Uses the same project rule as the scheme test above, so both judge the same place.
  const std::string physical = toPhysicalPath(uri);
  if (VFS::File::exists(physical)) return;
  if (!VFS::File::createDirectories(physical)) throw filesystem_error("Could not create " + physical);
}

void createParentDirectories(const std::string& uri) {
  if (isHttp(uri)) return;
  // A bare file name whose folder part is empty needs no folder; createDirectories returns at once
  // for it.
  createDirectories(VFS::getDirectoryPart(uri));
}

// Draws random names until one is free. The file itself is not created, so the name stays
// unclaimed until the caller writes to it.
std::string makeTempImageName() {
  createDirectories("working-dir:");
  while (true) {
    const float draw = randomFloat() * 2147483648.0f;
    // std::to_string prints a float with six decimals: a draw of 0.5 gives 1073741824 and the name
    // "working-dir:image1073741824.000000.png".
    const std::string name = "working-dir:image" + std::to_string(draw) + ".png";
    if (!VFS::File::exists(getPhysicalPath(name))) return name;
  }
}

std::string readFile(const std::string& uri) {
  bool ok = false;
  std::string content = getVFSContext()->getResource(VFS::URI(uri))->getData(&ok);
  if (!ok) throw filesystem_error("Could not read '" + uri + "'");
  return content;
}

std::string readProjectFile(const std::string& reference) {
  bool ok = false;
  // The project scheme is used without asking whether it is registered, unlike in toURI and
  // toPhysicalPath.
  const VFS::URI uri(reference, VFS::URI("project-dir:"));
  std::string content = getVFSContext()->getResource(uri)->getData(&ok);
  if (!ok) throw filesystem_error("Could not read '" + reference + "'");
  return content;
}

std::vector<std::string> listDirectory(const std::string& uri) {
  if (isHttp(uri)) return joinEntries(uri, VFS::getDirectoryListing(*getVFSContext(), uri));
  if (uri.empty()) {
    KRV_LOG(LOG_ERROR, kSource,
            "FileSystem:Could not resolve filepath correctly! It is empty! Please check your configuration!\n");
    return {};
  }
  std::error_code error;
  // The error code is dropped on purpose of this variant: callers get whatever was listed and
  // cannot tell an empty folder from a failed listing. Use listDirectoryOrThrow where that
  // matters.
  return joinEntries(uri, listLocal(uri, error));
}

std::vector<std::string> listDirectoryOrThrow(const std::string& uri) {
  // Both cases are delegated, so an empty URI is logged and gives an empty list here as well,
  // without an exception.
  if (isHttp(uri) || uri.empty()) return listDirectory(uri);
  std::error_code error;
  std::vector<std::string> names = listLocal(uri, error);
  // Thrown before joining, so a listing that broke off midway is never returned as if complete.
  if (error) throw filesystem_error("Could not list '" + uri + "': " + error.message());
  return joinEntries(uri, names);
}

// The local branch takes the path as it stands; a URI has to go through getPhysicalPath first, as
// makeTempImageName does. For http the flag behind isFolder is left untouched, so the caller
// should set it beforehand.
bool exists(const std::string& path, bool* isFolder) {
  if (isHttp(path)) {
    const std::string name = VFS::getFileNamePart(path);
    for (const std::string& entry : VFS::getDirectoryListing(*getVFSContext(), VFS::getDirectoryPart(path)))
      if (entry == name) return true;
    return false;
  }
  if (isFolder) *isFolder = VFS::File::isDirectory(path);
  return VFS::File::exists(path);
}

std::string makeSchemeRelative(const std::string& scheme, const std::string& uri) {
  const std::string root = getPhysicalPath(scheme + ":");
  // An empty root would be a prefix of any path and put the scheme in front of unrelated ones.
  if (root.empty()) return uri;
  const std::string physical = getPhysicalPath(uri);
  if (!VFS::startsWith(physical, root)) return uri;
  // With the root "/data/cfg/" and the physical path "/data/cfg/img/a.png", cutting the first 10
  // characters gives "project-dir:img/a.png" for that scheme.
  return scheme + ":" + physical.substr(root.size());
}

std::string makeProjectRelative(const std::string& uri) { return makeSchemeRelative("project-dir", uri); }

std::string getFileName(const std::string& path) { return VFS::getFileNamePart(path); }

std::string getDirectory(const std::string& path) { return VFS::getDirectoryPart(path); }

}  // namespace FileSystemUtils
}  // namespace KRV
