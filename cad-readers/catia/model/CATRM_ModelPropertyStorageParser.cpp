/*
 * Fills the model's property storage from its specification objects. Parse picks the object lists
 * by model type, then runs one driver per kind of property through Paste, which turns a reader
 * error into a warning. An entity reaches the storage only after its driver has finished, so a
 * failed one leaves nothing half filled behind.
 */
#include "model/CATRM_ModelPropertyStorageParser.h"

#include <memory>
#include <string>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "model/CATBase_Models.h"
#include "model/CATRM_PropertyEntityDrivers.h"

namespace ferrox::internal {

namespace {

// Runs a driver; a value of the wrong type only leaves its field as created
// (the driver warns), and a reader error leaves the property out.
template <class T>
bool Paste(const CATSchema_SpecObject& object, T& entity, CATRM_PropertyParserContext& context,
           const CATRM_PropertyEntityDriver<T>& driver)
{
    try {
        driver.Paste(object, entity, context);
        return true;
    } catch (const CATRM_InvalidSource& error) {
        CATBase_Warn(std::string(error.what()) + "; it was not read.");
        return false;
    }
}

// Looks for the product only. Takes the first object that is not a literal and has a part number
// attribute, so later candidates are not considered even when reading this one fails.
void ReadProductAndCustom(const CATSchema_SpecObjectList& objects, CATRM_PropertyParserContext& context)
{
    const CATRM_PropertyEntityDriver<CATPropSchema_Product> productDriver;
    for (const auto& object : objects) {
        if (dynamic_cast<const CATSchema_SpecLiteral*>(object.get()) != nullptr) {
            continue;
        }
        if (object->FindAttributeByName("_PartNumber") != nullptr) {
            auto product = productDriver.CreateEntity();
            if (Paste(*object, *product, context, productDriver)) {
                context.storage.product = product;
            }
            break;
        }
    }
}

void ReadCustom(const CATSchema_SpecObjectList& objects, CATRM_PropertyParserContext& context)
{
    const CATRM_PropertyEntityDriver<CATPropSchema_Custom> driver;
    for (const auto& object : objects) {
        if (dynamic_cast<const CATSchema_SpecLiteral*>(object.get()) == nullptr) {
            continue;
        }
        auto custom = driver.CreateEntity();
        if (Paste(*object, *custom, context, driver)) {
            context.storage.custom.push_back(custom);
        }
    }
}

} // namespace

void CATRM_ModelPropertyStorageParser::Parse(CATBase_Model& model)
{
    CATRM_PropertyParserContext context{model, model.modelProperties};
    if (auto* part = dynamic_cast<CATBase_PartModel*>(&model)) {
        ReadProductAndCustom(part->productSpecObjects, context);
        const CATRM_PropertyEntityDriver<CATPropSchema_Mechanical> driver;
        for (const auto& object : part->partSpecObjects) {
            const auto* literal = dynamic_cast<const CATSchema_SpecLiteral*>(object.get());
            if (literal == nullptr ||
                (literal->typeName != "Volume" && literal->typeName != "WetArea" && literal->typeName != "Mass")) {
                continue;
            }
            auto mechanical = driver.CreateEntity();
            // A value of the wrong type does not make Paste fail, so such an entity is still
            // stored, with its kind set and its value as created.
            if (Paste(*object, *mechanical, context, driver)) {
                context.storage.mechanical.push_back(mechanical);
            }
        }
        // Literals from the product list become custom properties whatever their type name, so a
        // Mass here does not count as mechanical.
        ReadCustom(part->productSpecObjects, context);
    } else if (dynamic_cast<CATBase_ProductModel*>(&model) != nullptr) {
        // For product models both kinds come from partSpecObjects, and no mechanical entities are
        // made.
        ReadProductAndCustom(model.partSpecObjects, context);
        ReadCustom(model.partSpecObjects, context);
    }
}

} // namespace ferrox::internal
