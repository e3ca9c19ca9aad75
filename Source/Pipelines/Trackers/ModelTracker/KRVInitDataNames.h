#pragma once

// File names of stored init data: the UTC time stamp that makes a written
// init-data name unique, and the companion file that holds the line models
// belonging to an init-data file. Pure text functions; nothing here touches
// the file system.

#include <ctime>
#include <string>

#include "Base/KRVExport.h"

namespace KRV {

/// "YYYYMMDDTHHMMSS" of `time` in UTC: the year as a plain decimal number,
/// the other fields two digits each. Throws std::runtime_error "could not
/// convert calendar time to UTC time" when the conversion fails.
KW_EXPORT std::string makeUtcTimeStamp(std::time_t time);

/// `uri` when it ends in ".binz" (case-sensitive), else uri + the UTC stamp
/// of `time` + ".binz", so that every write without a full name gets a file
/// of its own that is always compressed.
KW_EXPORT std::string makeStampedInitDataUri(const std::string& uri, std::time_t time);

/// stem + "_lineModels" + extension, where the extension is the text from
/// the last '.' and the stem the text before the first occurrence of that
/// extension: "cache-dir:/data" gives "cache-dir:/data_lineModels",
/// "a.binz.binz" gives "a_lineModels.binz".
KW_EXPORT std::string makeLineModelDataUri(const std::string& uri);

}  // namespace KRV
