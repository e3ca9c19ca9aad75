#pragma once
// The checker texture command (--set_checker_texture): one generated
// checkerboard bound to the base-colour slot of every material of the top
// asset, for looking at a UV layout.

#include "cli/Command.h"

#include <array>
#include <cstdint>
#include <memory>

namespace tsnx {

class TextureImage;

// An RGB8 image of width x height pixels in squares of squareSize pixels;
// the square at pixel (0, 0) has the light colour.
std::shared_ptr<TextureImage> makeCheckerboardImage(std::uint64_t width, std::uint64_t height, std::uint64_t squareSize,
                                                    const std::array<std::uint8_t, 3>& light,
                                                    const std::array<std::uint8_t, 3>& dark);

class GenerateCheckerboardTextureCommand : public KELDCommand {
public:
  std::string name() const override { return "checkerBoard"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;
};

} // namespace tsnx
