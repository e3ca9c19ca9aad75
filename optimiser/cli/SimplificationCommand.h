#pragma once
// The decimate command (-d): simplifies the meshes of the top asset in place
// to the target of a short text "[v:|f:]<number>[%]", or to the setting
// decimation:defaultTarget when the option stands alone.

#include "cli/Command.h"

#include <string>

namespace tsnx {

// 0 vertex count, 1 face count, 2 percentage of vertices, 3 percentage of faces.
enum DecimationTargetKind : int { TargetVertices = 0, TargetFaces = 1, TargetVertexPercent = 2, TargetFacePercent = 3 };

// Fills the kind and value of a target text; throws std::invalid_argument
// when the number part is not a number. Ranges are not checked.
void parseDecimationTarget(const std::string& text, double& value, int& kind);
// The range of a parsed target: a percentage in [0, 100], a count not below
// 0 (an infinite count keeps everything); NaN fails with its kind's message.
tsn::Status checkDecimationTarget(double value, int kind);

class SimplificationCMD : public KELDCommand {
public:
  explicit SimplificationCMD(std::string target) : target_(std::move(target)) {}
  std::string name() const override { return "simplification"; }
  tsn::Status execute(tsn::Metrics& metrics) override;
  std::uint64_t bytesPerTriangle() const override;

private:
  std::string target_;
};

} // namespace tsnx
