#pragma once

// One camera frame of a sparse frame history: its id, key-frame flag, the
// camera estimated for it and two optional further cameras (an alternative
// pose solution, which can be swapped with the camera, and an anchor).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Base/KRVBase.h"
#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVCamera.h"

namespace KRV {

class KW_EXPORT SFHFrame : public Base {
 public:
  SFHFrame();
  ~SFHFrame() override;

  static std::string getClassName() { return "SFHFrame"; }

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  bool canSerialize() const override { return true; }
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;

  int32_t getFrameId() const { return FrameId; }
  void setFrameId(int32_t id) { FrameId = id; }
  bool isKeyFrame() const { return keyFrame; }
  void setKeyFrame(bool value) { keyFrame = value; }

  Camera& getCamera() { return camera; }
  const Camera& getCamera() const { return camera; }
  void setCamera(const Camera& value) { camera = value; }

  bool hasAlternativeSolution() const { return alternativeSolution.has_value(); }
  /// Throws std::bad_optional_access when there is none.
  Camera& getAlternativeSolution() { return alternativeSolution.value(); }
  const Camera& getAlternativeSolution() const { return alternativeSolution.value(); }
  void setAlternativeSolution(const Camera& value);
  void removeAlternativeSolution() { alternativeSolution.reset(); }
  /// Swaps the camera and the alternative solution; without one it only
  /// prints a line.
  void swapSolutions();

  bool hasAnchor() const { return anchor.has_value(); }
  Camera& getAnchor() { return anchor.value(); }
  const Camera& getAnchor() const { return anchor.value(); }
  void setAnchor(const Camera& value);
  void removeAnchor() { anchor.reset(); }

  /// Key-frame flag false, alternative solution and anchor absent; the id
  /// and the camera stay.
  void reset();
  /// The id of this class's container-item form, under which the history files it.
  virtual int32_t getContainerItemTypeID() const;

 private:
  int32_t FrameId = -1;
  bool keyFrame = false;
  Camera camera;
  std::optional<Camera> alternativeSolution;
  std::optional<Camera> anchor;
  const std::string cameraElementName = "CameraPerspective";
  const std::string alternativeSolutionSuffix = "AlternativeSolution";
  const std::string anchorSuffix = "Anchor";
};

/// Frame predicate: whether the frame's camera validity equals the wanted one.
class KW_EXPORT FrameCameraValidFilter {
 public:
  explicit FrameCameraValidFilter(bool wanted) : wanted_(wanted) {}
  bool operator()(const std::shared_ptr<SFHFrame>& frame) const { return frame->getCamera().isValid() == wanted_; }

 private:
  bool wanted_;
};

/// A child "CameraPerspective" below the current element holding the camera.
KW_EXPORT void writeCameraElement(XMLSupport& xml, const Camera& camera);

}  // namespace KRV
