#pragma once

// EventTestTracker_v1: a tracker node that tracks nothing. From construction
// on it offers a 1 x 1 opaque black RGBA image ("image"), a pose with
// translation (0, 1, 2) that is not valid ("extrinsic") and a valid similarity
// transform of scale 2 ("similarityTransform"), reports the tracking state
// "tracked" and answers every JSON command with null. Its inputs replace the
// offered objects ("imageRGBA", "extrinsic", "similarityTransform"); "image"
// accepts anything and drops it. Hosts and tests use it to exercise how node
// outputs become worker events without a camera, a model or a template.

#include <memory>
#include <string>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

class ExtrinsicData;
class ImageRGBA;
class SimilarityTransformDatabaseWrapper;

class KW_EXPORT EventTestTracker_v1 : public TrackerPipelineInterface {
 public:
  EventTestTracker_v1();
  ~EventTestTracker_v1() override;

  InitIssueList load(const Json::Value& parameters) override;
  bool init() override;
  bool apply() override;
  Json::Value processJsonCommand(const JsonCommandDescription& command) override;
  bool getAttribute(const std::string& name, std::string* value) const override;
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;
  void setDeviceOrientation(int orientation) override;

  std::shared_ptr<SimilarityTransformDatabaseWrapper> getSimilarityTransform();
  void setImage(std::shared_ptr<ImageRGBA> image);
  void setExtrinsicData(std::shared_ptr<ExtrinsicData> extrinsic);
  void setSimilarityTransform(std::shared_ptr<SimilarityTransformDatabaseWrapper> transform);

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  std::shared_ptr<ExtrinsicData> extrinsic_;
  std::shared_ptr<SimilarityTransformDatabaseWrapper> similarityTransform_;
  std::shared_ptr<ImageRGBA> image_;
};

}  // namespace KRV
