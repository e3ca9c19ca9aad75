/*
 * Generates the double-dispatch interface of the geometry schema from a single list of class
 * names. The list is expanded three times: into forward declarations, into the pure virtual pairs
 * of the interface and into the default pairs of the void visitor, so the three can't drift apart.
 * A traversal hands an entity to its enter overload, uses the answer to decide about the linked
 * entities, and finishes with the matching leave. A new name in the list adds two pure virtual
 * functions, which each class derived directly from the interface must then implement, while
 * classes based on the void visitor inherit the defaults.
 */
#pragma once

namespace ferrox::internal {

// The 53 concrete classes of the geometry schema, in the alphabetical order
// of their names compared without regard to case; the visitor's pairs stand
// in this order.
#define CATSCHEMA_FOR_EACH_ENTITY(X)                                                                              \
    X(BisectorSurface)                                                                                             \
    X(Body)                                                                                                        \
    X(CartesianPoint)                                                                                              \
    X(ChamferSurface)                                                                                              \
    X(Circle)                                                                                                      \
    X(Cone)                                                                                                        \
    X(ConstantLaw)                                                                                                 \
    X(Cylinder)                                                                                                    \
    X(DraftSurface)                                                                                                \
    X(Edge)                                                                                                        \
    X(Ellipse)                                                                                                     \
    X(Face)                                                                                                        \
    X(FilletSurface)                                                                                               \
    X(GenericFillet)                                                                                               \
    X(GenericRuledSurface)                                                                                         \
    X(Helix)                                                                                                       \
    X(IntCurve)                                                                                                    \
    X(Line)                                                                                                        \
    X(LinearLaw)                                                                                                   \
    X(LinearTransfoSurface)                                                                                        \
    X(Loop)                                                                                                        \
    X(Lump)                                                                                                        \
    X(MacroPoint)                                                                                                  \
    X(MergedCurve)                                                                                                 \
    X(NURBSCurve)                                                                                                  \
    X(NURBSSurface)                                                                                                \
    X(OffsetSurface)                                                                                               \
    X(PCircle)                                                                                                     \
    X(PCurveEquation)                                                                                              \
    X(PEllipse)                                                                                                    \
    X(Plane)                                                                                                       \
    X(PLine)                                                                                                       \
    X(PNURBS)                                                                                                      \
    X(PointOnCurve)                                                                                                \
    X(PointOnEdgeCurve)                                                                                            \
    X(PointOnSurface)                                                                                              \
    X(ProcCurve)                                                                                                   \
    X(ProcOffsetSurface)                                                                                           \
    X(PSpline)                                                                                                     \
    X(RevolutionSurface)                                                                                           \
    X(Shell)                                                                                                       \
    X(SimCurve)                                                                                                    \
    X(Sphere)                                                                                                      \
    X(SplineCurve)                                                                                                 \
    X(SplineLaw)                                                                                                   \
    X(SweepSegmentSurface)                                                                                         \
    X(SweepSurface)                                                                                                \
    X(TabulatedCylinder)                                                                                           \
    X(Torus)                                                                                                       \
    X(Vertex)                                                                                                      \
    X(VertexInVolume)                                                                                              \
    X(Volume)                                                                                                      \
    X(Wire)

// The ## operator pastes the list entry onto the prefix, so Edge becomes CATSchema_Edge. Forward
// declarations are enough because the visitors take the entities by reference only; code that
// calls members of an entity has to include its full definition.
#define CATSCHEMA_DECLARE_CLASS(name) class CATSchema_##name;
// The semicolons come from the helper macro, so none follows here. The helper is undefined right
// after use, while the list macro stays defined for everyone who includes this header.
CATSCHEMA_FOR_EACH_ENTITY(CATSCHEMA_DECLARE_CLASS)
#undef CATSCHEMA_DECLARE_CLASS

// One enter and one leave per concrete class. Enter answers whether the
// entity's linked entities are visited too; leave follows in every case.
class CATBase_EntityVisitor
{
public:
    // Virtual, so that a visitor may be deleted through a pointer to this interface.
    virtual ~CATBase_EntityVisitor() = default;

// All pairs share two names and are told apart by parameter type alone. The overload is picked at
// compile time from the static type of the argument, so a caller needs the entity as its concrete
// class; only the choice of visitor happens at run time.
#define CATSCHEMA_DECLARE_PAIR(name)                                                                               \
    virtual bool VisitEnter(const CATSchema_##name& entity) = 0;                                                   \
    virtual void VisitLeave(const CATSchema_##name& entity) = 0;
    // Yields 53 pairs, that is 106 pure virtual functions, declared in list order. Moving or
    // inserting an entry can change the layout of the virtual table, so all code using the visitor
    // has to be rebuilt together.
    CATSCHEMA_FOR_EACH_ENTITY(CATSCHEMA_DECLARE_PAIR)
#undef CATSCHEMA_DECLARE_PAIR
};

// Every pair implemented: enter answers Enter, leave does nothing.
template <bool Enter>
class CATBase_VoidEntityVisitor : public CATBase_EntityVisitor
{
public:
// The template argument sets the default for a whole traversal. With true, a visitor that
// overrides only the pair for Face still has the linked entities of all other classes visited.
// With false, nothing below an entity is visited unless its enter is overridden, so such a visitor
// must open each class on the way to the one it wants.
#define CATSCHEMA_DEFINE_PAIR(name)                                                                                \
    bool VisitEnter(const CATSchema_##name&) override { return Enter; }                                            \
    void VisitLeave(const CATSchema_##name&) override {}
    // A derived class that declares one VisitEnter hides the other overloads of that name. Calls
    // through the interface still reach them, but a direct call on the derived type needs a using
    // declaration. Marking the overrides there with override as well catches a wrong parameter
    // type, which would otherwise add an unrelated function.
    CATSCHEMA_FOR_EACH_ENTITY(CATSCHEMA_DEFINE_PAIR)
#undef CATSCHEMA_DEFINE_PAIR
};

} // namespace ferrox::internal
