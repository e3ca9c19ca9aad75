/*
 * Finds a document's root by a linear scan that skips null entries and stops at the first match.
 */
#include "model/CATBase_Models.h"

namespace ferrox::internal {

const CATSchema_SpecObject* CATBase_Model::Root() const
{
    for (const auto& object : partSpecObjects) {
        if (object && object->FindPropertyByName("IsRoot") != nullptr) {
            return object.get();
        }
    }
    return nullptr;
}

} // namespace ferrox::internal
