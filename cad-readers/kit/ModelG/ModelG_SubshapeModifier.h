#pragma once

#include <BRepTools_ReShape.hxx>

#include <variant>

#include "kit/Base/Base_Export.h"
#include "kit/Generator/Base_GeneratorImplV2.h"
#include "kit/ModelData/ModelData_Appearance.h"
#include "kit/ModelData/ModelData_AppearanceRepository.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"

namespace ferrox::internal {

// Gives the sub-shape that a generator built for an entity, as it came out
// of the later repairs (the reshape record), what the file says of it: an
// appearance. A face that a repair split into several passes it on to each
// of its pieces.
class FERROX_EXPORT ModelG_SubshapeModifier {
public:
  ModelG_SubshapeModifier(const ModelData_BRepRepresentation& representation, const Base_GeneratorV2& generator,
                          const Handle(BRepTools_ReShape)& reshape);

  void SetSource(const Base_HandledEntity& entity) { mySource = entity; }
  void SetSource(const Base_TransientEntity& entity) { mySource = entity; }

  // The appearance, made the repository's equal one, on the source's
  // resulting shape (or each piece of it). False when the source has no
  // resulting shape.
  bool SetAppearance(const ModelData_Appearance& appearance, ModelData_AppearanceRepository& repository);

private:
  ModelData_BRepRepresentation myRepresentation;
  Base_GeneratorV2 myGenerator;
  Handle(BRepTools_ReShape) myReShape;
  std::variant<Base_HandledEntity, Base_TransientEntity> mySource;
};

}  // namespace ferrox::internal
