/*
 * Reports on the top asset through printAssetInfo, either to the log or to a file, and leaves the
 * stack as it is. An empty stack is an error for both commands. Writing to a file can be followed
 * by an optional visibility analysis, whose result goes to a separate Python script.
 */
#include "cli/InfoCommands.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "asset/Asset.h"
#include "cli/AssetInfoReport.h"
#include "cli/VisibilityRatioAnalysis.h"
#include "settings/FileHelpers.h"
#include "settings/Logging.h"
#include "settings/Settings.h"

namespace tsnx {

tsn::Status PrintInfoCommand::execute(tsn::Metrics&) {
  if (assetStack.empty()) {
    return tsn::Status(tsn::Status::Error, "Unable to print mesh info: no mesh available!");
  }
  logInfo(3) << "//ASSET INFO BEGIN" << std::endl;
  printAssetInfo(*assetStack.back(), logInfo(3));
  logInfo(3) << "//ASSET INFO END" << std::endl;
  return tsn::Status();
}

tsn::Status WriteInfoCommand::execute(tsn::Metrics&) {
  if (assetStack.empty()) {
    return tsn::Status(tsn::Status::Error, "Unable to write mesh info: no mesh available!");
  }
  // The parent folder is prepared first because std::ofstream does not create directories.
  tsnio::utils::ensureDirectory(std::filesystem::path(path_).parent_path().string());
  std::ofstream out(path_, std::ios::out | std::ios::trunc);
  if (out) {
    printAssetInfo(*assetStack.back(), out);
  } else {
    // A file that cannot be opened is only logged; the command carries on to the optional analysis
    // and still returns a success status.
    logError(1) << "Cannot write info to file \"" << path_ << "\"." << std::endl;
  }
  if (!getBoolSetting(BoolSettingId::InfoAnalyzeAsset)->value) return tsn::Status();
  logInfo(3) << "Calculating triangle visibility ratios:" << std::endl;
  std::vector<double> counts, ratios;
  // A failed decimation ends the analysis without a script; the report stands.
  if (!analyzeVisibilityRatios(*assetStack.back(), counts, ratios) || ratios.empty()) return tsn::Status();
  // The name is fixed and relative to the working directory, so each successful analysis replaces
  // the script of the one before.
  std::ofstream script("visratio.py", std::ios::out | std::ios::trunc);
  if (script) writeVisibilityRatioScript(script, counts, ratios);
  return tsn::Status();
}

} // namespace tsnx
