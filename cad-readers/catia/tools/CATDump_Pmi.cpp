/*
 * Turns a model's PMI storage and its drafting standards into ordered JSON. Entities are written
 * as flat rows that refer to each other by tag, and the rich text is read separately, from the
 * drawing objects' attributes. Rows and standards pass through sorted maps first, so their order
 * in the output does not depend on how the storage iterates. Strings go through CATDump_Text,
 * which makes them valid for JSON.
 */
#include "CATDump_Pmi.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <typeinfo>

#include "base/CATBase_Exception.h"
#include "pmi/CATRM_PMIParserHelper.h"
#include "CATDump_SpecObjects.h"

namespace ferrox::internal {

namespace {

using nlohmann::ordered_json;
using Tree = boost::property_tree::ptree;

// Recurses depth first. Children form an array of nodes instead of an object keyed by name,
// because a property tree may repeat a key under one parent and its order matters.
ordered_json TreeJson(const std::string& key, const Tree& tree)
{
    ordered_json children = ordered_json::array();
    for (const auto& [childKey, child] : tree) {
        children.push_back(TreeJson(childKey, child));
    }
    return {{"key", CATDump_Text(key)}, {"data", CATDump_Text(tree.data())}, {"children", children}};
}

// Uses the entity's dynamic type, so a reference to the base still gives the derived class. Only
// the part after the last "::" is kept: "ferrox::internal::CATPMISchema_View" becomes
// "CATPMISchema_View". If demangling fails, the raw type name is used.
std::string ClassName(const CATPMISchema_Entity& entity)
{
    int status = 0;
    // The demangler allocates its result with malloc, so the pointer must be released with free,
    // not delete.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(typeid(entity).name(), nullptr, nullptr, &status),
                                                      &std::free);
    std::string text = status == 0 && name ? name.get() : typeid(entity).name();
    const std::size_t colon = text.rfind("::");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

const char* AlignmentName(CATPMISchema_RTFTextAlignment alignment)
{
    switch (alignment) {
    case CATPMISchema_RTFTextAlignment::Left:
        return "left";
    case CATPMISchema_RTFTextAlignment::Right:
        return "right";
    case CATPMISchema_RTFTextAlignment::Justified:
        return "justified";
    case CATPMISchema_RTFTextAlignment::Center:
        return "center";
    default:
        return "none";
    }
}

// Writes tags instead of nested rows, which keeps the output finite when entities refer to each
// other. The entries must not be null.
template <class List>
ordered_json TagsOf(const List& entities)
{
    ordered_json tags = ordered_json::array();
    for (const auto& entity : entities) {
        tags.push_back(entity->Tag);
    }
    return tags;
}

// One entity's row: its tag and class, its name, and what the drivers filled
// that places and links it.
ordered_json EntityRow(std::int32_t tag, const CATPMISchema_Entity& entity)
{
    ordered_json row = {{"tag", tag}, {"class", ClassName(entity)}, {"name", CATDump_Text(entity.Name)}};
    // The casts are separate tests, not an else chain, so an entity that is of several of these
    // types gets the fields of each.
    if (const auto* drawing = dynamic_cast<const CATPMISchema_DrawingEntity*>(&entity)) {
        row["position"] = {drawing->PositionX, drawing->PositionY};
        row["planeOffset"] = drawing->PlaneOffset;
        row["angle"] = drawing->Angle;
    }
    if (const auto* annotation = dynamic_cast<const CATPMISchema_AnnotationEntity*>(&entity)) {
        row["anchor"] = annotation->AnchorPosition;
        row["leaders"] = TagsOf(annotation->Leaders);
    }
    if (const auto* view = dynamic_cast<const CATPMISchema_View*>(&entity)) {
        row["annotations"] = TagsOf(view->Annotations);
    }
    if (const auto* capture = dynamic_cast<const CATPMISchema_Capture*>(&entity)) {
        row["annotations"] = TagsOf(capture->Annotations);
    }
    return row;
}

} // namespace

ordered_json CATDump_Standards(const CATRM_PMIStorage& storage)
{
    // Holds pointers into the storage to avoid copying whole trees; they are used only while the
    // storage is unchanged.
    std::map<std::string, const Tree*> sorted;
    for (const auto& [name, tree] : storage.standards) {
        sorted[name] = &tree;
    }
    ordered_json out = ordered_json::object();
    for (const auto& [name, tree] : sorted) {
        // CATDump_Text returns a JSON value, while an object key must be a plain string, hence the
        // get.
        out[CATDump_Text(name).get<std::string>()] = TreeJson(name, *tree);
    }
    return out;
}

ordered_json CATDump_Pmi(const CATBase_Model& model)
{
    const CATRM_PMIStorage& storage = model.pmiStorage;
    ordered_json views = ordered_json::array();
    for (const auto& view : storage.views) {
        views.push_back(view->Tag);
    }
    ordered_json captures = ordered_json::array();
    for (const auto& capture : storage.captures) {
        captures.push_back(capture->Tag);
    }
    // Sorted by numeric tag, so two dumps of the same model can be compared line by line.
    std::map<std::int32_t, const CATPMISchema_Entity*> byTag;
    for (const auto& [tag, entity] : storage.entitiesByTag) {
        byTag[tag] = entity.get();
    }
    ordered_json entities = ordered_json::array();
    for (const auto& [tag, entity] : byTag) {
        entities.push_back(EntityRow(tag, *entity));
    }
    ordered_json texts = ordered_json::array();
    for (const auto& object : model.drawingSpecObjects) {
        CATSchema_SharedString text;
        try {
            // Objects without the attribute, or with a null string, give no row at all.
            if (!GetSharedTextAttribute(*object, "RTFString", text) || !text) {
                continue;
            }
        } catch (const boost::bad_any_cast&) {
            // An attribute of this name that holds another type is treated like a missing one.
            continue;
        }
        ordered_json runs = ordered_json::array();
        try {
            for (const auto& run : CATRM_PMIParserHelper::ParseRTFString(*text).Runs) {
                runs.push_back({{"text", CATDump_Text(run.Text)},
                                {"symbol", CATDump_Text(run.SymbolName)},
                                {"fontSize", run.FontSize},
                                {"expansion", run.Expansion},
                                {"alignment", AlignmentName(run.Alignment)},
                                {"paragraphEnd", run.IsParagraphEnd},
                                {"border", run.HasBorder}});
            }
            // Added only once all runs are converted, so a text gives either its runs or an error,
            // not both.
            texts.push_back({{"tag", object->tag}, {"runs", runs}});
        } catch (const CATBase_Exception& error) {
            // A text that the parser rejects with this exception leaves its message under the
            // object's tag, and the loop goes on to the next object. Other exception types leave
            // the function.
            texts.push_back({{"tag", object->tag}, {"error", error.what()}});
        }
    }
    return {{"standardName", CATDump_Text(storage.activeStandard)},
            {"views", views},
            {"captures", captures},
            {"entities", entities},
            {"texts", texts}};
}

} // namespace ferrox::internal
