/*
 * Passes the two topmost assets of the stack to the report writer, the lower one as reference, and
 * leaves the stack as it is.
 */
#include "cli/QAReportCommand.h"

#include "asset/Asset.h"
#include "cli/AtlasCommands.h"
#include "operations/QualityReport.h"
#include "settings/Progress.h"
#include "settings/Settings.h"

namespace tsnx {

tsn::Status QAReportCommand::execute(tsn::Metrics&) {
  if (assetStack.size() < 2) {
    return tsn::Status(tsn::Status::Error, "There must be at least two meshes to compare.");
  }
  // The size check above keeps this index from wrapping. With A, B, C stacked, B is the reference
  // and C is compared.
  const std::shared_ptr<Asset> reference = assetAt(assetStack.size() - 2);
  const std::shared_ptr<Asset> compared = assetStack.back();
  if (!reference || !compared) {
    return tsn::Status(tsn::Status::Error, "There must be at least two meshes to compare.");
  }
  ConsoleProgressBar bar;
  const bool showProgress = getIntSetting(IntSettingId::LoggingInfoLevel)->value >= 3;
  return writeQAReport(path_, *reference, *compared, showProgress ? &bar : nullptr);
}

} // namespace tsnx
