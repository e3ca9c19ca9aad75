#pragma once
// Commands that remove unwanted geometry from the top asset in place:
// duplicate vertices (with degenerate triangles and unused vertices),
// triangles no outside view can see, and small disconnected pieces.
#include <string>

#include "cli/Command.h"

namespace tsnx {

class RemoveDuplicateVerticesCommand : public KELDCommand {
public:
  std::string name() const override { return "removeDuplicates"; }
  tsn::Status execute(tsn::Metrics& metrics) override;
};

class RemoveInvisibleGeoCommand : public KELDCommand {
public:
  std::string name() const override { return "removeInvisibleGeo"; }
  tsn::Status execute(tsn::Metrics& metrics) override;
};

class RemoveSmallFeaturesCommand : public KELDCommand {
public:
  // threshold: "<length>", "<percent>%" or empty for 1 % of the scene's size.
  explicit RemoveSmallFeaturesCommand(std::string threshold) : threshold_(std::move(threshold)) {}
  std::string name() const override { return "removeSmallFeatures"; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string threshold_;
};

} // namespace tsnx
