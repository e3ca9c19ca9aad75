/*
 * Fetches a geometry container and an image from the data set by key and has ImageDrawUtils draw
 * the one into the other; apply() finds its two entries by the indices the constructor registers.
 */
#include "EdgeTracker/KRVDrawGeometryContainerIntoImageAction.h"

#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "Geometry/KRVGeometryContainer.h"
#include "ImageProcessing/KRVImageDrawUtils.h"

namespace KRV {

DrawGeometryContainerIntoImageAction::DrawGeometryContainerIntoImageAction() {
  initKey(0, "GeometryContainer", "input geo container to be drawn", KeyIn, "");
  initKey(1, "Image", "image to be drawn, inout", KeyInOut, "");
  // Binds the attribute to the member itself, so apply() draws with its current value.
  getAttributes().addPointerAttribute<int>("DrawSize", &drawSize,
                                           "Drawing size of primitives (e.g. line width or point size)");
}

DrawGeometryContainerIntoImageAction::~DrawGeometryContainerIntoImageAction() = default;

bool DrawGeometryContainerIntoImageAction::init(const ActionScope&) { return true; }

bool DrawGeometryContainerIntoImageAction::apply(const ActionScope& scope) {
  // Both stay null without a data set, so that case ends in the same error as a missing entry.
  std::shared_ptr<GeometryContainer> container;
  std::shared_ptr<Image> image;
  if (scope.dataSet) {
    container = scope.dataSet->get<GeometryContainer>(getKey(0));
    image = scope.dataSet->get<Image>(getKey(1));
  }
  if (!container || !image) {
    Log::the().logMessage("DrawGeometryContainerIntoImageAction::apply: Mandatory slot not present.\n", LOG_ERROR,
                          "Source/Tracking/EdgeTracker/KRVDrawGeometryContainerIntoImageAction", 27);
    return false;
  }
  ImageDrawUtils::drawGeometryContainerIntoImage(*container, image, drawSize);
  return true;
}

}  // namespace KRV
