#include "cli/SimplificationCommand.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "asset/Asset.h"
#include "mesh/Mesh.h"
#include "operations/DecimationOperation.h"
#include "operations/DecimationTextureLoss.h"
#include "settings/Logging.h"
#include "settings/MemoryBound.h"
#include "settings/Progress.h"
#include "settings/Settings.h"
#include "settings/ValueParsing.h"

namespace tsnx {
namespace {

// While a decimation runs, blocks of a mebibyte and more are mapped from the
// system and given back when freed. The allocator otherwise raises that
// threshold to the largest block freed so far (up to 32 MiB; after a model
// file is read it stands at the file's size) and keeps smaller blocks in its
// heap: the arrays that the preparation of the run frees (what the weld, the
// unification and the move onto huge pages leave behind) stayed there beside
// the run's own, and a million triangles peaked at 312 MB instead of 278 MB.
// Afterwards the threshold is fixed at 32 MiB, so that writing the result
// reuses freed memory instead of faulting in fresh pages (mapping every block
// from a mebibyte on for the whole program cost a tenth of a second at 50 %).
class LargeBlocksMapped {
public:
  LargeBlocksMapped() { set(1 << 20); }
  ~LargeBlocksMapped() { set(32 << 20); }
  LargeBlocksMapped(const LargeBlocksMapped&) = delete;
  LargeBlocksMapped& operator=(const LargeBlocksMapped&) = delete;

private:
  static void set(int bytes) {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, bytes);
#else
    (void)bytes;
#endif
  }
};

} // namespace

void parseDecimationTarget(const std::string& text, double& value, int& kind) {
  kind = TargetVertices;
  std::string rest = text;
  auto endsWithPercent = [&] { return !rest.empty() && rest.back() == '%'; };
  if (rest.size() >= 2 && rest[0] == 'v' && rest[1] == ':') {
    rest.erase(0, 2);
    if (endsWithPercent()) {
      rest.pop_back();
      kind = TargetVertexPercent;
    }
  } else if (rest.size() >= 2 && rest[0] == 'f' && rest[1] == ':') {
    rest.erase(0, 2);
    kind = TargetFaces;
    if (endsWithPercent()) {
      rest.pop_back();
      kind = TargetFacePercent;
    }
  } else if (endsWithPercent()) {
    rest.pop_back();
    kind = TargetVertexPercent;
  }
  if (rest.empty() || !tsnio::utils::parseDouble(rest, value)) {
    throw std::invalid_argument("bad number \"" + rest + "\"");
  }
}

tsn::Status checkDecimationTarget(double value, int kind) {
  // NaN fails the range check of its kind.
  if (kind == TargetVertexPercent || kind == TargetFacePercent) {
    if (!(value >= 0.0 && value <= 100.0)) {
      return tsn::Status(tsn::Status::Error, "Decimation target percentage must be between 0 and 100.");
    }
  } else if (!(value >= 0.0)) {
    return tsn::Status(tsn::Status::Error, "Decimation target must be a positive value.");
  }
  return tsn::Status();
}

std::uint64_t SimplificationCMD::bytesPerTriangle() const { return tsnio::utils::kBytesPerDecimatedTriangle; }

tsn::Status SimplificationCMD::execute(tsn::Metrics& metrics) {
  const std::string text = target_.empty() ? getStringSetting(StringSettingId::DecimationDefaultTarget)->value : target_;
  double value = 0.0;
  int kind = TargetVertices;
  try {
    parseDecimationTarget(text, value, kind);
  } catch (const std::exception& error) {
    return tsn::Status(tsn::Status::Error, std::string("Unable to parse decimation parameters (") + error.what() + ").");
  }
  const tsn::Status range = checkDecimationTarget(value, kind);
  if (!range.ok()) return range;
  if (assetStack.empty()) return tsn::Status(tsn::Status::Error, "There is no model to simplify.");
  // A scene without triangles has nothing to decimate; said here, before the
  // decimator would refuse its empty attribute arrays.
  const auto& meshes = assetStack.back()->meshes;
  if (std::none_of(meshes.begin(), meshes.end(), [](const auto& mesh) { return mesh && mesh->indices.size() >= 3; }))
    return tsn::Status(tsn::Status::Error, "There is no mesh to decimate: the model holds no triangles.");
  // A model the run cannot decimate in memory is refused before the work.
  std::uint64_t triangles = 0;
  for (const auto& mesh : meshes)
    if (mesh) triangles += mesh->indices.size() / 3;
  if (triangles > tsnio::utils::maxComposedTriangles())
    return tsn::Status(tsn::Status::Error, "The model holds " + std::to_string(triangles) +
                                               " triangles, more than the " +
                                               std::to_string(tsnio::utils::maxComposedTriangles()) +
                                               " this machine's memory holds for a decimation " +
                                               tsnio::utils::memoryBoundFigures() + "; nothing is decimated.");
  const std::int32_t infoLevel = getIntSetting(IntSettingId::LoggingInfoLevel)->value;
  ConsoleProgressBar bar;
  ProgressListenerWrapper wrapper(&bar);
  wrapper.beginPhase(1, 100.0);
  DecimationTarget target{kind, value, true, 1.0, true};
  DecimationResult outcome;
  const LargeBlocksMapped mapped;
  // Said once, after the run: which textured meshes came back without the
  // coordinates their textures need, and the setting that keeps them.
  const std::vector<std::string> losing = meshesLosingTextureCoordinates(*assetStack.back());
  const tsn::Status status =
      decimateAsset(*assetStack.back(), target, outcome, &metrics, infoLevel >= 3 ? &wrapper : nullptr);
  if (status.ok() && !losing.empty()) logWarning(1) << textureCoordinateLossMessage(losing) << std::endl;
  return status;
}

} // namespace tsnx
