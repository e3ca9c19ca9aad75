#pragma once

#include <memory>
#include <string>

#include <TopoDS_Shape.hxx>

#include "INVModelG_SubshapeDataCollector.h"
#include "kit/ModelData/ModelData_AppearanceRepository.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "modelxdeg/ACISModelXDEG_SubshapePreprocessor.h"

namespace ferrox::internal {

class INVRM_PmGraphicsSegment;
class INVRM_PmResultSegment;
class INVSchema_GRxMaterial;

// Decides, for each body the ACIS converter has converted, whether it goes
// into the representation (the part shows it) and gives its shape and its
// faces the appearances of their materials. A body the part does not show
// is counted as left out, with a warning that gives the reason.
class INVModelG_SubshapePreprocessor : public ACISModelXDEG_SubshapePreprocessor {
public:
  INVModelG_SubshapePreprocessor(const std::shared_ptr<INVRM_PmGraphicsSegment>& graphics,
                                 const std::shared_ptr<INVRM_PmResultSegment>& result);

  // False for an entity that is no body, a body without a shape, or one
  // that is not shown; true otherwise (also for results that are no
  // compound, solid or shell, which are neither added nor coloured).
  bool ProcessSubshapes(const opencascade::handle<ACISBase_Entity>& entity, const Handle(BRepTools_ReShape)& reshape,
                        const boost::shared_ptr<Base_GeneratorV2>& generator) override;

  // The material's appearance (one per distinct material, from the
  // repository) for the shape, or, when split, for each of its direct
  // sub-shapes instead.
  void SetMaterial(const TopoDS_Shape& shape, const INVSchema_GRxMaterial& material, bool split);

  std::shared_ptr<ModelData_BRepRepresentation> Representation;
  std::shared_ptr<ModelData_AppearanceRepository> Appearances;
  // The factor from the data's units to the model's; the shapes added and
  // coloured are scaled copies when it is not 1.
  double Scale = 1.0;
  // The part's name in the warnings.
  std::string PartName;

private:
  std::shared_ptr<INVModelG_SubshapeDataCollector> myCollector;
};

}  // namespace ferrox::internal
