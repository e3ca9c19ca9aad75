#pragma once

// BarCodeReader_v1: a node that reads one bar code or QR code per frame from
// a region of the camera image. It keeps the last decoded code with its
// format and the number of frames since it was last recognised, answers them
// to "getBarCodeResult" and as its tracking state, and can outline the
// region on the display image.

#include <cstdint>
#include <memory>
#include <string>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "DataBases/KRVRegionOfInterest.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "QR/KRVBarCodeReader.h"
#include "QR/KRVQRCode.h"

namespace KRV {

class ImageGREY;
class ImageRGBA;

class KW_EXPORT BarCodeReader_v1 : public TrackerPipelineInterface {
 public:
  BarCodeReader_v1();
  ~BarCodeReader_v1() override;

  /// "formats", "tryHarder", "showDebugImage", "regionOfInterest".
  InitIssueList load(const Json::Value& configuration) override;
  bool init() override;
  /// Decodes the region of the image that arrived since the last step.
  bool apply() override;
  /// "getBarCodeResult" and "setROI"; others go to the base.
  Json::Value processJsonCommand(const JsonCommandDescription& command) override;
  bool getAttribute(const std::string& name, std::string* value) const override;
  /// "showDebugImage" only.
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  /// The display image, with the region outlined when asked.
  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;

  void setRegionOfInterest(const RegionOfInterest& region) { regionOfInterest = region; }
  const RegionOfInterest& getRegionOfInterest() const { return regionOfInterest; }
  /// The result object of "getBarCodeResult".
  Json::Value getBarCodeResult() const;

  void setImageInput(std::shared_ptr<ImageRGBA> image);
  void setImageDisplay(std::shared_ptr<ImageRGBA> image);
  void setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> intrinsic);

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  BarCodeReader reader;
  std::shared_ptr<ImageGREY> greyImage;
  /// Set when "image" converted a region since the last decoding, so that a
  /// frame without new pixels is never decoded again as a fresh recognition.
  bool greyImageFresh = false;
  std::shared_ptr<ImageRGBA> displayImage;
  std::shared_ptr<IntrinsicDataPerspective> displayIntrinsic;
  int32_t framesSinceRecognition = 0;
  QRCode result;
  RegionOfInterest regionOfInterest{0.0, 0.0, 1.0, 1.0};
  bool showDebugImage = false;
};

}  // namespace KRV
