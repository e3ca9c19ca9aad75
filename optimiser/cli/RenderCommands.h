#pragma once
// Preview rendering of the top asset: render_image renders one image from
// the camera settings or the stored view matrix, render_turntable a series
// from cameras on rings about the asset.
#include <cstdint>
#include <string>

#include "cli/Command.h"

namespace tsnx {

class RenderImageCommand : public KELDCommand {
public:
  explicit RenderImageCommand(std::string path) : path_(std::move(path)) {}
  std::string name() const override { return "renderImage"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string path_;
};

class RenderTurntableSeriesCommand : public KELDCommand {
public:
  RenderTurntableSeriesCommand(std::string directory, std::uint32_t perRow, std::uint32_t rows)
      : directory_(std::move(directory)), perRow_(perRow), rows_(rows) {}
  std::string name() const override { return "renderTurntable"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string directory_;
  std::uint32_t perRow_;
  std::uint32_t rows_;
};

} // namespace tsnx
