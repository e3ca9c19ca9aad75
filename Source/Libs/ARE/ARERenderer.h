#pragma once

// The renderer kinds: off-screen renders of model roots into a shaded colour
// image, a camera-distance image, a texture-coordinate image and edge images.
// Each kind is made by a factory that picks the back end of the process-wide
// device; a factory returns null when no usable device can be had.
//
// Every image a getter returns is width × height pixels, rows packed top row
// first, owned by the renderer and valid until the next render, the next
// call of the same getter or the renderer's destruction.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Geometry>

#include "ARE/AREModel.h"
#include "ARE/AREModelID.h"
#include "Base/KRVExport.h"

namespace ARE {

class KW_EXPORT Renderer {
 public:
  Renderer();
  virtual ~Renderer();

  virtual void setProjectionMatrix(const Eigen::Projective3f& projection) { projectionMatrix = projection; }
  virtual void setViewMatrix(const Eigen::Affine3f& view) { viewMatrix = view; }
  /// Stored for the caller, which builds the projection from them.
  virtual void setClipPlanes(float nearPlane, float farPlane);
  virtual float getNearPlane() const { return nearPlane; }
  virtual float getFarPlane() const { return farPlane; }

  /// Every render clears the colour targets to it; for edge renderers its
  /// alpha is the camera distance background pixels carry.
  float clearColor[4] = {0, 0, 0, 0};

 protected:
  Eigen::Projective3f projectionMatrix = Eigen::Projective3f::Identity();
  Eigen::Affine3f viewMatrix = Eigen::Affine3f::Identity();
  float nearPlane = 0.1f;
  float farPlane = 1000.0f;
};

/// A lit colour image, four 8-bit channels per pixel.
class KW_EXPORT ColorRenderer : public Renderer {
 public:
  static std::unique_ptr<ColorRenderer> create(unsigned long width, unsigned long height);
  virtual void render(const std::vector<Model>& models) = 0;
  virtual unsigned char* getImage() = 0;
};

/// The camera distance of the nearest surface, one float per pixel; the clear
/// colour's red where nothing was drawn.
class KW_EXPORT DepthRenderer : public Renderer {
 public:
  static std::unique_ptr<DepthRenderer> create(unsigned long width, unsigned long height);
  virtual float* getImage() = 0;
  virtual void render(const std::vector<Model>& models) = 0;
};

/// Per pixel (u, 1 − v, c): the surface's texture coordinate and the cosine
/// between its normal and the direction to the camera.
class KW_EXPORT UVRenderer : public Renderer {
 public:
  static std::unique_ptr<UVRenderer> create(unsigned long width, unsigned long height);
  virtual float* getImage() = 0;
  virtual void render(const std::vector<Model>& models) = 0;
};

/// Edge images of the models: model i is drawn with model id i.
class KW_EXPORT EdgeRenderer : public Renderer {
 public:
  /// Output flags.
  static constexpr uint32_t EdgeDepth = 1;
  static constexpr uint32_t NormalsAndDepth = 2;
  static constexpr uint32_t EdgeDebugImage = 4;
  static constexpr uint32_t ModelIDs = 8;

  explicit EdgeRenderer(bool verifyLaplaceResult) : verifyLaplaceResult(verifyLaplaceResult) {}

  /// Flag 2: normal x, y, z and camera distance per pixel.
  virtual float* getNormalsAndDepth() = 0;
  /// Flag 1: the signed camera distance of edge pixels, 0 elsewhere.
  virtual float* getEdgeDepth() = 0;
  /// Flag 4: four 8-bit channels per pixel.
  virtual unsigned char* getEdgeDebugImage() = 0;
  /// Flag 8: the model id per pixel.
  virtual uint32_t* getModelIDs() = 0;
  /// Copies output `flag` (EdgeDepth, NormalsAndDepth or ModelIDs, in the
  /// layout of its getter) straight into `destination` of `bytes` bytes,
  /// without the getter's host copy. False, with nothing copied, when the
  /// output is not enabled, has no such layout or does not fit.
  virtual bool copyOutput(uint32_t flag, void* destination, size_t bytes) = 0;
  /// Replaces the set of outputs made readable by the next render.
  virtual void setOutputs(uint32_t flags) = 0;
  /// True when every flag of `flags` is enabled.
  virtual bool isOutputEnabled(uint32_t flags) const = 0;
  /// Renders at width × height from the next render on, with the programs
  /// already built (a new renderer would compile its shaders again). False,
  /// logged, when the device makes no targets of that size; the renderer
  /// must not be used then.
  virtual bool resize(unsigned long width, unsigned long height) = 0;

  void setLaplaceThreshold(float value) { laplaceThreshold = value; }
  void setNormalThreshold(float value) { normalThreshold = value; }
  void setColorEdgeThreshold(float value) { colorEdgeThreshold = value; }
  float getLaplaceThreshold() const { return laplaceThreshold; }
  float getNormalThreshold() const { return normalThreshold; }
  float getColorEdgeThreshold() const { return colorEdgeThreshold; }
  bool getVerifyLaplaceResult() const { return verifyLaplaceResult; }

 protected:
  /// Throws ARE::Exception when the two vectors differ in length.
  static void checkModelIDs(const std::vector<Model>& models, const std::vector<ModelID>& modelIds);

  bool verifyLaplaceResult;
  float laplaceThreshold = 0.02f;
  float normalThreshold = 0.95f;
  /// With 8-bit colours the colour Laplacian is at most 4√3 ≈ 6.93 long, so
  /// the default never fires.
  float colorEdgeThreshold = 7.0f;
  uint32_t outputs = 0;
};

class KW_EXPORT PlainEdgeRenderer : public EdgeRenderer {
 public:
  using EdgeRenderer::EdgeRenderer;
  static std::unique_ptr<PlainEdgeRenderer> create(unsigned long width, unsigned long height,
                                                   bool verifyLaplaceResult);
  virtual void render(const std::vector<Model>& models, const std::vector<ModelID>& modelIds) = 0;
};

/// Also draws occluders, and drops the edges that lie behind them.
class KW_EXPORT OccludingEdgeRenderer : public EdgeRenderer {
 public:
  using EdgeRenderer::EdgeRenderer;
  static std::unique_ptr<OccludingEdgeRenderer> create(unsigned long width, unsigned long height,
                                                       bool verifyLaplaceResult);
  /// Flag 2: the normals-and-depth image of the occluders.
  virtual float* getOccluderNormalsAndDepth() = 0;
  virtual void render(const std::vector<Model>& models, const std::vector<ModelID>& modelIds,
                      const std::vector<Model>& occluders) = 0;
};

}  // namespace ARE
