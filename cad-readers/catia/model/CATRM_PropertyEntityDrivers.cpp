#include "model/CATRM_PropertyEntityDrivers.h"

namespace ferrox::internal {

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
    if (literal->name) {
        custom.DisplayName = literal->name;
    } else if (literal->alternateName) {
        custom.DisplayName = literal->alternateName;
    }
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
    mechanical.Value = boost::any_cast<double>(literal->value);
}

void CATRM_PropertyEntityDriver<CATPropSchema_Product>::Paste(const CATSchema_SpecObject& object,
                                                              CATPropSchema_Entity& entity,
                                                              CATRM_PropertyParserContext&) const
{
    auto& product = static_cast<CATPropSchema_Product&>(entity);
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
            *target = boost::any_cast<std::shared_ptr<std::string>>(valued->value);
        } else if (name == "_Source") {
            const auto text = boost::any_cast<std::shared_ptr<std::string>>(valued->value);
            const std::string word = text ? *text : std::string();
            product.Source = word == "made"                        ? CATPropSchema_ProductSource::Made
                             : word == "Bought" || word == "bought" ? CATPropSchema_ProductSource::Bought
                                                                    : CATPropSchema_ProductSource::Unknown;
        }
    }
}

} // namespace ferrox::internal
