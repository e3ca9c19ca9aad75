/*
 * Holds the PMI annotations of a part as plain data objects and defines the visitor that walks
 * them. The entities form one inheritance tree with public fields, and views, captures and datum
 * targets refer to other entities through counted handles, so one annotation can be shared by
 * several holders. The visitor tells the classes apart by overloads chosen from the static type,
 * which is why the concrete classes each declare their own Accept. The two visitor macros list the
 * same classes, so a new entity class needs a pair in both lists.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_HandledObject.h"
#include "schema/CATPMISchema_RTFString.h"

namespace ferrox::internal {

// Declared ahead because Accept needs only a reference; the definition stands at the end, after
// the classes its overloads name.
class CATBase_PMIEntityVisitor;

// Root of the PMI schema: one entity per annotation object of a part, filled
// by its driver and completed by the link resolvers once every entity exists.
class CATPMISchema_Entity : public ferrox::Base_HandledObject
{
public:
    // Must be overridden again in a derived class: an inherited override sees itself as the base
    // type and would select the base class's visitor pair.
    virtual void Accept(CATBase_PMIEntityVisitor& visitor) const = 0;

    std::string Name;
    // The tag of the object it was made from; set by the PMI parser.
    std::int32_t Tag = 0;
};

using CATPMISchema_EntityHandle = boost::intrusive_ptr<CATPMISchema_Entity>;
using CATPMISchema_Point3 = std::array<double, 3>;

// Derives straight from the root, so a leader has no position, plane offset or angle of its own;
// those belong to the annotation that holds it in Leaders.
class CATPMISchema_Leader : public CATPMISchema_Entity
{
public:
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    double PointX = 0.0;
    double PointY = 0.0;
    std::int32_t AnchorPoint = 0;
    std::int32_t SymbolType = 0;
    std::int32_t SymbolTypeTail = 0;
};

// An entity placed in an annotation plane.
class CATPMISchema_DrawingEntity : public CATPMISchema_Entity
{
public:
    // Calls no visitor operation.
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    double PositionX = 0.0;
    double PositionY = 0.0;
    double PlaneOffset = 0.0;
    double Angle = 0.0;
    // True from the start, so the code that fills an entity has to clear it explicitly.
    bool StateFlag = true;
};

// Adds leaders to a placed entity. Dimensions derive from CATPMISchema_DrawingEntity directly and
// therefore have no Leaders list.
class CATPMISchema_AnnotationEntity : public CATPMISchema_DrawingEntity
{
public:
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    // Counted handles: a leader lives as long as any holder keeps it, and an empty list means an
    // annotation without leaders.
    std::vector<boost::intrusive_ptr<CATPMISchema_Leader>> Leaders;
    // Starts at 1, whereas a leader's AnchorPoint starts at 0, so the two defaults are not
    // interchangeable.
    std::int32_t AnchorPosition = 1;
};

// A dimension: selected entries of the typed lists of its linked objects, by
// position; the graphics interprets them.
class CATPMISchema_Dimension : public CATPMISchema_DrawingEntity
{
public:
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    // Starts at -1, so a dimension that was never filled can be told from one whose kind was read
    // as 0.
    std::int32_t InstKind = -1;
    std::array<double, 4> MathBlockA{0.0, 0.0, 0.0, 0.0};
    std::array<double, 4> MathBlockB{0.0, 0.0, 0.0, 0.0};
    bool ExtensionFlag1 = true;
    bool ExtensionFlag2 = true;
    // The digits in these names do not follow the declaration order: 5 and 6 stand before 3 and 4.
    // Assign by name and not by position.
    double ExtensionValue5 = 2.0;
    double ExtensionValue6 = 2.0;
    double ExtensionValue3 = 2.0;
    double ExtensionValue4 = 2.0;
    std::int32_t ValueStyle3 = 0;
    std::int32_t ValueStyle4 = 0;
    double ValueInst1 = 0.0;
    double ValueInst2 = 0.0;
    double MainValue1 = 1.0;
    double MainValue0 = 0.0;
    std::int32_t MainFormat = 1;
    std::int32_t MainFormatDelta = 0;
    std::int32_t MainInt1 = 1;
    std::int32_t StyleInt3 = 1;
    double MathValue12 = 0.0;
    std::int32_t StyleInt2 = 2;
    double OutputShift = 0.0;
    std::array<double, 2> OutputPosition{0.0, 0.0};
    std::int32_t TolInt2 = 0;
    double TolValue1 = 0.0;
    double TolValue0 = 0.0;
    // This and the seven strings after it start null, so test the pointer before reading the text.
    // Null differs from an empty string, and copying a dimension shares the strings instead of
    // duplicating them.
    std::shared_ptr<std::string> TolText0;
    std::shared_ptr<std::string> TolText1;
    std::shared_ptr<std::string> MainText5;
    std::shared_ptr<std::string> MainText6;
    std::shared_ptr<std::string> MainText1;
    std::shared_ptr<std::string> MainText2;
    std::shared_ptr<std::string> MainText3;
    std::shared_ptr<std::string> MainText4;
    std::int32_t ValueStyle5 = 0;
    std::int32_t ValueStyle6 = 0;
    std::int32_t LineInt0 = 0;
    double LineValue5 = 0.0;
    double LineValue3 = 0.0;
    std::int32_t LineInt1 = 0;
    std::int32_t LineInt2 = 0;
    double LineValue6 = 0.0;
    double LineValue7 = 0.0;
    std::int32_t LineKind9 = 0;
    // Test this flag before using the funnel fields. FunnelValues holds 45, 10 and 5 and
    // FunnelKind1 holds 2 even when there is no funnel, so the values themselves do not show
    // whether one was read.
    bool HasFunnel = false;
    std::array<double, 3> FunnelValues{45.0, 10.0, 5.0};
    std::int32_t FunnelKind0 = 0;
    std::int32_t FunnelKind1 = 2;
    std::int32_t LineInt3 = 0;
    bool InstFlag0 = true;
    bool InstFlag1 = true;
    std::int32_t LineKind0 = 0;
    std::int32_t LineKind2 = 0;
};

class CATPMISchema_Capture : public CATPMISchema_Entity
{
public:
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    // Read directly by the graphics; Accept does not visit them.
    std::vector<CATPMISchema_EntityHandle> Annotations;
    // Both points start at the origin, so in an unfilled capture their difference is the zero
    // vector. CameraDirection has its own unit default and is stored separately, not derived from
    // the points.
    CATPMISchema_Point3 CameraPoint{0.0, 0.0, 0.0};
    CATPMISchema_Point3 CameraSecondPoint{0.0, 0.0, 0.0};
    CATPMISchema_Point3 CameraDirection{0.0, 0.0, 1.0};
};

class CATPMISchema_View : public CATPMISchema_Entity
{
public:
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    // The view's dimensions, then its texts.
    std::vector<CATPMISchema_EntityHandle> Annotations;
    // Starts at 1, the neutral factor, so an unfilled view neither scales by zero nor divides by
    // it.
    double DisplayRatio = 1.0;
    CATPMISchema_Point3 Origin{0.0, 0.0, 0.0};
    CATPMISchema_Point3 Normal{0.0, 0.0, 1.0};
    CATPMISchema_Point3 XDirection{0.0, 0.0, 1.0};
};

class CATPMISchema_Text : public CATPMISchema_AnnotationEntity
{
public:
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    CATPMISchema_RTFString Text;
    // One fixed pair for the whole text, unlike a tolerance, which keeps its deltas in a map under
    // integer keys.
    std::array<double, 2> LeaderDelta{0.0, 0.0};
    bool Flag1 = false;
    bool Flag2 = false;
};

class CATPMISchema_Roughness : public CATPMISchema_AnnotationEntity
{
public:
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    // Formatted texts held by value, so copying the entity copies them. The member of the same
    // name in CATPMISchema_DatumTarget holds handles to whole text entities instead.
    std::vector<CATPMISchema_RTFString> Texts;
};

class CATPMISchema_Tolerance : public CATPMISchema_AnnotationEntity
{
public:
    // A load factor of 1 lets the map hold as many entries as it has buckets before it rehashes. A
    // rehash invalidates iterators but leaves references to the values intact.
    CATPMISchema_Tolerance() { LeaderDeltas.max_load_factor(1.0f); }
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    // Nothing in this class keeps this list and Strings at the same length, so check both sizes
    // before pairing them by index.
    std::vector<std::int32_t> ToleranceTypes;
    std::vector<CATPMISchema_RTFString> Strings;
    CATPMISchema_RTFString UpperText;
    CATPMISchema_RTFString LowerText;
    CATPMISchema_RTFString IndicatorCaption;
    // Look keys up with find: operator[] does not compile on the const entity a visitor receives,
    // and on a mutable one it would insert a 0.0 entry for a missing key. The iteration order is
    // unspecified.
    std::unordered_map<std::int32_t, double> LeaderDeltas;
};

class CATPMISchema_DatumFeature : public CATPMISchema_AnnotationEntity
{
public:
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    std::int32_t Version = 0;
};

class CATPMISchema_DatumFeatureDrw : public CATPMISchema_DatumFeature
{
public:
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    // Plain strings without formatting; CharHeight is one value for the entity. The Dft sibling
    // carries formatted runs instead, each with its own font size.
    std::vector<std::string> Subtexts;
    double CharHeight = 1.0;
};

class CATPMISchema_DatumFeatureDft : public CATPMISchema_DatumFeature
{
public:
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    CATPMISchema_RTFString Text;
};

class CATPMISchema_DatumTarget : public CATPMISchema_AnnotationEntity
{
public:
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    // Whole text entities with their own placement and leaders, held by counted handles. The
    // derived classes add their own strings beside this list and do not replace it.
    std::vector<boost::intrusive_ptr<CATPMISchema_Text>> Texts;
};

class CATPMISchema_DatumTargetDrw : public CATPMISchema_DatumTarget
{
public:
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    std::vector<std::string> Subtexts;
    double CharHeight = 1.0;
};

class CATPMISchema_DatumTargetDft : public CATPMISchema_DatumTarget
{
public:
    void Accept(CATBase_PMIEntityVisitor& visitor) const override;

    // Separate from the inherited Texts: this is one formatted value, those are handles to
    // entities. Code that handles this class has to look at both.
    CATPMISchema_RTFString Text;
};

// Walks PMI entities: one enter/leave pair per class. Enter decides whether
// the base class's visit and the children follow; leave always comes.
class CATBase_PMIEntityVisitor
{
public:
    virtual ~CATBase_PMIEntityVisitor() = default;

// The operations are pure, so a missing override makes a visitor abstract and shows up when it is
// compiled. A class without a pair is quieter: CATPMISchema_Text would simply bind to the overload
// for CATPMISchema_AnnotationEntity, its nearest base.
#define FERROX_PMI_VISIT_PAIR(Class)                                                                                   \
    virtual bool VisitEnter(const Class&) = 0;                                                                         \
    virtual void VisitLeave(const Class&) = 0;
    FERROX_PMI_VISIT_PAIR(CATPMISchema_AnnotationEntity)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_Capture)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_DatumFeature)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_DatumFeatureDft)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_DatumFeatureDrw)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_DatumTarget)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_DatumTargetDft)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_DatumTargetDrw)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_Dimension)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_DrawingEntity)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_Leader)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_Roughness)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_Text)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_Tolerance)
    FERROX_PMI_VISIT_PAIR(CATPMISchema_View)
#undef FERROX_PMI_VISIT_PAIR
};

// Every pair implemented: enter returns Enter, leave does nothing. Concrete
// visitors derive from it and override what they need.
template <bool Enter>
class CATBase_PMIVoidEntityVisitor : public CATBase_PMIEntityVisitor
{
public:
// A derived visitor that overrides one VisitEnter hides the other overloads for calls made on its
// own type. Calls through a CATBase_PMIEntityVisitor reference still find them all.
#define FERROX_PMI_VOID_PAIR(Class)                                                                                    \
    bool VisitEnter(const Class&) override { return Enter; }                                                           \
    void VisitLeave(const Class&) override {}
    FERROX_PMI_VOID_PAIR(CATPMISchema_AnnotationEntity)
    FERROX_PMI_VOID_PAIR(CATPMISchema_Capture)
    FERROX_PMI_VOID_PAIR(CATPMISchema_DatumFeature)
    FERROX_PMI_VOID_PAIR(CATPMISchema_DatumFeatureDft)
    FERROX_PMI_VOID_PAIR(CATPMISchema_DatumFeatureDrw)
    FERROX_PMI_VOID_PAIR(CATPMISchema_DatumTarget)
    FERROX_PMI_VOID_PAIR(CATPMISchema_DatumTargetDft)
    FERROX_PMI_VOID_PAIR(CATPMISchema_DatumTargetDrw)
    FERROX_PMI_VOID_PAIR(CATPMISchema_Dimension)
    FERROX_PMI_VOID_PAIR(CATPMISchema_DrawingEntity)
    FERROX_PMI_VOID_PAIR(CATPMISchema_Leader)
    FERROX_PMI_VOID_PAIR(CATPMISchema_Roughness)
    FERROX_PMI_VOID_PAIR(CATPMISchema_Text)
    FERROX_PMI_VOID_PAIR(CATPMISchema_Tolerance)
    FERROX_PMI_VOID_PAIR(CATPMISchema_View)
#undef FERROX_PMI_VOID_PAIR
};

} // namespace ferrox::internal
