/*
 * Moves camera input into per-camera records and hands those records to the tracking steps. A
 * multi-view frame sets the number of records, then each view's RGBA or grey image is converted
 * into the image objects its record already owns. A tracking step takes references by camera
 * index; they share those objects, so pixels written by the next input show through them unless
 * they are cloned first.
 */
#include "ModelTracker/KRVPipelineData.h"

#include <atomic>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVImageFunctions.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/Pipelines/Trackers/ModelTracker/KRVPipelineData";

// A view may carry a null pointer or an image of size zero; both count as having nothing to
// convert.
bool hasPixels(const Image* image) { return image != nullptr && !image->getResolution().isEmpty(); }

// A copy that keeps the source's time stamp: the tracking step reports the
// time stamp of the images it tracked, also when they were cloned for a
// background step.
template <typename I>
std::shared_ptr<I> cloneImage(const std::shared_ptr<I>& image) {
  if (!image) return nullptr;
  auto copy = std::make_shared<I>(*image);
  copy->setTimeStamp(image->getTimeStamp());
  return copy;
}

// Each copy writes into the object behind the pointer and leaves the pointer alone, so references
// taken earlier stay attached to this record.
void fillFromRGBA(PipelineData::CameraInput& camera, const ImageRGBA& image, bool useColor) {
  if (useColor) {
    ImageFunctions::copyImage(image, *camera.colorImageRGBA);
    ImageFunctions::copyImage(image, *camera.colorImage);
  }
  ImageFunctions::copyImage(image, *camera.displayImage);
  ImageFunctions::copyImage(image, *camera.greyImage);
}

void fillFromGrey(PipelineData::CameraInput& camera, const ImageGREY& image, bool useColor) {
  if (useColor) {
    // Written once per process: a multi-view source delivers grey frames
    // continuously, and one hint is enough.
    static std::atomic<bool> warned{false};
    // exchange returns the previous value, so when several threads arrive together exactly one of
    // them reads false and logs.
    if (!warned.exchange(true))
      KRV_LOG(LOG_WARNING, kSource,
              "ModelTracker_v1::setImage: Called with grey but useColor is set. Improve performance by setting "
              "`tracker.parameters.useColor` to false.\n");
    ImageFunctions::copyImage(image, *camera.colorImageRGBA);
    // Reads the RGBA image written by the copy before it; in the other order the display image
    // would get the previous frame's pixels.
    ImageFunctions::copyImage(*camera.colorImageRGBA, *camera.displayImage);
    ImageFunctions::copyImage(image, *camera.colorImage);
  } else {
    ImageFunctions::copyImage(image, *camera.displayImage);
  }
  ImageFunctions::copyImage(image, *camera.greyImage);
}

}  // namespace

IntrinsicData makeDefaultCameraIntrinsic() {
  IntrinsicData intrinsic;
  intrinsic.calibrated(true);
  return intrinsic;
}

PipelineData::CameraInput::CameraInput()
    : colorImageRGBA(std::make_shared<ImageRGBA>()),
      colorImage(std::make_shared<ImageRGB>()),
      greyImage(std::make_shared<ImageGREY>()),
      intrinsic(makeDefaultCameraIntrinsic()),
      depthIntrinsic(makeDefaultCameraIntrinsic()),
      displayIntrinsic(makeDefaultCameraIntrinsic()),
      displayImage(std::make_shared<ImageRGBA>()) {}

CameraFrameReference CameraFrameReference::clone() const {
  // This copy still shares the three image objects, and the next lines replace each one. A further
  // shared image field would stay shared until it is cloned here too.
  CameraFrameReference copy = *this;
  copy.colorImage = cloneImage(colorImage);
  copy.greyImage = cloneImage(greyImage);
  copy.displayImage = cloneImage(displayImage);
  return copy;
}

void PipelineData::setMultiViewFrame(std::vector<CameraInput>& cameras,
                                     const std::shared_ptr<Pipeline::MultiViewFrame>& frame, bool useColor) {
  // A null frame counts as zero views, so it removes every record, and selectCameras then throws
  // for any index.
  const std::size_t count = frame ? frame->views.size() : 0;
  // resize keeps the leading records and their image objects.
  cameras.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Pipeline::MultiViewFrame::View& view = frame->views[i];
    CameraInput& camera = cameras[i];
    camera.cameraPose = view.transform;
    camera.displayIntrinsic = view.intrinsic;
    camera.intrinsic = view.intrinsic;
    // Pose and intrinsics are already stored at this point, so a view without pixels still updates
    // them while the record's images keep their earlier content.
    if (!hasPixels(view.image.get())) continue;
    if (const auto* rgba = dynamic_cast<const ImageRGBA*>(view.image.get()))
      fillFromRGBA(camera, *rgba, useColor);
    else if (const auto* grey = dynamic_cast<const ImageGREY*>(view.image.get()))
      fillFromGrey(camera, *grey, useColor);
    else
      throw InternalError("Cannot convert given camera image to required types");
  }
}

std::vector<CameraFrameReference> PipelineData::selectCameras(const PipelineData& data,
                                                              const std::vector<int32_t>& cameraIndices) {
  std::vector<CameraFrameReference> references;
  references.reserve(cameraIndices.size());
  for (const int32_t index : cameraIndices) {
    // With two records, indices 0 and 1 pass while 2 and -1 throw.
    if (index < 0 || static_cast<std::size_t>(index) >= data.cameras.size())
      throw InternalError("Cannot select camera " + std::to_string(index) + ": only " +
                          std::to_string(data.cameras.size()) + " camera records");
    const CameraInput& camera = data.cameras[static_cast<std::size_t>(index)];
    // Initialises by position, in the order CameraFrameReference declares its fields. Swapping two
    // of the same type, such as the intrinsics, would still compile and silently mix them up.
    references.push_back({camera.colorImage, camera.greyImage, camera.displayImage, camera.intrinsic,
                          camera.depthImage, camera.depthIntrinsic, camera.depthImageFromDevice,
                          camera.displayIntrinsic, camera.cameraPose});
  }
  return references;
}

PipelineData PipelineData::forReferenceCamera() {
  PipelineData data;
  // Index 0 exists because a default PipelineData starts with one record.
  data.cameras[0].cameraPose = EuclideanTransform::identity();
  data.cameraFromWorld = EuclideanTransform::identity();
  return data;
}

}  // namespace KRV
