#pragma once

#include <memory>

#include "base/INVBase_PartModel.h"
#include "kit/Exchange/INV_ReaderParameters.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"

namespace ferrox::internal {

// Fills a part's B-rep representation, when the kit first needs it, from
// the part document's ACIS data: every body is converted, and the visible
// ones go into the representation with the appearances of their materials.
// Each Feed reads the data afresh from its own stream, so Feeds may repeat
// and run on several threads at once; the document is only read.
class INVModelG_BRepRepresentationProvider : public ModelData_BRepRepresentation::Provider {
public:
  // scale: the factor from the data's units to the model's (1 keeps the
  // shapes in the data's units).
  INVModelG_BRepRepresentationProvider(std::shared_ptr<INVBase_PartModel> document, INV_ReaderParameters parameters,
                                       double scale = 1.0);

  // Whether the part's ACIS data holds anything besides its header record
  // (a part saved without a body holds nothing else); true when it cannot
  // tell without reading the data whole.
  static bool HoldsBody(const INVBase_PartModel& document);

  void Feed(ModelData_BRepRepresentation& representation) override;
  void Feed(ModelData_BRepRepresentation& representation, const Base_ProgressStatus& status) override;

private:
  std::shared_ptr<INVBase_PartModel> myDocument;
  INV_ReaderParameters myParameters;
  double myScale;
};

}  // namespace ferrox::internal
