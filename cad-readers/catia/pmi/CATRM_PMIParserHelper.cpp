/*
 * Looks attributes up by name on a specification object and hands back linked objects or shared
 * text; it also filters object lists by type and turns RTF text into runs. A found attribute is
 * cast to the kind the method needs, so one of another kind counts as absent.
 */
#include "pmi/CATRM_PMIParserHelper.h"

#include "pmi/CATRM_RTFStringContainersBuilder.h"
#include "schema/CATModelG_Helper.h"

namespace ferrox::internal {

std::vector<const CATSchema_SpecObject*> CATRM_PMIParserHelper::GetSpecObjectsByName(
    const CATSchema_SpecObjectList& objects, const std::string& typeName)
{
    std::vector<const CATSchema_SpecObject*> found;
    // Without this test an empty name would match the objects whose own type name is empty.
    if (typeName.empty()) {
        return found;
    }
    for (const auto& object : objects) {
        if (object && object->typeName == typeName) {
            // The result borrows its pointers from the list, which must outlive it.
            found.push_back(object.get());
        }
    }
    return found;
}

const CATSchema_SpecObject* CATRM_PMIParserHelper::GetLinkedSpecObj(const CATSchema_SpecObject& object,
                                                                    const std::string& name)
{
    const auto* attribute = dynamic_cast<const CATSchema_SpecAttribute*>(object.FindAttributeByName(name));
    if (attribute == nullptr || attribute->links.empty()) {
        return nullptr;
    }
    return CATModelG_Helper::GetSpecObjectFromLink(attribute->links.front().get());
}

std::vector<const CATSchema_SpecObject*> CATRM_PMIParserHelper::GetLinkedObjVec(const CATSchema_SpecObject& object,
                                                                                const std::string& name)
{
    std::vector<const CATSchema_SpecObject*> targets;
    const auto* attribute = dynamic_cast<const CATSchema_SpecAttribute*>(object.FindAttributeByName(name));
    if (attribute == nullptr) {
        return targets;
    }
    targets.reserve(attribute->links.size());
    for (const auto& link : attribute->links) {
        // Unresolved links keep their place, so result and link indexes agree: three links with an
        // unresolved second give three entries, the middle one null.
        targets.push_back(CATModelG_Helper::GetSpecObjectFromLink(link.get()));
    }
    return targets;
}

CATPMISchema_RTFString CATRM_PMIParserHelper::ParseRTFString(std::string_view text)
{
    CATRM_RTFStringContainersBuilder builder;
    return CATPMISchema_RTFString(builder.Build(text));
}

bool GetSharedTextAttribute(const CATSchema_SpecObject& object, const std::string& name, CATSchema_SharedString& text)
{
    const auto* attribute = dynamic_cast<const CATSchema_SpecAttributeWithValue*>(object.FindAttributeByName(name));
    if (attribute == nullptr) {
        return false;
    }
    // The cast throws before the assignment, so `text` keeps its old content then too.
    text = boost::any_cast<CATSchema_SharedString>(attribute->value);
    return true;
}

} // namespace ferrox::internal
