// The doors of the USD and USDZ formats to the USD reader and writer.
#include "registry/ExportMetadataFile.h"
#include "registry/FileFormats.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "usd/UsdExport.h"
#include "usd/UsdFormat.h"

namespace tsnx {
namespace {

// A failed read says its own reason once, as the status; the generic text
// stays for a reader that gave none.
tsn::Status readResult(bool ok, const std::string& reason) {
    if (ok) return tsn::Status();
    return tsn::Status(4, reason.empty() ? "Reading file failed for unknown reason." : reason);
}
tsn::Status writeResult(bool ok) { return ok ? tsn::Status() : tsn::Status(4, "Writing file failed for unknown reason."); }

} // namespace

tsn::Status FileFormat_USD::importFile(const std::string& path, Asset& asset) {
    std::string reason;
    const bool ok = importUSD(path, asset, &reason);
    return readResult(ok, reason);
}

// ".usdc" asks for the crate encoding; ".usd" and ".usda" write text.
tsn::Status FileFormat_USD::exportFile(Asset& asset, const std::string& directory, const std::string& basePath,
                                       const std::string& extension, tsn::Metrics*) {
    return writeResult(exportUSD(asset, basePath + ".usd", directory, extension == ".usdc", nullptr, nullptr));
}

tsn::Status FileFormat_USDZ::importFile(const std::string& path, Asset& asset) {
    std::string reason;
    const bool ok = importUSDZ(path, asset, &reason);
    return readResult(ok, reason);
}

tsn::Status FileFormat_USDZ::exportFile(Asset& asset, const std::string&, const std::string& basePath, const std::string&,
                                        tsn::Metrics*) {
    const bool writeInfo = getBoolSetting(BoolSettingId::ExportWriteInfo)->value;
    ExportMetadata metadata;
    if (!exportUSDZ(asset, basePath + ".usdz", writeInfo ? &metadata : nullptr)) return writeResult(false);
    if (writeInfo) writeExportMetadata(metadata);
    return writeResult(true);
}

} // namespace tsnx
