/*
 * Maps body identifiers to name pointers by climbing from each body's feature through its owners
 * until an alias turns up. Build first indexes the B-rep graph and returns an empty map when no
 * face is indexed; it then indexes owners by tag in one pass over the part's feature objects and
 * resolves the bodies one by one against both indexes. The names are pointers to strings inside
 * the part model, so the map must not outlive that model.
 */
#include <array>
#include <unordered_set>

#include "base/CATBase_Warnings.h"
#include "modelg/CATModelG_BodyNameMap.h"
#include "modelg/CATModelG_MappedBrpGraph.h"
#include "modelg/CATModelG_ValuableBodies.h"

namespace ferrox::internal {

namespace {

// The position here is both the slot in an OwnerIndex entry and the priority: NameOf takes the
// first filled slot, so a "_FtrList" owner beats a "ResultOUT" one. A further attribute needs
// wider OwnerIndex arrays as well.
constexpr std::array<const char*, 3> OwnerAttributes = {"_FtrList", "ResultIN", "ResultOUT"};

using OwnerIndex = std::unordered_map<std::int32_t, std::array<const CATSchema_SpecObject*, 3>>;

OwnerIndex MakeOwnerIndex(const CATBase_PartModel& part)
{
    OwnerIndex index;
    index.max_load_factor(1.0F);
    for (const auto& object : part.partSpecObjects) {
        if (!object) {
            continue;
        }
        for (const auto& attribute : object->attributes) {
            if (!attribute) {
                continue;
            }
            for (std::size_t slot = 0; slot < OwnerAttributes.size(); ++slot) {
                if (attribute->name == OwnerAttributes[slot]) {
                    // An attribute with number 12 makes its object an owner of the object with tag
                    // 12. A new entry starts with null slots, which the test below relies on.
                    auto& slots = index[attribute->number];
                    if (slots[slot] == nullptr) {
                        slots[slot] = object.get();
                    }
                }
            }
        }
    }
    return index;
}

std::string ValueKind(const boost::any& value)
{
    if (value.empty()) {
        return "an empty";
    }
    const std::type_info& type = value.type();
    if (type == typeid(int) || type == typeid(std::int64_t) || type == typeid(unsigned)) {
        return "an integer";
    }
    if (type == typeid(double) || type == typeid(float)) {
        return "a real";
    }
    if (type == typeid(bool)) {
        return "a boolean";
    }
    return "another";
}

// The alias of one object: its "MMAlias" text when it is of an alias type
// and has one. A value of another type is warned about and gives none.
const std::string* AliasOf(const CATSchema_SpecObject& object)
{
    if (object.typeName != "HybridBody" && object.typeName != "GSMBiDim") {
        return nullptr;
    }
    const auto* attribute = dynamic_cast<const CATSchema_SpecAttributeWithValue*>(object.FindAttributeByName("MMAlias"));
    if (attribute == nullptr) {
        return nullptr;
    }
    // The pointer form of any_cast gives null on another type instead of throwing. A null string
    // of the right type counts as no alias and draws no warning.
    if (const auto* text = boost::any_cast<CATSchema_SharedString>(&attribute->value)) {
        return *text ? text->get() : nullptr;
    }
    CATBase_Warn("Attribute 'MMAlias' of object '" + object.typeName + "' (tag " + std::to_string(object.tag) +
                 ") holds " + ValueKind(attribute->value) + " value where a text was expected; the body is not named.");
    return nullptr;
}

const std::string* NameOf(const CATSchema_SpecObject& feature, const OwnerIndex& owners)
{
    std::unordered_set<const CATSchema_SpecObject*> visited;
    for (const CATSchema_SpecObject* current = &feature; current != nullptr;) {
        // A cycle returns at once, so the "Solid" fallback below is not reached for it.
        if (!visited.insert(current).second) {
            return nullptr;
        }
        if (current->typeName == "HybridBody" || current->typeName == "GSMBiDim") {
            if (const std::string* alias = AliasOf(*current)) {
                return alias;
            }
        }
        const auto entry = owners.find(current->tag);
        if (entry == owners.end()) {
            break;
        }
        current = nullptr;
        // One owner is followed, without backtracking: when its chain ends without an alias, the
        // other slots are not tried.
        for (const CATSchema_SpecObject* owner : entry->second) {
            if (owner != nullptr) {
                current = owner;
                break;
            }
        }
    }
    // The secondary type is the text read before the type name.
    if (feature.name && *feature.name == "Solid" && feature.typeName != "Solid") {
        return &feature.typeName;
    }
    return nullptr;
}

} // namespace

CATModelG_BodyNameMap CATModelG_BodyNameMapBuilder::Build(const CATBase_PartModel& part)
{
    CATModelG_BodyNameMap names;
    names.max_load_factor(1.0F);
    const CATModelG_MappedBrpGraph graph(part);
    if (graph.IsEmpty()) {
        return names;
    }
    const OwnerIndex owners = MakeOwnerIndex(part);
    for (const CATSchema_Body* body : CATModelG_Helper::GetValuableBodies(part)) {
        const CATSchema_SpecObject* feature = graph.FindFeatureByBody(*body);
        // A body without a feature is still entered, with null; for a repeated identifier the
        // first entry stays.
        names.emplace(body->Id(), feature != nullptr ? NameOf(*feature, owners) : nullptr);
    }
    return names;
}

} // namespace ferrox::internal
