/*
 * Walks the stored entities for a visitor; only the product may be null, so null entries must
 * never enter the lists.
 */
#include "model/CATRM_ModelPropertyStorage.h"

namespace ferrox::internal {

void CATRM_ModelPropertyStorage::Accept(CATBase_PropertyEntityVisitor& visitor) const
{
    if (product != nullptr) {
        product->Accept(visitor);
    }
    for (const auto& entity : mechanical) {
        entity->Accept(visitor);
    }
    for (const auto& entity : custom) {
        entity->Accept(visitor);
    }
}

} // namespace ferrox::internal
