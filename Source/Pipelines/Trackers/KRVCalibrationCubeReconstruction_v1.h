#pragma once

// CalibrationCubeReconstruction_v1: reconstructs a calibration cube from one
// camera's images. The cube's ChArUco boards come from "CubeSpecification"
// (sizes, no poses; the first is the reference); the node's template detects
// them in every frame, estimates the cube pose, collects the frames in a
// frame history and, on key frames, aligns the boards to the reference board
// and adjusts their poses. The result is "World.CharucoCube" of the data set,
// which writeInitData writes as a cube description (the form the cube users
// load with loadCubeSpecification).
//
// Inputs: "image" (RGBA only: copied as RGB and as grey (R + 2G + B) / 4)
// and "intrinsic". No outputs; the tracking state is null.

#include <memory>
#include <string>

#include <json/value.h>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

class CharucoCube;

class KW_EXPORT CalibrationCubeReconstruction_v1 : public TrackerPipelineInterface {
 public:
  CalibrationCubeReconstruction_v1();
  ~CalibrationCubeReconstruction_v1() override;

  InitIssueList load(const Json::Value& configuration) override;
  bool apply() override;
  void suspend() override {}
  void resume() override {}
  bool getAttribute(const std::string& name, std::string* value) const override;
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  /// The cube as a description document: "Korvelle2" holding the
  /// "CharucoCube" with each board's pose; false before a load.
  bool writeInitData(const std::string& uri) override;
  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;
  void setDeviceOrientation(int) override {}

  const ActionScope& getActionScope() const { return scope_; }
  /// "World.CharucoCube" of the data set (empty before a load).
  std::shared_ptr<CharucoCube> getCube() const;

 protected:
  Json::Value getTrackingStateJsonInternal() override;
  /// The template expanded by `load`; the type's own template by default.
  virtual std::string templateURI();

 private:
  void setImage(std::shared_ptr<Image> image);
  void setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> intrinsic);

  ActionScope scope_;
};

}  // namespace KRV
