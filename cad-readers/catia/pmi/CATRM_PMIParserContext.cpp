/*
 * Pairs drawing objects with their part-side twins and answers lookups in both directions. Init
 * walks the listed part types, follows the first link of each object's bloc attribute to a drawing
 * tag and stores the two tags in a two-way map. Until Init has run, the lookups find no twin. Only
 * tags are stored, so each successful lookup also scans an object list.
 */
#include "pmi/CATRM_PMIParserContext.h"

#include <algorithm>

#include "model/CATBase_Models.h"
#include "osm/CATRM_PMIPartSideTypes.h"
#include "pmi/CATRM_PMIParserHelper.h"
#include "schema/CATSchema_SpecExternalLink.h"
#include "schema/CATSchema_SpecObjectLink.h"

namespace ferrox::internal {

namespace {

// Linear scan that skips null entries and returns the first match if a tag occurs twice.
const CATSchema_SpecObject* FindByTag(const CATSchema_SpecObjectList& objects, std::int32_t tag)
{
    for (const auto& object : objects) {
        if (object && object->tag == tag) {
            return object.get();
        }
    }
    return nullptr;
}

} // namespace

CATRM_PMIParserContext::CATRM_PMIParserContext(CATBase_Model& model)
    : partObjects(model.partSpecObjects), drawingObjects(model.drawingSpecObjects)
{
}

void CATRM_PMIParserContext::Init()
{
    PrepareDrwPrtMaps();
}

void CATRM_PMIParserContext::PrepareDrwPrtMaps()
{
    // A slot of several types (the semantic tolerances) pairs type by type,
    // so the first pair of a tag comes from the earliest type that links it.
    for (const auto& slot : CATRM_PMIPartSideTypes::Slots()) {
        for (const char* typeName : slot) {
            AddToDrwPrtMaps(typeName);
        }
    }
}

void CATRM_PMIParserContext::AddToDrwPrtMaps(const std::string& typeName)
{
    const std::string attributeName = typeName == "CATTPSView" ? "ViewBloc" : "AnnotBloc";
    for (const CATSchema_SpecObject* object : CATRM_PMIParserHelper::GetSpecObjectsByName(partObjects, typeName)) {
        const auto* early = dynamic_cast<const CATSchema_SpecAttributeEarly*>(object->FindAttributeByName(attributeName));
        if (early == nullptr || early->links.empty()) {
            continue;
        }
        // Only the first link decides the pair, even when others follow.
        const CATSchema_SpecLink* first = early->links.front().get();
        std::int32_t drawingTag;
        // An external link carries the drawing tag as its number; an object link gives it through
        // its object. Any other link, or one without an object, makes no pair.
        if (const auto* external = dynamic_cast<const CATSchema_SpecExternalLink*>(first)) {
            drawingTag = external->localNumber;
        } else if (const auto* link = dynamic_cast<const CATSchema_SpecObjectLink*>(first);
                   link != nullptr && link->object != nullptr) {
            drawingTag = link->object->tag;
        } else {
            continue;
        }
        // Keeps the pairing one to one, first come first served: once drawing 5 is paired with
        // part 10, part 11 linking to 5 gets no twin.
        if (drwPrtTags.left.count(drawingTag) == 0 && drwPrtTags.right.count(object->tag) == 0) {
            drwPrtTags.insert({drawingTag, object->tag});
        }
    }
}

const CATSchema_SpecObject* CATRM_PMIParserContext::FindPrtFromDrw(const CATSchema_SpecObject& drawingObject) const
{
    const auto found = drwPrtTags.left.find(drawingObject.tag);
    // Null means either that no pair exists or that the paired tag is not in the part list.
    return found == drwPrtTags.left.end() ? nullptr : FindByTag(partObjects, found->second);
}

const CATSchema_SpecObject* CATRM_PMIParserContext::FindDrwFromPrt(const CATSchema_SpecObject& partObject) const
{
    const auto found = drwPrtTags.right.find(partObject.tag);
    return found == drwPrtTags.right.end() ? nullptr : FindByTag(drawingObjects, found->second);
}

} // namespace ferrox::internal
