#pragma once

// Pipeline action that draws the primitives of a geometry container into an
// image (debug and display images of the tracking pipelines).
//   slot 0 "GeometryContainer" (in), slot 1 "Image" (in-out);
//   attribute "DrawSize": line width or point size, default 2.

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT DrawGeometryContainerIntoImageAction : public Action {
 public:
  DrawGeometryContainerIntoImageAction();
  ~DrawGeometryContainerIntoImageAction() override;

  bool init(const ActionScope& scope) override;
  /// False, with an ERROR, when either entry is missing or of another type.
  bool apply(const ActionScope& scope) override;

  int drawSize = 2;
};

}  // namespace KRV
