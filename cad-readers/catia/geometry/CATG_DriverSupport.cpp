/*
 * Shared helpers of the drivers, which reach the generator through the context they are handed:
 * they report failures, paste linked entities, unwrap shapes and read the tolerance.
 */
#include <Message_Msg.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TopoDS_HShape.hxx>

#include "geometry/CATG_Driver.h"
#include "geometry/CATG_GeneratorContext.h"
#include "kit/Generator/Base_GeneratorImplV2.h"

namespace ferrox::internal {

void CATG_Report(Base_GDriverContext& context, const CATSchema_Entity* entity, const char* text)
{
    const Base_GeneratorV2& generator = context.Generator();
    Message_Msg message = generator.tr(text);
    // The counter is raised by hand beside AddMessage, as CATG_DriverApplier does for undecoded
    // records.
    ++generator.Impl()->MessageCounter();
    generator.Impl()->AddMessage(Base_HandledEntity(const_cast<CATSchema_Entity*>(entity)), Message_Fail,
                                 message.Get());
}

bool CATG_PasteLinked(Base_GDriverContext& context, const CATSchema_Entity* entity,
                      Handle(Standard_Transient)& result, boost::intrusive_ptr<Base_Binder>* binder)
{
    if (entity == nullptr) {
        return false;
    }
    const Base_GeneratorV2 generator = context.Generator();
    // Receives the binder when the caller asked for none, since Paste takes one by reference.
    boost::intrusive_ptr<Base_Binder> local;
    Handle(Standard_Transient) pasted;
    if (!generator.Impl()->Paste(Base_HandledEntity(const_cast<CATSchema_Entity*>(entity)), pasted,
                                 binder != nullptr ? *binder : local, context, true)) {
        return false;
    }
    // A failed paste has already returned, so result is untouched then; a paste that succeeds with
    // no object clears result and still answers false.
    result = pasted;
    return !result.IsNull();
}

TopoDS_Shape CATG_ShapeOf(const Handle(Standard_Transient)& result)
{
    const Handle(TopoDS_HShape) shape = Handle(TopoDS_HShape)::DownCast(result);
    return shape.IsNull() ? TopoDS_Shape() : shape->Shape();
}

double CATG_Tolerance(const Base_GDriverContext& context)
{
    // dynamic_cast gives null both for no context and for one of another class, and either falls
    // back to 1e-3.
    const auto* own = dynamic_cast<const CATG_GeneratorContext*>(context.Generator().Context().get());
    return own != nullptr ? own->Tolerance() : 1e-3;
}

} // namespace ferrox::internal
