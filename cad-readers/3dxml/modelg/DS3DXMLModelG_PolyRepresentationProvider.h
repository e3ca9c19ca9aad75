#pragma once

#include <optional>
#include <string>

#include "kit/ModelData/ModelData_AppearanceRepository.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "schema/DS3DXMLSchema_CGREntities.h"
#include "schema/DS3DXMLSchema_RGBAColor.h"

namespace ferrox::internal {

// Feeds a part's polygonal representation from its CGR tree when
// the kit first needs it, possibly after the reader and its parsed model are
// gone (the provider holds the tree). The walk collects the face sets of
// every polygonal representation by appearance and, each time a bag is left,
// adds one shape per appearance (merged face sets), in the order the
// appearances were first met; face sets collected outside every bag are
// added at the end the same way. Each Feed converts afresh and changes
// nothing shared but the model's appearance repository. Positions, in
// millimetres, are multiplied by `scale` into the model's unit.
class DS3DXMLModelG_PolyRepresentationProvider : public ModelData_PolyRepresentation::Provider {
public:
  using Handle = boost::intrusive_ptr<const CATCGRSchema_Representation>;

  DS3DXMLModelG_PolyRepresentationProvider(Handle root,
                                           std::optional<DS3DXMLSchema_RGBAColor> inheritedColor,
                                           ModelData_AppearanceRepository repository, std::string partName,
                                           double scale = 1.0);

  void Feed(ModelData_PolyRepresentation& representation, const Base_ProgressStatus& status) const override;

private:
  Handle myRoot;
  std::optional<DS3DXMLSchema_RGBAColor> myInheritedColor;
  ModelData_AppearanceRepository myRepository;  // shares the model's store
  std::string myPartName;
  double myScale;
};

}  // namespace ferrox::internal
