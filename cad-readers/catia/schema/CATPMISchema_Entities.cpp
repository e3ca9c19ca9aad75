/*
 * Walks the annotation entities for a visitor, one Accept per class. A derived class nests the
 * visit of its base between its own enter and leave, so a visitor sees the same object once per
 * level, from the most derived class inwards. A false enter skips the inner levels and linked
 * entities, but leave is still called. Null links are passed over.
 */
#include "schema/CATPMISchema_Entities.h"

namespace ferrox::internal {

bool CATPMISchema_RTFString::IsEmpty() const
{
    for (const auto& run : Runs) {
        if (!run.Text.empty() || !run.SymbolName.empty()) {
            return false;
        }
    }
    return true;
}

void CATPMISchema_Leader::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
}

// Reports nothing: a class that does not override this stays invisible to visitors.
void CATPMISchema_DrawingEntity::Accept(CATBase_PMIEntityVisitor&) const
{
}

// The annotation protocol without a virtual call, so that derived classes run
// it as their base's visit.
static void VisitAnnotation(const CATPMISchema_AnnotationEntity& entity, CATBase_PMIEntityVisitor& visitor)
{
    if (visitor.VisitEnter(entity)) {
        for (const auto& leader : entity.Leaders) {
            if (leader) {
                leader->Accept(visitor);
            }
        }
    }
    visitor.VisitLeave(entity);
}

void CATPMISchema_AnnotationEntity::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    VisitAnnotation(*this, visitor);
}

// Reports itself only; the answer of enter is not used and no leaders are visited from here.
void CATPMISchema_Dimension::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
}

void CATPMISchema_Capture::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
}

void CATPMISchema_View::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    if (visitor.VisitEnter(*this)) {
        for (const auto& annotation : Annotations) {
            if (annotation) {
                annotation->Accept(visitor);
            }
        }
    }
    visitor.VisitLeave(*this);
}

template <class Entity>
static void VisitOverAnnotation(const Entity& entity, CATBase_PMIEntityVisitor& visitor)
{
    // Entity is the static type, so this enter is the derived overload, while VisitAnnotation
    // binds the same object to its base and picks that one.
    if (visitor.VisitEnter(entity)) {
        VisitAnnotation(entity, visitor);
    }
    visitor.VisitLeave(entity);
}

void CATPMISchema_Text::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    VisitOverAnnotation(*this, visitor);
}

void CATPMISchema_Roughness::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    VisitOverAnnotation(*this, visitor);
}

void CATPMISchema_Tolerance::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    VisitOverAnnotation(*this, visitor);
}

static void VisitDatumFeature(const CATPMISchema_DatumFeature& entity, CATBase_PMIEntityVisitor& visitor)
{
    VisitOverAnnotation(entity, visitor);
}

void CATPMISchema_DatumFeature::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    VisitDatumFeature(*this, visitor);
}

void CATPMISchema_DatumFeatureDrw::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    // The order is enter Drw, enter DatumFeature, enter AnnotationEntity, the leaders, then the
    // three leaves in reverse. Calling the virtual Accept here instead would recurse without end.
    if (visitor.VisitEnter(*this)) {
        VisitDatumFeature(*this, visitor);
    }
    visitor.VisitLeave(*this);
}

void CATPMISchema_DatumFeatureDft::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    if (visitor.VisitEnter(*this)) {
        VisitDatumFeature(*this, visitor);
    }
    visitor.VisitLeave(*this);
}

static void VisitDatumTarget(const CATPMISchema_DatumTarget& entity, CATBase_PMIEntityVisitor& visitor)
{
    if (visitor.VisitEnter(entity)) {
        VisitAnnotation(entity, visitor);
        // Texts come after the annotation level has been left, so they are visited even if its
        // enter answered false.
        for (const auto& text : entity.Texts) {
            if (text) {
                text->Accept(visitor);
            }
        }
    }
    visitor.VisitLeave(entity);
}

void CATPMISchema_DatumTarget::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    VisitDatumTarget(*this, visitor);
}

void CATPMISchema_DatumTargetDrw::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    if (visitor.VisitEnter(*this)) {
        VisitDatumTarget(*this, visitor);
    }
    visitor.VisitLeave(*this);
}

void CATPMISchema_DatumTargetDft::Accept(CATBase_PMIEntityVisitor& visitor) const
{
    if (visitor.VisitEnter(*this)) {
        VisitDatumTarget(*this, visitor);
    }
    visitor.VisitLeave(*this);
}

} // namespace ferrox::internal
