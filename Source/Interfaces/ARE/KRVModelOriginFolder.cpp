#include "ARE/KRVModelOriginFolder.h"

#include "Base/KRVStringUtils.h"

#include <filesystem>
#include <system_error>

namespace KRV {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string withSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

/// The lexical form a containment test compares.
std::string normalised(const std::string& path) {
  std::string decoded = decodePathForContainment(path);
  // Decoding may form new escapes ("%252e" gives "%2e"): decode until
  // nothing changes, so that no later decoding step can form a separator.
  for (std::string again = decodePathForContainment(decoded); again != decoded;
       again = decodePathForContainment(decoded)) {
    decoded = std::move(again);
  }
  return VFS::URI::removeDotSegments(decoded);
}

/// The real path of `path`: symbolic links of the part that exists are
/// followed, the rest is kept lexically. Empty when it cannot be formed.
std::string realPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
  if (error) return std::string();
  return real.lexically_normal().string();
}

}  // namespace

std::string decodePathForContainment(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%' && i + 2 < path.size() && hexValue(path[i + 1]) >= 0 && hexValue(path[i + 2]) >= 0) {
      c = static_cast<char>(hexValue(path[i + 1]) * 16 + hexValue(path[i + 2]));
      i += 2;
    }
    out += c == '\\' ? '/' : c;
  }
  return out;
}

ModelOriginFolder::ModelOriginFolder(const VFS::URI& model) : isFile_(model.getScheme() == "file") {
  const std::string path = normalised(model.getPath());
  const size_t slash = path.rfind('/');
  // A model named without a folder (a key at the top of a memory or VFS
  // scheme) may read every name of its scheme; dot segments cannot climb
  // above that top.
  folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  if (isFile_) {
    const std::string real = realPath(folder_);
    realFolder_ = real.empty() ? folder_ : withSlash(real);
    const std::string realModel = realPath(path);
    const size_t realSlash = realModel.rfind('/');
    modelRealFolder_ = realSlash == std::string::npos ? realFolder_ : realModel.substr(0, realSlash + 1);
  }
}

bool ModelOriginFolder::contains(const VFS::URI& target) const {
  if (!startsWith(normalised(target.getPath()), folder_)) return false;
  if (!isFile_) return true;
  // Symbolic links inside the folder may point out of it.
  const std::string real = realPath(target.getPath());
  return !real.empty() && (startsWith(real, realFolder_) || startsWith(real, modelRealFolder_));
}

}  // namespace KRV
