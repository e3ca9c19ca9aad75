/*
 * Copies values from specification objects into property entities, one driver specialisation per
 * entity type. The literal-based drivers return without a change when the object is not a literal,
 * while the product driver goes through the object's attributes by name. Typed fields go through
 * TakeValue, which needs an exact type match and otherwise warns and leaves the destination alone.
 * The entity passed in must be of the driver's own type, because it is downcast unchecked.
 */
#include "model/CATRM_PropertyEntityDrivers.h"

#include <memory>
#include <string>

#include "base/CATBase_Warnings.h"

namespace ferrox::internal {

// Compares exact types, so a float, for instance, counts as non-numeric. A plain string and a
// shared pointer to one both read as text.
std::string CATRM_PropertyValueKind(const boost::any& value)
{
    if (value.empty()) {
        return "no";
    }
    const std::type_info& type = value.type();
    return type == typeid(double)                         ? "a real"
           : type == typeid(int)                          ? "an integer"
           : type == typeid(bool)                         ? "a boolean"
           : type == typeid(std::string)                  ? "a text"
           : type == typeid(std::shared_ptr<std::string>) ? "a text"
                                                          : "a non-numeric";
}

namespace {

// Copies the value when it has the type the property takes. Any other type is
// ignored with a warning naming the attribute: one mistyped label must not
// cost the part its other properties.
template <class T>
bool TakeValue(const boost::any& value, const std::string& name, const CATSchema_SpecObject& object, T& destination)
{
    // any_cast matches the held type exactly and converts nothing: an int 3 offered to a double
    // field is refused.
    if (const T* held = boost::any_cast<T>(&value)) {
        destination = *held;
        return true;
    }
    // The helper yields just "no" for an empty value, so the message words that case itself.
    CATBase_Warn("CATIA V5: attribute '" + name + "' of " + object.typeName + " (tag " + std::to_string(object.tag) +
                 ") holds " + (value.empty() ? std::string("no value") : CATRM_PropertyValueKind(value)) +
                 "; ignored");
    return false;
}

} // namespace

void CATRM_PropertyEntityDriver<CATPropSchema_Custom>::Paste(const CATSchema_SpecObject& object,
                                                             CATPropSchema_Entity& entity,
                                                             CATRM_PropertyParserContext&) const
{
    const auto* literal = dynamic_cast<const CATSchema_SpecLiteral*>(&object);
    if (literal == nullptr) {
        return;
    }
    auto& custom = static_cast<CATPropSchema_Custom&>(entity);
    custom.TypeName = literal->typeName;
    // Without either name the display name stays as created.
    if (literal->name) {
        custom.DisplayName = literal->name;
    } else if (literal->alternateName) {
        custom.DisplayName = literal->alternateName;
    }
    // Assigned without TakeValue, so a custom value is not refused for its type.
    custom.Value = literal->value;
}

void CATRM_PropertyEntityDriver<CATPropSchema_Mechanical>::Paste(const CATSchema_SpecObject& object,
                                                                 CATPropSchema_Entity& entity,
                                                                 CATRM_PropertyParserContext&) const
{
    const auto* literal = dynamic_cast<const CATSchema_SpecLiteral*>(&object);
    if (literal == nullptr) {
        return;
    }
    auto& mechanical = static_cast<CATPropSchema_Mechanical&>(entity);
    const std::string& type = literal->typeName;
    mechanical.Kind = type == "Volume"    ? CATPropSchema_MechanicalKind::Volume
                      : type == "WetArea" ? CATPropSchema_MechanicalKind::WetArea
                      : type == "Mass"    ? CATPropSchema_MechanicalKind::Mass
                                          : CATPropSchema_MechanicalKind::Unknown;
    // The type name doubles as the attribute name in a warning, as in attribute 'Mass' of Mass.
    TakeValue(literal->value, literal->typeName, *literal, mechanical.Value);
}

void CATRM_PropertyEntityDriver<CATPropSchema_Product>::Paste(const CATSchema_SpecObject& object,
                                                              CATPropSchema_Entity& entity,
                                                              CATRM_PropertyParserContext&) const
{
    auto& product = static_cast<CATPropSchema_Product&>(entity);
    // Attributes are taken in order, so a later one of the same name replaces an earlier one,
    // unless its value has the wrong type.
    for (const auto& attribute : object.attributes) {
        const auto* valued = dynamic_cast<const CATSchema_SpecAttributeWithValue*>(attribute.get());
        if (valued == nullptr) {
            continue;
        }
        const std::string& name = valued->name;
        std::shared_ptr<std::string>* target = name == "_Revision"         ? &product.Revision
                                               : name == "_PartNumber"     ? &product.PartNumber
                                               : name == "_Definition"     ? &product.Definition
                                               : name == "_Nomenclature"   ? &product.Nomenclature
                                               : name == "_DescriptionRef" ? &product.DescriptionRef
                                                                           : nullptr;
        if (target != nullptr) {
            std::shared_ptr<std::string> text;
            if (TakeValue(valued->value, name, object, text)) {
                *target = std::move(text);
            }
        } else if (name == "_Source") {
            std::shared_ptr<std::string> word;
            if (!TakeValue(valued->value, name, object, word)) {
                continue;
            }
            // A null pointer of the right type counts as an empty word and gives Unknown, whereas
            // a value of another type leaves Source untouched.
            const std::string source = word ? *word : std::string();
            // Case matters: "bought" and "Bought" both match, "MADE" does not.
            product.Source = source == "made"                          ? CATPropSchema_ProductSource::Made
                             : source == "Bought" || source == "bought" ? CATPropSchema_ProductSource::Bought
                                                                        : CATPropSchema_ProductSource::Unknown;
        }
    }
}

} // namespace ferrox::internal
