/*
 * Holds the pose, the alternative pose and the correspondences both as typed members and as named
 * entries of the data set, so that typed getters and lookups by key reach the same instances.
 * Swapping the two poses therefore registers both entries again. Reading fills the existing pose
 * in place and builds object models by element name through the type factory.
 */
#include "TrackingFramework/Base/KRVTrackedObject.h"

#include <utility>

#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "FileIO/KRVXMLSupport.h"
#include "TrackingFramework/Base/KRVCrossReference.h"
#include "TrackingFramework/Base/KRVObjectModel.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingFramework/Base/KRVTrackedObject";

}  // namespace

TrackedObject::TrackedObject()
    : extrinsicData_(std::make_shared<ExtrinsicData>()),
      correspondences_(std::make_shared<CorrespondencyContainerT<HomgPointsCovCorrespondency>>()) {
  set("ExtrinsicData", extrinsicData_);
  correspondences_->setTemporary(true);
  set("Correspondences", correspondences_);
  // The attribute refers to the member itself, so setEnabled and the attribute act on one value.
  getAttributes().addPointerAttribute<bool>("Enabled", &enabled_, "describes, if theTrackedObject is active or not");
  getAttributes().addGetter<bool>("hasAlternativeSolution", [this] { return hasAlternativeSolution(); },
                                  "Tells if a second (ambiguous) pose solution exists");
}

TrackedObject::~TrackedObject() = default;

void TrackedObject::setExtrinsicDataAlternative(const std::shared_ptr<ExtrinsicData>& pose) {
  extrinsicDataAlternative_ = pose;
  if (!pose) return;
  pose->setTemporary(true);
  set("ExtrinsicDataAlternative", pose);
}

void TrackedObject::swapAlternativeSolution() {
  if (!extrinsicDataAlternative_) return;
  // Swapping the members alone would leave lookups by key, such as the one in World::anyPoseValid,
  // with the previous pose.
  std::swap(extrinsicData_, extrinsicDataAlternative_);
  set("ExtrinsicData", extrinsicData_);
  set("ExtrinsicDataAlternative", extrinsicDataAlternative_);
}

void TrackedObject::removeAlternativeSolution() {
  erase("ExtrinsicDataAlternative");
  extrinsicDataAlternative_.reset();
}

void TrackedObject::write(XMLSupport& xml) const {
  DataSet::write(xml);
  xml.setAttributeValue("enabled", enabled_);
}

void TrackedObject::read(XMLSupport& xml) {
  xml.getAttribute("key", trackedObjectID_);
  xml.getAttributeValue("enabled", enabled_);
  if (!xml.hasChildren()) return;
  const std::string poseType = extrinsicData_->getType().getName();
  std::string name;
  while (xml.nextElement(name)) {
    if (name == poseType) {
      // Read into the existing object instead of a new one, so that holders of the shared pose see
      // the values from the file.
      extrinsicData_->read(xml);
      continue;
    }
    std::string key;
    xml.getAttribute("key", key);
    std::shared_ptr<ObjectModel> model;
    // A failing factory call is treated like an element of another type: model stays null and the
    // element is skipped below.
    try {
      std::unique_ptr<Base> created = TypeFactory::create("DataBase", name);
      if (auto* asModel = dynamic_cast<ObjectModel*>(created.get())) {
        // Ownership moves only after the cast has succeeded; otherwise the unique_ptr still
        // destroys the created object.
        created.release();
        model.reset(asModel);
      }
    } catch (const std::exception&) {
    }
    if (!model) {
      KRV_LOG(LOG_DEBUG, kSource, "TrackedObject::read: Element: \"%s\" could not got casted\n", name.c_str());
      continue;
    }
    bool reused = false;
    model = CrossReference::resolve(xml, model, reused);
    // A reused model already has its content, so only a fresh one is read from this element.
    if (!reused) model->read(xml);
    // Without a key the model is filed under its type name.
    if (key.empty()) key = model->getType().getName();
    add(key, model);
  }
  xml.leaveElement();
}

}  // namespace KRV
