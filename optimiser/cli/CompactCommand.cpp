#include "cli/CompactCommand.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "asset/Asset.h"
#include "cli/SimplificationCommand.h"
#include "operations/FixedTargetCompaction.h"
#include "operations/MegabyteCompaction.h"
#include "settings/Logging.h"
#include "settings/MemoryBound.h"
#include "settings/Progress.h"
#include "settings/Settings.h"
#include "settings/ValueParsing.h"

namespace tsnx {

bool parseMegabyteTarget(const std::string& text, std::string& number) {
  if (text == "default" || text.empty()) return false;
  if (text.rfind("f:", 0) == 0 || text.rfind("v:", 0) == 0) return false;
  if (text.size() < 2 || text[text.size() - 2] != 'm' || text.back() != 'b') return false;
  number = text.substr(0, text.size() - 2);
  return true;
}

tsn::Status parseCompactTarget(const std::string& parameter, CompactTarget& target) {
  std::string lowered = parameter;
  for (char& c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::string number;
  if (parseMegabyteTarget(lowered, number)) {
    target.megabytes = true;
    double value = 0.0;
    if (number.empty() || !tsnio::utils::parseDouble(number, value)) {
      return tsn::Status(tsn::Status::Failure, "Compact parameter for target megabytes should be a number.");
    }
    // NaN would make every budget comparison false.
    if (!(value > 0.0)) {
      return tsn::Status(tsn::Status::Failure, "Compact parameter for target megabytes should be a number larger than 0.");
    }
    target.value = value;
    return tsn::Status();
  }
  target.megabytes = false;
  const std::string text =
      parameter == "default" ? getStringSetting(StringSettingId::DecimationDefaultTarget)->value : parameter;
  parseDecimationTarget(text, target.value, target.kind);
  // Above 100 percent means "no decimation"; negative and NaN values would
  // decimate everything away.
  if (target.kind == TargetVertexPercent || target.kind == TargetFacePercent) {
    if (!(target.value >= 0.0)) {
      return tsn::Status(tsn::Status::Error, "Decimation target percentage must be between 0 and 100.");
    }
  } else if (!(target.value >= 0.0)) {
    return tsn::Status(tsn::Status::Error, "Decimation target must be a positive value.");
  }
  return tsn::Status();
}

namespace {

// Writes the compacted model with the input's Draco quantisation, or
// losslessly where the input's positions were not quantised.
void keepDracoCompression(const Asset& source) {
  const Asset::DracoQuantization& bits = source.dracoQuantization;
  if (bits.position <= 0) {
    setStringSetting(StringSettingId::ExportGeometryCompression, "draco");
    logInfo(3) << "The input is Draco-compressed; the compacted model is written with Draco as well." << std::endl;
    return;
  }
  setStringSetting(StringSettingId::ExportGeometryCompression, "dracoLossy");
  setIntSetting(IntSettingId::GeoCompressionPositionQuantization, bits.position);
  if (bits.normal > 0) setIntSetting(IntSettingId::GeoCompressionNormalQuantization, bits.normal);
  if (bits.uv > 0) setIntSetting(IntSettingId::GeoCompressionUvQuantization, bits.uv);
  logInfo(3) << "The input is Draco-compressed with " << bits.position << "-bit positions; the compacted model is "
             << "written with the same quantisation." << std::endl;
}

bool hasTangents(const Asset& asset) {
  return std::any_of(asset.meshes.begin(), asset.meshes.end(),
                     [](const Asset::MeshPtr& mesh) { return !mesh->tangents.empty(); });
}

// Tangents that the compaction makes (the tangent frames its normal maps are
// baked in) where the input had none are written at the bits of the
// normals, the other direction of the frame; generic attributes are
// otherwise stored as the source stored them. The bits are set on the input
// before the compaction so that its copy carries them: the compaction
// measures the file it will write.
void quantizeTangentsToBeAdded(Asset& source) {
  if (hasTangents(source)) return;
  if (getStringSetting(StringSettingId::ExportGeometryCompression)->value != "dracoLossy") return;
  source.dracoQuantization.tangent = getIntSetting(IntSettingId::GeoCompressionNormalQuantization)->value;
}

} // namespace

std::uint64_t MakeCompactCMD::bytesPerTriangle() const { return tsnio::utils::kBytesPerDecimatedTriangle; }

tsn::Status MakeCompactCMD::execute(tsn::Metrics& metrics) {
  if (assetStack.empty()) return tsn::Status(tsn::Status::Error, "Unable to compact asset: no asset given.");
  auto result = std::make_shared<Asset>();
  Asset& source = *assetStack.back();
  bool warned = false;
  for (const auto& mesh : source.meshes) {
    if (mesh->nonTriangular && !warned) {
      logWarning(2) << "Compact does not support non-triangular meshes. Meshes will be triangulated." << std::endl;
      warned = true;
    }
    mesh->nonTriangular = 0;
    mesh->polygonIds.clear();
  }
  CompactTarget target;
  tsn::Status status = parseCompactTarget(parameter_, target);
  if (!status.ok()) return status;
  // A Draco-compressed input keeps its compression: written without it, or
  // losslessly where it was quantised, the compacted model would be larger
  // than the file it came from. A compression that was set (none included)
  // stays as it was set.
  const bool draco = std::find(source.extensionsUsed.begin(), source.extensionsUsed.end(),
                               "KHR_draco_mesh_compression") != source.extensionsUsed.end();
  const bool keepDraco = draco && !getStringSetting(StringSettingId::ExportGeometryCompression)->assigned;
  if (keepDraco) {
    keepDracoCompression(source);
    quantizeTangentsToBeAdded(source);
  }
  ConsoleProgressBar bar;
  ProgressListener* listener = getIntSetting(IntSettingId::LoggingInfoLevel)->value >= 3 ? &bar : nullptr;
  if (target.megabytes) {
    status = compactToMegabytes(source, *result, &metrics, listener, target.value);
  } else {
    status = compactToFixedTarget(source, *result, target.kind, target.value, &metrics, listener);
  }
  if (!status.ok()) return status;
  result->compactedFromBytes = source.fileBytes;
  assetStack.push_back(result);
  return status;
}

} // namespace tsnx
