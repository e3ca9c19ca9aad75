/*
 * Looks up the shape that a generated entity has become after reshaping and records an appearance
 * for it in the B-rep representation. SetSource chooses the entity and has to come before
 * SetAppearance, which reads it; the same object can then take another source.
 */
#include "kit/ModelG/ModelG_SubshapeModifier.h"

#include <TopoDS_Iterator.hxx>

#include "kit/Generator/Base_GeneratorHelper.h"

namespace ferrox::internal {

ModelG_SubshapeModifier::ModelG_SubshapeModifier(const ModelData_BRepRepresentation& representation,
                                                 const Base_GeneratorV2& generator,
                                                 const Handle(BRepTools_ReShape)& reshape)
    : myRepresentation(representation), myGenerator(generator), myReShape(reshape) {}

bool ModelG_SubshapeModifier::SetAppearance(const ModelData_Appearance& appearance,
                                            ModelData_AppearanceRepository& repository) {
  bool split = false;
  const TopoDS_Shape shape = std::visit(
      [&](const auto& entity) { return Base_GeneratorHelper::ResultingShape(entity, myGenerator, myReShape, split); },
      mySource);
  if (shape.IsNull() || myRepresentation.IsNull()) {
    return false;
  }
  // Inserted only after the null checks, so a call that returns false leaves the repository
  // unchanged.
  const ModelData_Appearance shared = repository.Insert(appearance);
  if (split) {
    for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
      myRepresentation.SetAppearance(it.Value(), shared);
    }
  } else {
    myRepresentation.SetAppearance(shape, shared);
  }
  return true;
}

}  // namespace ferrox::internal
