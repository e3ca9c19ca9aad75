/*
 * Serves fixed objects through the tracker interface. The constructor builds them and registers
 * the getters and setters; from then on a setter only swaps the stored pointer, and the matching
 * getter returns it. Loading, initializing and stepping do nothing and succeed, so the outputs
 * change only through the setters.
 */
#include "Trackers/KRVEventTestTracker.h"

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVImage.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"

namespace KRV {

EventTestTracker_v1::EventTestTracker_v1() {
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(1, 1);
  // The image has just one pixel, so index 0 covers it entirely.
  image->getPixels()[0] = PixelRGBA{0, 0, 0, 255};
  // Only the translation is set here; the valid flag stays as constructed, in contrast to the
  // similarity transform below.
  auto extrinsic = std::make_shared<ExtrinsicData>();
  extrinsic->setT(OXM::Math::VectorF<double, 3>(0.0, 1.0, 2.0));
  auto transform = std::make_shared<SimilarityTransformDatabaseWrapper>();
  transform->setValid(true);
  transform->setS(2.0);
  image_ = std::move(image);
  extrinsic_ = std::move(extrinsic);
  similarityTransform_ = std::move(transform);

  addGetter("image", makeGetter<EventTestTracker_v1, Image>(this, &EventTestTracker_v1::getImage));
  addGetter("extrinsic", makeGetter<EventTestTracker_v1, ExtrinsicData>(this, &EventTestTracker_v1::getExtrinsicData));
  addGetter("similarityTransform", makeGetter<EventTestTracker_v1, SimilarityTransformDatabaseWrapper>(
                                       this, &EventTestTracker_v1::getSimilarityTransform));
  // The replacing setter has its own key because the auto-connected image key is taken by the
  // dropping setter below.
  addSetter("imageRGBA", makeSetter<EventTestTracker_v1, ImageRGBA>(this, &EventTestTracker_v1::setImage));
  addSetter("extrinsic",
            makeSetter<EventTestTracker_v1, ExtrinsicData>(this, &EventTestTracker_v1::setExtrinsicData));
  addSetter("similarityTransform", makeSetter<EventTestTracker_v1, SimilarityTransformDatabaseWrapper>(
                                       this, &EventTestTracker_v1::setSimilarityTransform));
  // The auto-connected image input: accepted and dropped.
  addSetter(Pipeline::AutoConnect::Keys::image, [](std::shared_ptr<DataBase> value) {
    value.reset();
    return true;
  });
}

EventTestTracker_v1::~EventTestTracker_v1() {
  image_.reset();
  similarityTransform_.reset();
  extrinsic_.reset();
}

InitIssueList EventTestTracker_v1::load(const Json::Value&) { return InitIssueList(); }
bool EventTestTracker_v1::init() { return true; }
bool EventTestTracker_v1::apply() { return true; }
Json::Value EventTestTracker_v1::processJsonCommand(const JsonCommandDescription&) { return Json::Value(); }
// Answers true for every name and writes nothing to the string, so the result does not mean that a
// value was delivered.
bool EventTestTracker_v1::getAttribute(const std::string&, std::string*) const { return true; }
bool EventTestTracker_v1::setAttribute(const std::string&, const std::string&, InitIssueList&) { return true; }
std::shared_ptr<Image> EventTestTracker_v1::getImage() { return image_; }
std::shared_ptr<ExtrinsicData> EventTestTracker_v1::getExtrinsicData() { return extrinsic_; }
// This node has no intrinsics to offer, so callers have to expect null.
std::shared_ptr<IntrinsicDataPerspective> EventTestTracker_v1::getIntrinsicData() { return nullptr; }
void EventTestTracker_v1::setDeviceOrientation(int) {}
// A plain string, not an object with an "objects" array as CubeTracker_v1 returns.
Json::Value EventTestTracker_v1::getTrackingStateJsonInternal() { return Json::Value("tracked"); }

std::shared_ptr<SimilarityTransformDatabaseWrapper> EventTestTracker_v1::getSimilarityTransform() {
  return similarityTransform_;
}
// Keeps the caller's object without copying it: later changes to it show in the getter, and a null
// pointer makes the getter return null. The two setters below behave the same way.
void EventTestTracker_v1::setImage(std::shared_ptr<ImageRGBA> image) { image_ = std::move(image); }
void EventTestTracker_v1::setExtrinsicData(std::shared_ptr<ExtrinsicData> extrinsic) {
  extrinsic_ = std::move(extrinsic);
}
void EventTestTracker_v1::setSimilarityTransform(std::shared_ptr<SimilarityTransformDatabaseWrapper> transform) {
  similarityTransform_ = std::move(transform);
}

}  // namespace KRV
