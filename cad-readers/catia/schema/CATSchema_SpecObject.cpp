/*
 * Looks up a specification object's attributes and properties by linear search with exact,
 * case-sensitive comparison.
 */
#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

const CATSchema_SpecAttributeBase* CATSchema_SpecObject::FindAttributeByName(const std::string& key) const
{
    for (const auto& attribute : attributes) {
        // Entries are dereferenced unchecked, so the list must hold no null pointers.
        if (attribute->name == key) {
            return attribute.get();
        }
    }
    return nullptr;
}

const CATSchema_SpecAttributeBase* CATSchema_SpecObject::GetAttributeByName(const std::string& key) const
{
    return FindAttributeByName(key);
}

const std::pair<std::string, boost::any>* CATSchema_SpecObject::FindPropertyByName(const std::string& key) const
{
    for (const auto& property : properties) {
        if (property.first == key) {
            // Points into the vector, so it is valid only until properties reallocates or drops
            // the entry.
            return &property;
        }
    }
    return nullptr;
}

} // namespace ferrox::internal
