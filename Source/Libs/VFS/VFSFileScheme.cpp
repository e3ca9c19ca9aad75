/*
 * Gives access to local files through std::filesystem and file streams, and decodes base64 data
 * URIs. The File helpers mostly use the error_code overloads and report trouble as false or an
 * empty list; opening a folder is the case that throws. FileScheme turns a URI into a path with
 * getPhysicalPath(), on which resolve() and open() build, and getData() reads through open(). Both
 * getData() methods set ok to false first and to true only once the complete content is at hand.
 */
#include "VFS/VFSFileScheme.h"

#include <syslog.h>

#include <filesystem>
#include <system_error>

#include "VFS/VFSPathUtils.h"

namespace fs = std::filesystem;

namespace VFS {

namespace File {

std::ifstream openInputFile(const std::string& path) {
  // On POSIX systems opening a folder for reading can succeed and fail only at the first read, so
  // folders are refused beforehand. A missing file does not throw; it yields a stream in the
  // failed state.
  if (isDirectory(path)) throw UriIsFolder(path);
  return std::ifstream(toNativePath(path), std::ios::in | std::ios::binary);
}

std::ofstream openOutputFile(const std::string& path) {
  if (isDirectory(path)) throw UriIsFolder(path);
  return std::ofstream(toNativePath(path), std::ios::out | std::ios::binary | std::ios::trunc);
}

// The error_code overload turns a failed query, such as one on an unreadable parent, into false
// instead of an exception.
bool exists(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::exists(fs::path(path), error);
}

bool isDirectory(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_directory(fs::path(path), error);
}

std::vector<std::string> listDirectory(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(fs::path(path), error);
  if (error) return names;
  // An error part way through ends the listing, and the names gathered so far are returned.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::vector<std::string> listDirectoryWithExtension(const std::string& path, const std::string& extension) {
  std::vector<std::string> result;
  for (std::string& name : listDirectory(path)) {
    // Only the part after the last dot counts, so "a.tar.gz" has "gz", and a name such as
    // ".profile" has no extension. The comparison is case-sensitive.
    std::string ext = fs::path(name).extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    if (ext == extension) result.push_back(std::move(name));
  }
  return result;
}

bool createDirectory(const std::string& path) {
  std::error_code error;
  // Also false when the folder already exists, unlike createDirectories(), which then returns
  // true.
  return fs::create_directory(fs::path(path), error) && !error;
}

bool createDirectories(const std::string& path) {
  std::error_code error;
  fs::create_directories(fs::path(path), error);
  return !error && isDirectory(path);
}

bool remove(const std::string& path) {
  std::error_code error;
  fs::remove_all(fs::path(path), error);
  // A path that was never there counts as success: remove_all() reports no error for it.
  if (error || exists(path)) {
    syslog(LOG_ERR, "Unresolved error, when tyring to delete path or filename %s, %s", path.c_str(),
           error.message().c_str());
    return false;
  }
  return true;
}

bool move(const std::string& source, const std::string& target) {
  std::error_code error;
  fs::rename(fs::path(source), fs::path(target), error);
  if (!error) return true;
  // rename() cannot move between file systems and reports that with this code; other errors are
  // final. In the fallback a failed removal returns false although the copy then exists at the
  // target.
  if (error != std::errc::cross_device_link) return false;
  // Another file system: copy, then remove the source.
  return copy(source, target) && remove(source);
}

bool copy(const std::string& source, const std::string& target) {
  std::error_code error;
  // No overwrite option is set, so an existing target file makes the copy fail.
  fs::copy(fs::path(source), fs::path(target), fs::copy_options::recursive, error);
  return !error;
}

std::string toNativePath(const std::string& path) { return path; }

}  // namespace File

FileScheme::FileScheme(std::string rootPath_) : rootPath(std::move(rootPath_)) {}

// With root "/data" the path "../../x" becomes "/../../x", then "/x", and is joined to the root as
// "/data/x". Adding the slash before the dot segments are removed makes surplus ".." segments
// vanish.
std::string FileScheme::getPhysicalPath(const URI& uri) const {
  if (rootPath.empty() || rootPath == "/") return uri.getPath();
  // Take the path as absolute below the root, so "../" cannot leave it.
  return joinPaths(rootPath, URI::removeDotSegments("/" + removeLeadingSlashes(uri.getPath())));
}

// The result carries the root already and has the scheme "file", which Context::getPhysicalPath()
// looks for.
URI FileScheme::resolve(const URI& uri) { return URI("file:" + getPhysicalPath(uri)); }

std::shared_ptr<std::istream> FileScheme::open(const URI& uri) {
  return std::make_shared<std::ifstream>(File::openInputFile(getPhysicalPath(uri)));
}

std::string FileScheme::getData(const URI& uri, bool* ok) {
  *ok = false;
  std::shared_ptr<std::istream> stream;
  try {
    stream = open(uri);
  } catch (const File::UriIsFolder&) {
    return std::string();
  }
  // open() returns a non-null stream even for a missing file, so its state has to be tested too.
  if (!stream || stream->fail() || stream->bad()) return std::string();
  stream->seekg(0, std::ios::end);
  const std::streamoff size = stream->tellg();
  // tellg() returns -1 on failure, which must be caught before the cast to an unsigned size.
  if (size < 0) return std::string();
  stream->seekg(0, std::ios::beg);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  stream->read(bytes.data(), size);
  // A read that comes up short sets the fail state, so a partial file is not passed off as
  // complete. An empty file passes and gives an empty string with ok true.
  if (stream->fail() || stream->bad()) return std::string();
  *ok = true;
  return bytes;
}

bool FileScheme::setData(const URI& uri, const std::string& data) {
  const std::string& path = uri.getPath();
  std::ofstream out = File::openOutputFile(path);
  if (!out.is_open()) {
    VFS_LOG(LogError, "Could not write to file: %s\n", path.c_str());
    return false;
  }
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Closing flushes the buffer, so an error such as a full disk may show only now; testing before
  // the close could miss it. The old content is gone by then, as opening truncated the file.
  out.close();
  if (out.fail()) {
    VFS_LOG(LogError, "Could not write to file: %s\n", path.c_str());
    return false;
  }
  return true;
}

std::string DataScheme::getData(const URI& uri, bool* ok) {
  static const std::string marker = ";base64,";
  *ok = false;
  const std::string& path = uri.getPath();
  const std::size_t pos = path.size() < marker.size() ? std::string::npos : path.find(marker);
  if (pos == std::string::npos) return std::string();
  // For "text/plain;base64,QUJD" the marker is at 10 and 8 long, so the payload starts at 18 with
  // length 4. Every 4 characters give at most 3 bytes, here "ABC".
  const char* payload = path.data() + pos + marker.size();
  const std::size_t payloadLength = path.size() - pos - marker.size();
  std::string result(payloadLength / 4 * 3, '\0');
  std::size_t capacity = result.size();
  if (decodeBase64(payload, payloadLength, result.data(), capacity) != 0) return std::string();
  // Trims the string from the reserved room to the count left in capacity after decoding.
  result.resize(capacity);
  *ok = true;
  return result;
}

}  // namespace VFS
