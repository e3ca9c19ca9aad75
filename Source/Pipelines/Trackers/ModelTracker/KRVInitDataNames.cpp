/*
 * Builds the file names under which init data and its line models are stored, adding a time stamp
 * where the given name is not yet complete.
 */
#include "ModelTracker/KRVInitDataNames.h"

#include <cstdio>
#include <stdexcept>

#include "VFS/VFSPathUtils.h"

namespace KRV {

std::string makeUtcTimeStamp(std::time_t time) {
  std::tm utc{};
  if (gmtime_r(&time, &utc) == nullptr) throw std::runtime_error("could not convert calendar time to UTC time");
  // The year is a plain number: it needs more than four digits after 9999.
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the two offsets; time 0 gives
  // "19700101T000000".
  std::snprintf(text, sizeof(text), "%lld%02d%02dT%02d%02d%02d", static_cast<long long>(utc.tm_year) + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string makeStampedInitDataUri(const std::string& uri, std::time_t time) {
  if (VFS::endsWith(uri, ".binz")) return uri;
  return uri + makeUtcTimeStamp(time) + ".binz";
}

std::string makeLineModelDataUri(const std::string& uri) {
  const auto [stem, extension] = VFS::splitExtension(uri);
  return stem + "_lineModels" + extension;
}

}  // namespace KRV
