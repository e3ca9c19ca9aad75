#pragma once
// Commands that reshape the top asset's surface layout: unwrap gives every
// mesh a fresh packed UV atlas, bake transfers the appearance of the asset
// below onto the top asset's atlas, triangulate turns polygon meshes into plain
// triangle meshes. assetAt reads the stack by position for the commands that
// use more than the top asset.
#include <cstddef>
#include <memory>
#include <string>

#include "cli/Command.h"

namespace tsnx {

class UnwrapCMD : public KELDCommand {
public:
  std::string name() const override { return "unwrap"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;
};

// Bakes the maps of the asset below the top onto the top asset's UV layout.
class BakeMapsCommand : public KELDCommand {
public:
  std::string name() const override { return "bake"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;
};

// Writes per-vertex ambient occlusion into every top-asset mesh's vertex colours.
class VertexColorAmbientOcclusionCommand : public KELDCommand {
public:
  std::string name() const override { return "colorizeVertexAO"; }
  tsn::Status execute(tsn::Metrics& metrics) override;
};

class TriangulateCMD : public KELDCommand {
public:
  std::string name() const override { return "triangulate"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;
};

// The asset at position (0 is the bottom of the stack), or null with an
// error line for an empty stack or a position beyond it.
std::shared_ptr<Asset> assetAt(std::size_t position);

} // namespace tsnx
