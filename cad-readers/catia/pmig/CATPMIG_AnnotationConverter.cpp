/*
 * Turns one annotation of a view into its finished drawing and remembers it for the rest of the
 * conversion. Convert looks in the context's results by address, checks the entity's plane, and
 * then sends a visitor to the entity, which picks the converter for its class and leaves the
 * outcome in result. A new, non-empty outcome goes back into the context, and isNew tells the
 * caller whether that happened.
 */
#include "pmig/CATPMIG_AnnotationConverter.h"

#include "base/CATBase_Warnings.h"
#include "pmig/CATPMIG_ConverterHelper.h"
#include "pmig/CATPMIG_DatumConverters.h"
#include "pmig/CATPMIG_DimensionConverter.h"
#include "pmig/CATPMIG_TextConverter.h"
#include "pmig/CATPMIG_ToleranceConverter.h"

namespace ferrox::internal {

namespace {

// Dispatches on the entity's exact class; roughness and any other class
// give nothing.
class AnnotationConverter : public CATBase_PMIVoidEntityVisitor<true>
{
public:
    // Keeps plain pointers to both arguments, so the visitor must not outlive them.
    AnnotationConverter(CATPMIG_Context& context, const CATPMISchema_View& view) : context(&context), view(&view) {}

    bool VisitEnter(const CATPMISchema_DatumFeatureDft& entity) override
    {
        result = CATPMIG_DatumFeatureConverter().Convert(entity, *view, *context);
        return false;
    }
    bool VisitEnter(const CATPMISchema_DatumFeatureDrw& entity) override
    {
        result = CATPMIG_DatumFeatureConverter().Convert(entity, *view, *context);
        return false;
    }
    bool VisitEnter(const CATPMISchema_DatumTargetDft& entity) override
    {
        result = CATPMIG_DatumTargetConverter().Convert(entity, *view, *context);
        return false;
    }
    bool VisitEnter(const CATPMISchema_DatumTargetDrw& entity) override
    {
        result = CATPMIG_DatumTargetConverter().Convert(entity, *view, *context);
        return false;
    }
    bool VisitEnter(const CATPMISchema_Text& entity) override
    {
        result = CATPMIG_TextConverter::Convert(entity, *view, *context);
        return false;
    }
    bool VisitEnter(const CATPMISchema_Dimension& entity) override
    {
        result = CATPMIG_DimensionConverter().Convert(entity, *view, *context);
        return false;
    }
    bool VisitEnter(const CATPMISchema_Tolerance& entity) override
    {
        result = CATPMIG_ToleranceConverter::Convert(entity, *view, *context);
        return false;
    }
    // A view given as an entity is no annotation: its own entities are
    // converted as the views list them, not through it.
    bool VisitEnter(const CATPMISchema_View&) override { return false; }

    // Stays empty unless one of the overrides above assigns it, which is how a class without a
    // converter gives nothing.
    ModelData_PMIData result;
    CATPMIG_Context* context;
    const CATPMISchema_View* view;
};

} // namespace

ModelData_PMIData CATPMIG_AnnotationConverter::Convert(const CATPMISchema_Entity& entity,
                                                       const CATPMISchema_View& view, bool& isNew,
                                                       CATPMIG_Context& context)
{
    // Set first so that each early return below reports nothing new.
    isNew = false;
    // The key is the entity alone: when a second view lists it, it gets the drawing made for the
    // first, and the second view's plane is not looked at.
    if (const auto found = context.results.find(&entity); found != context.results.end()) {
        return found->second;
    }
    // An entity whose plane offset puts its plane out of finite reach has no
    // plane the kit could hold.
    if (const auto* drawing = dynamic_cast<const CATPMISchema_DrawingEntity*>(&entity);
        drawing != nullptr && !CATPMIG_ConverterHelper::HasFinitePlane(*drawing, view)) {
        CATBase_Warn("CATIA V5: PMI entity '" + entity.Name + "' (tag " + std::to_string(entity.Tag) + ") of part '" +
                     context.PartName() + "' has values that are not finite; it was skipped.");
        // Nothing is stored here, so a later view that lists the entity checks it, and may warn,
        // again.
        return {};
    }
    AnnotationConverter converter(context, view);
    entity.Accept(converter);
    if (!converter.result.IsEmpty()) {
        context.results.emplace(&entity, converter.result);
        isNew = true;
    }
    return converter.result;
}

} // namespace ferrox::internal
