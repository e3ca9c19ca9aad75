/*
 * Fits camera intrinsics to the size of a given image. The constructor declares the data keys and
 * attributes, init makes the output entry exist, and apply looks up image and input, then
 * overwrites the output with guessed, scaled or cropped intrinsics. On every path apply either
 * returns true or throws.
 */
#include "ImageProcessing/KRVAdaptIntrinsicDataToImageAction.h"

#include "Attributes/KRVAttributeManager.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVIntrinsicDataHelper.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"

namespace KRV {

namespace {
constexpr const char* kLogSource = "Source/ImageProcessing/KRVAdaptIntrinsicDataToImageAction";
}

AdaptIntrinsicDataToImageAction::AdaptIntrinsicDataToImageAction() {
  initKey(0, "Image", "Image whose size will be used, in", KeyIn, "");
  initKey(1, "IntrinsicDataIn", "Intrinsic parameters used as source, in", KeyIn, "");
  initKey(2, "IntrinsicDataOut", "Output intrinsic parameters adapted to image, out", KeyOut, "");
  Mode.add(Scale, "Scale", "Given image is a scaled version of the calibration image");
  Mode.add(Contain, "Contain", "This assumes, that the calibration was performed with the whole camera sensor.");
  // Without a Mode setting, apply therefore takes the cropping route.
  Mode.set(Contain);
  // Reads the entry's name, or nothing for an id that is no entry; writing
  // takes the first word and always succeeds.
  getAttributes().addFunctionAttribute<std::string>(
      "Mode", [this] { return Mode.getId() < 0 ? std::string() : Mode.get(); },
      [this](const std::string& text) { AttributeConversion<Enum>::fromText(text, Mode, "Mode"); },
      "Adaption mode (Scale, CropCenter, Contain)");
  getAttributes().addPointerAttribute<bool>(
      "UseGuessedCalibration", &useGuessedCalibration_,
      "If intrinsic data is not calibrated, use guessed parameters and mark as calibrated");
}

bool AdaptIntrinsicDataToImageAction::init(const ActionScope& scope) {
  // Called only for its side effect; the returned entry is not used here.
  scope.dataSet->getOrCreate<IntrinsicDataPerspective>(getKey(2));
  return true;
}

bool AdaptIntrinsicDataToImageAction::apply(const ActionScope& scope) {
  DataSet& set = *scope.dataSet;
  auto image = set.getOrThrow<Image>(getKey(0));
  auto input = set.getOrThrow<IntrinsicDataPerspective>(getKey(1));
  const Resolution size = image->getResolution();
  auto output = set.getOrCreate<IntrinsicDataPerspective>(getKey(2));
  const IntrinsicData& intrinsic = input->getIntrinsicData();
  // Tested before Mode, because a guess depends on the image size alone: on this route Mode has no
  // influence, not even an unsupported id.
  if (!intrinsic.getCalibrated()) {
    if (!useGuessedCalibration_)
      throw InternalError("AdaptIntrinsicDataToImageAction::apply: Input intrinsic data is not valid");
    KRV_LOG(LOG_DEBUG, kLogSource,
            "AdaptIntrinsicDataToImageAction::apply: IntrinsicData not calibrated, using default parameters\n");
    *output = IntrinsicData::makeGuessed(size);
    return true;
  }
  switch (Mode.getId()) {
    case Scale:
      *output = IntrinsicDataHelper::getScaledIntrinsic(intrinsic, size);
      return true;
    // For example, with a 4000 x 3000 calibration and a 1920 x 1080 image, the full width is kept
    // and the image spans 2250 of the 3000 rows.
    case Contain:
      *output = IntrinsicDataHelper::getCroppedInOneDimensionAndScaledIntrinsic(intrinsic, size);
      return true;
    // Reached when Mode holds an id without a case above, so a newly added mode needs its own
    // case; the output has not been assigned at this point.
    default:
      throw InternalError("AdaptIntrinsicDataToImageAction::apply: Unsupported mode");
  }
}

}  // namespace KRV
