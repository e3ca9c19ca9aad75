#pragma once

// File-system helpers between the URI world of the virtual file system and
// the places where a real folder or file is needed: physical paths, folder
// creation, whole-file reading, folder listing, existence tests, rewriting a
// path under a scheme's root and temporary image names. Every function works
// on the process-wide context (KRV::getVFSContext). A URI of an unregistered
// scheme throws VFS::SchemeNotFound from any function that resolves it.
//
// Two scheme names carry meaning here: "project-dir" (the folder of the
// loaded tracker configuration) and "working-dir" (a folder for temporary
// files, provided by the host or a configuration).

#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "Base/KRVExport.h"

namespace KRV {
namespace FileSystemUtils {

class KW_EXPORT filesystem_error : public RuntimeException {
 public:
  explicit filesystem_error(const std::string& message);
  ~filesystem_error() override;
};

/// Physical path; a relative path is taken inside "project-dir:" when that scheme is registered.
KW_EXPORT std::string toPhysicalPath(const std::string& pathOrURI);
/// Physical path of a URI as the context resolves it, without the project rule.
KW_EXPORT std::string getPhysicalPath(const std::string& uri);
/// A relative path without scheme resolved against "project-dir:" when that
/// scheme is registered; anything else unchanged.
KW_EXPORT std::string toURI(const std::string& path);

/// Creates the folder a URI names with all missing parents; nothing for an
/// empty or http URI or when something exists there already.
/// Throws filesystem_error "Could not create <physical path>".
KW_EXPORT void createDirectories(const std::string& uri);
/// Creates the folder that will hold the file a URI names.
KW_EXPORT void createParentDirectories(const std::string& uri);

/// "working-dir:image<number>.000000.png" at which no file exists yet.
KW_EXPORT std::string makeTempImageName();

/// Whole content; throws filesystem_error "Could not read '<uri>'".
KW_EXPORT std::string readFile(const std::string& uri);
/// readFile of a reference resolved against "project-dir:".
KW_EXPORT std::string readProjectFile(const std::string& reference);

/// Entries of a folder, each as the folder joined with the entry's name, in
/// the platform's order. Folders of file-backed schemes are listed at their
/// physical path; http folders through their index page. A folder that cannot
/// be read gives no entries; the empty text logs an error.
KW_EXPORT std::vector<std::string> listDirectory(const std::string& uri);
/// As listDirectory, but a local folder that cannot be listed throws
/// filesystem_error "Could not list '<uri>': <reason>".
KW_EXPORT std::vector<std::string> listDirectoryOrThrow(const std::string& uri);

/// Whether a file or folder exists at a physical path (for http: whether the
/// folder's index page links the name). `isFolder`, when given and the path is
/// local, receives whether a folder exists there.
KW_EXPORT bool exists(const std::string& path, bool* isFolder = nullptr);

/// The URI rewritten as "<scheme>:<rest>" when its physical path lies below
/// that scheme's root; otherwise unchanged.
KW_EXPORT std::string makeSchemeRelative(const std::string& scheme, const std::string& uri);
KW_EXPORT std::string makeProjectRelative(const std::string& uri);

KW_EXPORT std::string getFileName(const std::string& path);
KW_EXPORT std::string getDirectory(const std::string& path);

}  // namespace FileSystemUtils
}  // namespace KRV
