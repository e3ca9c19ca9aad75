/*
 * Turns stored entity numbers into live links and takes them apart again. Complete and the
 * destructor both walk the fields that each entity reports through Pointers, so a field missing
 * there is neither linked nor cleared.
 */
#include "ACISBase_Model.h"

namespace ferrox::internal {

opencascade::handle<ACISBase_Entity> ACISBase_Model::Entity(std::int32_t number) const {
  // Number −1, an empty pointer, also ends here and gives null.
  if (number < 0 || static_cast<std::size_t>(number) >= myEntities.size()) {
    return nullptr;
  }
  return opencascade::handle<ACISBase_Entity>::DownCast(myEntities[static_cast<std::size_t>(number)]);
}

ACISBase_Model::~ACISBase_Model() {
  ACISBase_PointerFields fields;
  for (const auto& transient : myEntities) {
    const auto entity = opencascade::handle<ACISBase_Entity>::DownCast(transient);
    if (entity.IsNull()) {
      continue;
    }
    fields.clear();
    entity->Pointers(fields);
    for (const ACISBase_PointerField& field : fields) {
      field.Pointer->Target.Nullify();
    }
  }
}

void ACISBase_Model::Complete() {
  if (myCompleted) {
    return;
  }
  ACISBase_PointerFields fields;
  for (const auto& transient : myEntities) {
    const auto entity = opencascade::handle<ACISBase_Entity>::DownCast(transient);
    if (entity.IsNull()) {
      continue;
    }
    // Pointers may append to the list, so it is emptied before each entity.
    fields.clear();
    entity->Pointers(fields);
    for (const ACISBase_PointerField& field : fields) {
      field.Pointer->Target = Entity(field.Pointer->Number);
    }
  }
  myCompleted = true;
}

}  // namespace ferrox::internal
