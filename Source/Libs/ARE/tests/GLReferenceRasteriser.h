#pragma once

// A CPU rasteriser that reproduces what the OpenGL renderers compute, for
// pixel-by-pixel comparisons: vertices snapped to the rasteriser's sub-pixel
// grid, coverage at pixel centres, perspective-correct attributes, a 24-bit
// less-or-equal depth test, and the edge classification and lighting of the
// engine's shaders. Pixels whose result could go either way (a centre within
// one sub-pixel step of a triangle edge, a Laplacian at its threshold) are
// flagged ambiguous and left out of comparisons.
//
// Images are in read-back order: width × height, first row the top row of
// the camera image (window row 0, which the drawer's vertical flip puts
// there).

#include <array>
#include <cstdint>
#include <vector>

#include <Eigen/Geometry>

#include "ARE/AREModel.h"

namespace ARE::Reference {

struct Fragment {
  bool covered = false;
  uint32_t depth = 0xFFFFFFu;  // 24-bit window depth
  Eigen::Vector3f normal = Eigen::Vector3f::Zero();        // normalised, as the edge pass reads it
  float camDistance = 0;                                   // clip w
  Eigen::Vector3f eye = Eigen::Vector3f::Zero();           // towards the camera, eye space
  Eigen::Vector3f eyeNormal = Eigen::Vector3f::Zero();     // modelView · normal, not normalised
  Eigen::Vector2f uv = Eigen::Vector2f::Zero();            // (s, 1 − t)
  uint32_t id = 0;
  const Appearance* appearance = nullptr;
};

struct Raster {
  int width = 0, height = 0;
  std::vector<Fragment> fragments;
  std::vector<uint8_t> ambiguous;  // coverage may differ from the GPU's
  const Fragment& at(int x, int y) const { return fragments[static_cast<size_t>(y) * width + x]; }
  bool isAmbiguous(int x, int y) const { return ambiguous[static_cast<size_t>(y) * width + x] != 0; }
};

/// Rasterises `models` (model i with `ids[i]`) as the drawer does.
Raster rasterise(int width, int height, int subpixelBits, const std::vector<Model>& models,
                 const std::vector<uint32_t>& ids, const Eigen::Affine3f& view, const Eigen::Projective3f& projection);

/// The normals-and-depth image of the model pass: (normal, distance) or the
/// clear colour.
std::vector<float> normalsAndDepth(const Raster& raster, const float clearColor[4]);
/// The texture colour target of the model pass (untextured surfaces are
/// white, the background 0), as floats in [0, 1].
std::vector<float> textureColors(const Raster& raster);

struct EdgeResult {
  std::vector<float> value;       // e × distance (× occlusion factor)
  std::vector<uint8_t> ambiguous;  // the GPU may classify differently
};

struct EdgeSettings {
  float laplaceThreshold = 0.02f, normalThreshold = 0.95f, colorEdgeThreshold = 7.0f;
  bool verify = false;
};

/// The edge classification of the edge pass. `occluders`: the occluder
/// pass's normals-and-depth image and raster, or null for the plain pass.
EdgeResult classifyEdges(const Raster& models, const float clearColor[4], const EdgeSettings& settings,
                         const Raster* occluders);

/// The colour shader's lit colour of a covered fragment, as 8-bit RGBA.
std::array<uint8_t, 4> litColor(const Fragment& fragment);

}  // namespace ARE::Reference
