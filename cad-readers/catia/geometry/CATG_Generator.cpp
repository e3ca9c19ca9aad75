/*
 * Sets up a generator for schema entities and routes each entity it is given to the driver of its
 * class. Build attaches a context holding the tolerance and registers CATG_DriverApplier together
 * with a provider of message contexts. For one entity the applier clears the result, refuses
 * undecoded records and hands the rest to a CATG_DriverDispatcher, whose VisitEnter overloads run
 * the matching CATG_Driver. The result travels by reference through all these steps, so a driver
 * writes straight into the handle the generator passed in. Drivers come back to the generator for
 * the entities they depend on.
 */
#include <boost/make_shared.hpp>

#include <TCollection_ExtendedString.hxx>

#include "geometry/CATG_Driver.h"
#include "geometry/CATG_DriverApplier.h"
#include "geometry/CATG_DriverDispatcher.h"
#include "geometry/CATG_GeneratorBuilder.h"
#include "geometry/CATG_GeneratorContext.h"
#include "kit/Generator/Base_MessageContextProviderV2.h"
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {

namespace {

// The context of a message: the record it is about (class and id), after
// the generator's name when it has one, so that every part skipped names
// its record ("Body.1, Face record 42: Failed to convert surface").
class CATG_RecordContextProvider : public Base_MessageContextProviderV2<Base_HandledEntity>
{
public:
    explicit CATG_RecordContextProvider(const Base_UTF16String& name) : myName(name.ToUTF8().String()) {}

    // A null entity, or one that is no CATSchema_Entity, adds nothing after the name; CATG_Report
    // can pass a null entity, and its message then carries only the generator's name.
    TCollection_ExtendedString ContextText(const Base_HandledEntity& entity) const override
    {
        std::string text = myName;
        if (const auto* record = dynamic_cast<const CATSchema_Entity*>(entity.get())) {
            // The separator depends on text as it was before this append: with the name "Body.1"
            // and a face of id 42 the piece added is ", Face record 42".
            text += (text.empty() ? "" : ", ") + std::string(CATSchema_ClassName(*record)) + " record " +
                    std::to_string(record->Id());
        }
        // The flag true makes the string decode the bytes as UTF-8, the encoding myName is kept
        // in; with false, each byte of a non-ASCII name would become a character of its own.
        return TCollection_ExtendedString(text.c_str(), true);
    }

private:
    // Converted to UTF-8 once, when the provider is made, and put in front of each message's
    // context.
    std::string myName;
};

} // namespace

CATG_GeneratorContext::~CATG_GeneratorContext() = default;

// Accept calls back the VisitEnter overload for the entity's class, so the choice of driver is
// made by double dispatch and needs no table of classes. A null entity, or one outside the schema,
// leaves the result as it is.
void CATG_DriverDispatcher::Dispatch()
{
    const auto* entity = dynamic_cast<const CATSchema_Entity*>(myEntity.get());
    if (entity != nullptr) {
        entity->Accept(*this);
    }
}

// The overloads below share this form. Returning false keeps the visitor from entering the linked
// entities, which the driver pastes itself when it needs them; it says nothing about success. A
// failed paste shows only in the untouched result and in the messages on the generator.
bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Body& entity)
{
    CATG_Driver<CATSchema_Body>::Paste(entity, myResult, myContext);
    return false;
}

// A new class with a driver needs three matching pieces: the specialization declared in
// CATG_Driver.h, the override declared in CATG_DriverDispatcher.h and a body here. The general
// CATG_Driver template declares Paste without defining it in the header, so the specialization's
// definition must be linked in as well.
bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Circle& entity)
{
    CATG_Driver<CATSchema_Circle>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Cone& entity)
{
    CATG_Driver<CATSchema_Cone>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Cylinder& entity)
{
    CATG_Driver<CATSchema_Cylinder>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Edge& entity)
{
    CATG_Driver<CATSchema_Edge>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Ellipse& entity)
{
    CATG_Driver<CATSchema_Ellipse>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Face& entity)
{
    CATG_Driver<CATSchema_Face>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Line& entity)
{
    CATG_Driver<CATSchema_Line>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Loop& entity)
{
    CATG_Driver<CATSchema_Loop>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Lump& entity)
{
    CATG_Driver<CATSchema_Lump>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_PCircle& entity)
{
    CATG_Driver<CATSchema_PCircle>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_PEllipse& entity)
{
    CATG_Driver<CATSchema_PEllipse>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Plane& entity)
{
    CATG_Driver<CATSchema_Plane>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_PLine& entity)
{
    CATG_Driver<CATSchema_PLine>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Shell& entity)
{
    CATG_Driver<CATSchema_Shell>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Sphere& entity)
{
    CATG_Driver<CATSchema_Sphere>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Torus& entity)
{
    CATG_Driver<CATSchema_Torus>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Vertex& entity)
{
    CATG_Driver<CATSchema_Vertex>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_Volume& entity)
{
    CATG_Driver<CATSchema_Volume>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_BisectorSurface& entity)
{
    CATG_Driver<CATSchema_BisectorSurface>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_ChamferSurface& entity)
{
    CATG_Driver<CATSchema_ChamferSurface>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_DraftSurface& entity)
{
    CATG_Driver<CATSchema_DraftSurface>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_FilletSurface& entity)
{
    CATG_Driver<CATSchema_FilletSurface>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_RevolutionSurface& entity)
{
    CATG_Driver<CATSchema_RevolutionSurface>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_TabulatedCylinder& entity)
{
    CATG_Driver<CATSchema_TabulatedCylinder>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_LinearTransfoSurface& entity)
{
    CATG_Driver<CATSchema_LinearTransfoSurface>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_OffsetSurface& entity)
{
    CATG_Driver<CATSchema_OffsetSurface>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_ProcOffsetSurface& entity)
{
    CATG_Driver<CATSchema_ProcOffsetSurface>::Paste(entity, myResult, myContext);
    return false;
}

