/*
 * Adds an issue when the box around the models is so large or so small that the unit of length was
 * probably set wrongly.
 */
#include "Rendering/KRVBoundingBoxPlausibility.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace KRV {

void checkBoundingBoxPlausibility(const ModelMap& models, InitIssueList& issues, double toMillimetres) {
  const ARE::BoundingBox box = computeZoomBoundingBox(models);
  // Without a valid box there are no extents to judge, so nothing is reported.
  if (!ARE::isValidBoundingBox(box)) return;
  double extents[3];
  for (int axis = 0; axis < 3; ++axis)
    extents[axis] = (static_cast<double>(box[axis + 3]) - static_cast<double>(box[axis])) * toMillimetres;
  const double smallest = std::min({extents[0], extents[1], extents[2]});
  const double largest = std::max({extents[0], extents[1], extents[2]});
  // Flags a box only if all its sides exceed 10 m or all stay below 10 mm, with the limits
  // themselves accepted. A thin rod of 5 x 5 x 200 mm passes, while a cube of 5 mm is reported.
  if (!(smallest > 10000.0 || largest < 10.0)) return;
  char info[128];
  std::snprintf(info, sizeof(info), "%.2f mm x %.2f mm x %.2f mm", extents[0], extents[1], extents[2]);
  issues.add(InitIssue(302, info,
                       std::string("Implausible bounding box dimensions: ") + info +
                           ". Please check the `metric` parameter."));
}

}  // namespace KRV
