#pragma once

// The depth image: one float per pixel holding either a rendering depth-buffer
// value in [0, 1] or the camera-frame depth itself, with the near and far
// planes and the camera the depth was seen from. Its binary record is also the
// content of ".zbuf" files; it has no XML form.

#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImage.h"

namespace KRV {

enum ZBufferFormat : uint32_t {
  ZBUFFER_VALUES = 0,  // depth = 1 / ((2v − 1)·a + b)
  LINEAR_DEPTH = 1,    // depth = v
};

class KW_EXPORT ImageZBuffer : public ImageT<PixelFLOAT> {
 public:
  explicit ImageZBuffer(ZBufferFormat format = ZBUFFER_VALUES);
  ImageZBuffer(const ImageZBuffer& other);
  ImageZBuffer& operator=(const ImageZBuffer& other);
  ~ImageZBuffer() override;

  /// Depth at a buffer index; NaN for an index outside the buffer.
  double getDepth(unsigned int index) const;
  /// Depth at the pixel nearest to (x, y).
  double getDepth(const double& x, const double& y) const;
  bool isInDepthRange(float depth) const { return near <= depth && depth <= far; }

  /// Stores camera, near and far and derives the unprojection values.
  void setCamera(const Camera& camera, const float& near, const float& far);
  /// Replaces the camera only.
  void setCamera(const Camera& camera) { this->camera = camera; }
  Camera& getCamera() { return camera; }
  const Camera& getCamera() const { return camera; }
  float getNear() const { return near; }
  float getFar() const { return far; }
  void setNear(float value) { near = value; }
  void setFar(float value) { far = value; }
  ZBufferFormat getFormat() const { return format; }
  /// The single-precision principal point and focal reciprocals derived by setCamera (0 before).
  float getPrincipalX() const { return cx; }
  float getPrincipalY() const { return cy; }
  float getInverseFx() const { return inverseFx; }
  float getInverseFy() const { return inverseFy; }
  void setFormat(ZBufferFormat value) { format = value; }

  OXM::Math::VectorF<double, 3> unprojectToCamera(float x, float y, float depth) const;
  void unprojectToWorld(double out[3], float x, float y, float depth) const;
  void unprojectPixel(const HomgPoint2T<double>& pixel, double out[3]) const;
  void unprojectPixel(const HomgPoint2T<double>& pixel, double out[3], double depth) const;

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  bool canSerialize() const override { return true; }
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  ImageZBuffer* clone() const override;
  bool loadFile(const std::string& path) override;
  bool saveFile(const std::string& path) const override;

 private:
  std::string fileExtension = ".zbuf";
  float near = 1.0f;
  float far = 1000.0f;
  ZBufferFormat format;
  Camera camera;
  double a = 0.0;
  double b = 0.0;
  double inverseRotation[9] = {};
  double translation[3] = {};
  float cx = 0.0f, cy = 0.0f;
  float inverseFx = 0.0f, inverseFy = 0.0f;
};

}  // namespace KRV