// CATSchema_IntCurve, CATSchema_MergedCurve and CATSchema_SimCurve have no body among these
// overloads: their overrides in the class return false without running a driver, so the result
// keeps the null handle the applier gave it.
bool CATG_DriverDispatcher::VisitEnter(const CATSchema_ProcCurve& entity)
{
    CATG_Driver<CATSchema_ProcCurve>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_SweepSurface& entity)
{
    CATG_Driver<CATSchema_SweepSurface>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_SweepSegmentSurface& entity)
{
    CATG_Driver<CATSchema_SweepSegmentSurface>::Paste(entity, myResult, myContext);
    return false;
}

// The template argument is spelled out because Paste is a static member of a class template:
// nothing is deduced from entity, so a body copied for another class must change it together with
// the parameter type.
bool CATG_DriverDispatcher::VisitEnter(const CATSchema_NURBSCurve& entity)
{
    CATG_Driver<CATSchema_NURBSCurve>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_NURBSSurface& entity)
{
    CATG_Driver<CATSchema_NURBSSurface>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_SplineCurve& entity)
{
    CATG_Driver<CATSchema_SplineCurve>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_PNURBS& entity)
{
    CATG_Driver<CATSchema_PNURBS>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_PSpline& entity)
{
    CATG_Driver<CATSchema_PSpline>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_PCurveEquation& entity)
{
    CATG_Driver<CATSchema_PCurveEquation>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_GenericRuledSurface& entity)
{
    CATG_Driver<CATSchema_GenericRuledSurface>::Paste(entity, myResult, myContext);
    return false;
}

bool CATG_DriverDispatcher::VisitEnter(const CATSchema_GenericFillet& entity)
{
    CATG_Driver<CATSchema_GenericFillet>::Paste(entity, myResult, myContext);
    return false;
}

void CATG_DriverApplier::operator()(const Base_HandledEntity& entity, Handle(Standard_Transient)& result,
                                    Base_GDriverContext& context)
{
    // Cleared before any early return, so a refused entity, or one whose class has no driver,
    // cannot pass on an object the caller's handle held before. It also makes "left as it was"
    // mean empty when a driver fails.
    result.Nullify();
    const auto* schemaEntity = dynamic_cast<const CATSchema_Entity*>(entity.get());
    // Returns without a message, since there is no record to name; the caller sees only the null
    // result.
    if (schemaEntity == nullptr) {
        return;
    }
    // Checked before the dispatch, so no driver reads the fields of a record that was not decoded.
    if (schemaEntity->Undecoded()) {
        const Base_GeneratorV2& generator = context.Generator();
        // The class name is joined in here and the text goes out without the generator's tr,
        // unlike in CATG_Report. For a face of id 42 in a generator named "Body.1" the message is
        // "Failed to decode Face record", and its context reads "Body.1, Face record 42".
        const std::string text = std::string("Failed to decode ") + CATSchema_ClassName(*schemaEntity) + " record";
        ++generator.Impl()->MessageCounter();
        generator.Impl()->AddMessage(entity, Message_Fail, TCollection_ExtendedString(text.c_str(), true));
        return;
    }
    // The dispatcher keeps references to the three arguments and lives only until the end of this
    // statement, so it must not be stored beyond the call.
    CATG_DriverDispatcher(entity, result, context).Dispatch();
}

// Of the parameters, only the delayed conversion flag and the two unit factors are read here; the
// name serves the messages alone.
Base_GeneratorV2 CATG_GeneratorBuilder::Build(const Base_UTF16String& name,
                                              const ferrox::CATImpl_ReaderParameters& parameters,
                                              const std::shared_ptr<Base_RWInfo>& information, double tolerance)
{
    // CATG_Tolerance recognises the context by a dynamic_cast to this very class. A context of an
    // unrelated class would still let the drivers run, but with 1e-3 in place of the tolerance
    // given here.
    auto context = std::make_shared<CATG_GeneratorContext>(tolerance);
    Base_GeneratorV2 generator = Base_GeneratorV2::Create(parameters.delayedConversion, parameters.lengthUnitFactor,
                                                          parameters.angleUnitCoefficient, information, context);
    // The applier and the provider are registered as a pair, so the objects are built and their
    // messages are worded for the same kind of entity. This must happen before the generator is
    // handed out, as the applier is what leads an entity to its driver.
    generator.Impl()->AddHandledObjectMapper(boost::make_shared<CATG_DriverApplier>(),
                                             boost::make_shared<CATG_RecordContextProvider>(name));
    return generator;
}

// For callers that have only a tolerance: the parameters keep their defaults and no Base_RWInfo is
// attached.
Base_GeneratorV2 CATG_GeneratorBuilder::Build(double tolerance)
{
    return Build(Base_UTF16String(), ferrox::CATImpl_ReaderParameters(), nullptr, tolerance);
}

} // namespace ferrox::internal
