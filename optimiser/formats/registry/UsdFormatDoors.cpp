// The doors of the USD and USDZ formats to the USD reader.
#include "registry/FileFormats.h"
#include "usd/UsdFormat.h"

namespace tsnx {
namespace {

tsn::Status readResult(bool ok) { return ok ? tsn::Status() : tsn::Status(4, "Reading file failed for unknown reason."); }

} // namespace

tsn::Status FileFormat_USD::importFile(const std::string& path, Asset& asset) { return readResult(importUSD(path, asset)); }

tsn::Status FileFormat_USDZ::importFile(const std::string& path, Asset& asset) { return readResult(importUSDZ(path, asset)); }

} // namespace tsnx
