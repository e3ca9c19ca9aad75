// The Paste bodies of the PMI entity drivers. Each driver runs the steps of
// its entity's base classes first (drawing entity, annotation, datum feature
// or datum target), then its own. A missing attribute, link, twin or property
// leaves its field as it is.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pmi/CATRM_PMIDriver.h"
#include "pmi/CATRM_PMIDriverSteps.h"
#include "pmi/CATRM_PMILinkResolvers.h"
#include "pmi/CATRM_PMIParserContext.h"
#include "pmi/CATRM_PMIParserHelper.h"
#include "pmi/CATRM_PMIScrambledNames.h"
#include "pmi/CATRM_PMIValueReaders.h"
#include "schema/CATModelG_Helper.h"

namespace ferrox::internal {

namespace {

// For a double, min() is the smallest positive normal value, not the most negative number.
constexpr double SmallestNormal = std::numeric_limits<double>::min();

// Divides by the length only when it is above the smallest normal double.
CATPMISchema_Point3 Normalised(const CATPMISchema_Point3& v)
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The negated comparison also catches a NaN length. A zero vector therefore comes back as zero
    // instead of NaN components, so callers cannot count on a result of unit length.
    if (!(length > SmallestNormal)) {
        return v;
    }
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Dereferences the shared string, so callers pass it only after GetCheckedTextAttribute has
// succeeded or after testing the pointer themselves.
CATPMISchema_RTFString Parsed(const CATSchema_SharedString& text)
{
    return CATRM_PMIParserHelper::ParseRTFString(*text);
}

// Reads a scrambled-name int attribute only when its name is configured.
bool GetConfiguredInt(const CATSchema_SpecObject& object, const std::optional<std::string>& name, int& value)
{
    // The tests run left to right: an unset or empty name gives false before any lookup, and value
    // keeps what the caller put there.
    return name && !name->empty() && GetIntAttribute(object, *name, value);
}

bool GetConfiguredBool(const CATSchema_SpecObject& object, const std::optional<std::string>& name, bool& value)
{
    return name && !name->empty() && GetBoolProperty(object, *name, value);
}

// The drawing-side twins' tags of the objects an early attribute's first link
// list leads to; links without an object or a twin are skipped.
std::vector<std::int32_t> DrawingTwinTags(const CATSchema_SpecAttributeEarly& early,
                                          const CATRM_PMIParserContext& context)
{
    // Keeps the order of the links but can end up shorter than the link list, so an index here
    // does not match an index there.
    std::vector<std::int32_t> tags;
    tags.reserve(early.links.size());
    for (const auto& link : early.links) {
        const CATSchema_SpecObject* object = CATModelG_Helper::GetSpecObjectFromLink(link.get());
        if (object == nullptr) {
            continue;
        }
        // The twin's tag is taken, not the object's own, because entities made from drawing
        // objects are registered under the drawing objects' tags.
        if (const CATSchema_SpecObject* twin = context.FindDrwFromPrt(*object)) {
            tags.push_back(twin->tag);
        }
    }
    return tags;
}

// Null entries are left out and the order is kept, which later becomes the order of the resolved
// list.
std::vector<std::int32_t> TagsOf(const std::vector<const CATSchema_SpecObject*>& objects)
{
    std::vector<std::int32_t> tags;
    tags.reserve(objects.size());
    for (const CATSchema_SpecObject* object : objects) {
        if (object != nullptr) {
            tags.push_back(object->tag);
        }
    }
    return tags;
}

} // namespace

void CATRM_PMIPasteDrawingEntity(const CATSchema_SpecObject& source, CATPMISchema_DrawingEntity& entity,
                                 CATRM_PMIParserContext& context)
{
    const CATSchema_SpecObject* twin = context.FindPrtFromDrw(source);
    // Without a twin the step ends before source's own attributes are read, so position, angle and
    // state flag also stay as they are. Nothing is reported back, and the calling driver goes on
    // with its own steps.
    if (twin == nullptr) {
        return;
    }
    // A twin without a name sets an empty name; the old one is not kept.
    entity.Name = twin->name.value_or(std::string());
    const std::vector<double> bloc = GetEarlyRealList(*twin, "AnnotBloc");
    // Exactly two values are accepted: 2.5 and 0.5 give an offset of 3.0, while a list of one or
    // three values is ignored.
    if (bloc.size() == 2) {
        entity.PlaneOffset = bloc[0] + bloc[1];
    }
    GetRealAttribute(source, "AnnPositionX", entity.PositionX);
    GetRealAttribute(source, "AnnPositionY", entity.PositionY);
    GetRealAttribute(source, "AnnAngle", entity.Angle);
    int state = 1;
    // The flag changes only after a successful read of 1 or 4; any other state leaves it alone.
    // The initial 1 is no default for a missing attribute, as the branch is then not entered.
    if (GetConfiguredInt(source, CATRM_PMIScrambledNames::Current().drawingState, state)) {
        if (state == 1) {
            entity.StateFlag = true;
        } else if (state == 4) {
            entity.StateFlag = false;
        }
    }
}

namespace {

// Runs the drawing-entity step, then reads the anchor from one of three encodings and queues the
// leaders. The drivers of texts, roughnesses, tolerances, datum features and datum targets all
// pass through here before their own steps.
void PasteAnnotation(const CATSchema_SpecObject& source, CATPMISchema_AnnotationEntity& entity,
                     CATRM_PMIParserContext& context)
{
    CATRM_PMIPasteDrawingEntity(source, entity, context);
    int anchor = 0;
    if (GetIntAttribute(source, "AnchorPos", anchor) || GetIntAttribute(source, "AnchorPosition", anchor)) {
        // Values from 21 up are lowered by 20: 20 stays 20, 21 becomes 1 and 25 becomes 5.
        // "AnchorPosition" is tried only when "AnchorPos" could not be read.
        entity.AnchorPosition = anchor < 21 ? anchor : anchor - 20;
    } else {
        int vertical = 1;
        int horizontal = 1;
        // Both halves are needed; one alone leaves the position as it is. Vertical 2 with
        // horizontal 1 gives 3 * 1 + 2 + 1 = 6, and the pairs from 0, 0 to 2, 2 cover 1 to 9.
        if (GetIntAttribute(source, "VertAnchor", vertical) && GetIntAttribute(source, "HorzAnchor", horizontal)) {
            // Computed wide: a garbled file's anchors must not overflow; a
            // position outside int's range is no position and is ignored.
            const long long position = 3LL * horizontal + vertical + 1;
            if (position >= std::numeric_limits<int>::min() && position <= std::numeric_limits<int>::max()) {
                entity.AnchorPosition = static_cast<int>(position);
            }
        }
    }
    const auto leaders = CATRM_PMIParserHelper::GetLinkedObjVec(source, "LeaderList");
    if (!leaders.empty()) {
        // Only tags are noted here. The resolver looks up the leader entities when Parse runs the
        // context's resolvers, after every driver has finished.
        auto resolver = std::make_unique<CATRM_PMIAnnotationEntityResolver>(entity);
        resolver->tags = TagsOf(leaders);
        context.AddResolver(std::move(resolver));
    }
}

void PasteDatumFeature(const CATSchema_SpecObject& source, CATPMISchema_DatumFeature& entity,
                       CATRM_PMIParserContext& context)
{
    PasteAnnotation(source, entity, context);
    GetIntAttribute(source, "Version", entity.Version);
}

// Finds the texts by a round trip: from the drawing object to its part-side twin, along the links
// of that twin's "TextVisuBloc" to other part objects, and from those back to the tags of their
// drawing twins.
void PasteDatumTarget(const CATSchema_SpecObject& source, CATPMISchema_DatumTarget& entity,
                      CATRM_PMIParserContext& context)
{
    PasteAnnotation(source, entity, context);
    const CATSchema_SpecObject* twin = context.FindPrtFromDrw(source);
    if (twin == nullptr) {
        return;
    }
    const CATSchema_SpecAttributeEarly* early = GetEarlyAttribute(*twin, "TextVisuBloc");
    if (early == nullptr || early->links.empty()) {
        return;
    }
    auto resolver = std::make_unique<CATRM_PMIDatumTargetResolver>(entity);
    resolver->tags = DrawingTwinTags(*early, context);
    context.AddResolver(std::move(resolver));
}

// The subtexts of a drawing datum: only a "SubtextList" of exactly `count`
// objects is read; each subtext's "TextString" literal must hold a text, and
// the first one that does not ends the subtexts. Then the style's character
// height.
void PasteSubtexts(const CATSchema_SpecObject& source, std::size_t count, std::vector<std::string>& subtexts,
                   double& charHeight)
{
    const auto list = CATRM_PMIParserHelper::GetLinkedObjVec(source, "SubtextList");
    // Checked before anything is read, so a list of another length also skips the character
    // height.
    if (list.size() != count) {
        return;
    }
    subtexts.reserve(subtexts.size() + count);
    for (const CATSchema_SpecObject* subtext : list) {
        // This and the returns below leave the whole function, not just the loop. If the second of
        // two subtexts is unreadable, the first text stays in subtexts and the character height is
        // not read.
        if (subtext == nullptr) {
            return;
        }
        const auto* literal =
            dynamic_cast<const CATSchema_SpecLiteral*>(CATRM_PMIParserHelper::GetLinkedSpecObj(*subtext, "TextString"));
        if (literal == nullptr) {
            return;
        }
        CATSchema_SharedString text;
        // The pointer is tested as well as the result, because the text is dereferenced below.
        if (!TakeValue(*literal, "TextString", literal->value, text) || !text) {
            return;
        }
        subtexts.push_back(*text);
    }
    if (const CATSchema_SpecObject* style = CATRM_PMIParserHelper::GetLinkedSpecObj(source, "TextStyle")) {
        GetRealAttribute(*style, "CharHeight", charHeight);
    }
}

// A cast to a reference throws std::bad_cast on the wrong type instead of giving null; Guarded in
// the parser turns that into CATRM_InvalidSource naming the object. Parse pairs each entity with
// the driver that created it, which is what makes the cast hold.
template <class Entity>
Entity& As(CATPMISchema_Entity& target)
{
    return dynamic_cast<Entity&>(target);
}

} // namespace

// Name, links and camera are read from source itself without looking up a twin for it; only the
// linked annotations are translated to drawing-side tags.
template <>
void CATRM_PMIEntityDriver<CATPMISchema_Capture>::Paste(const CATSchema_SpecObject& source,
                                                        CATPMISchema_Entity& target,
                                                        CATRM_PMIParserContext& context) const
{
    auto& entity = As<CATPMISchema_Capture>(target);
    entity.Name = source.name.value_or(std::string());
    const CATSchema_SpecAttributeEarly* bloc = GetEarlyAttribute(source, "CaptureBloc");
    if (bloc != nullptr && !bloc->links.empty()) {
        auto resolver = std::make_unique<CATRM_PMICaptureLinkResolver>(entity);
        resolver->tags = DrawingTwinTags(*bloc, context);
        context.AddResolver(std::move(resolver));
    }
    const std::vector<double> camera = GetEarlyRealList(source, "CacheCam");
    // Index 11 is the highest one read, hence the twelve values: 0 to 2 are the point, 6 to 8 the
    // direction, 9 to 11 the second point, and 3 to 5 are not used. A shorter list leaves all
    // three fields as they are.
    if (camera.size() >= 12) {
        entity.CameraPoint = {camera[0], camera[1], camera[2]};
        entity.CameraSecondPoint = {camera[9], camera[10], camera[11]};
        // Only the direction is scaled, so (0, 0, 2) is stored as (0, 0, 1); the two points keep
        // their coordinates.
        entity.CameraDirection = Normalised({camera[6], camera[7], camera[8]});
    }
}

template <>
void CATRM_PMIEntityDriver<CATPMISchema_Leader>::Paste(const CATSchema_SpecObject& source,
                                                       CATPMISchema_Entity& target, CATRM_PMIParserContext&) const
{
    auto& entity = As<CATPMISchema_Leader>(target);
    std::vector<double> xs;
    std::vector<double> ys;
    GetRealListAttribute(source, "XList", xs);
    GetRealListAttribute(source, "YList", ys);
    // Only the first value of each list counts, and x and y are handled separately. Unlike in the
    // other drivers, an empty list sets the coordinate to 0.0 instead of leaving it.
    entity.PointX = xs.empty() ? 0.0 : xs.front();
    entity.PointY = ys.empty() ? 0.0 : ys.front();
    // These locals are assigned to the entity whether or not the reads succeed, so their initial
    // values act as defaults and replace what the fields held.
    int anchorPoint = 1;
    int symbol = 0;
    int symbolTail = 0;
    GetIntAttribute(source, "AnchorPoint", anchorPoint);
    GetIntAttribute(source, "SymbolType", symbol);
    GetIntAttribute(source, "SymbolTypeTail", symbolTail);
    entity.AnchorPoint = anchorPoint;
    entity.SymbolType = symbol;
    entity.SymbolTypeTail = symbolTail;
}

// Draws on three independent sources: the part-side twin for name and ratio, the linked axis for
// the placement, and the linked dress-up for the annotations. If one is missing, the others are
// still read.
template <>
void CATRM_PMIEntityDriver<CATPMISchema_View>::Paste(const CATSchema_SpecObject& source, CATPMISchema_Entity& target,
                                                     CATRM_PMIParserContext& context) const
{
    auto& entity = As<CATPMISchema_View>(target);
    if (const CATSchema_SpecObject* twin = context.FindPrtFromDrw(source)) {
        entity.Name = twin->name.value_or(std::string());
        const std::vector<double> ratio = GetEarlyRealList(*twin, "DisplayRatioBloc");
        if (!ratio.empty()) {
            entity.DisplayRatio = ratio.front();
        }
    }
    if (const CATSchema_SpecObject* axis = CATRM_PMIParserHelper::GetLinkedSpecObj(source, "AbsoluteAxis")) {
        std::vector<double> c;
        // Nine values are needed: 0 to 2 and 3 to 5 are the two in-plane directions, 6 to 8 the
        // origin. Extra values are ignored.
        if (GetRealListAttribute(*axis, "DataBloc", c) && c.size() >= 9) {
            entity.Origin = {c[6], c[7], c[8]};
            const CATPMISchema_Point3 a = Normalised({c[0], c[1], c[2]});
            const CATPMISchema_Point3 b = Normalised({c[3], c[4], c[5]});
            entity.XDirection = a;
            // The cross product of a and b, in that order; swapping them would flip the normal.
            // (1, 0, 0) and (0, 1, 0) give (0, 0, 1). It is normalised again because a and b need
            // not be perpendicular, and parallel directions leave a zero normal.
            entity.Normal = Normalised({a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                        a[0] * b[1] - a[1] * b[0]});
        }
    }
    if (const CATSchema_SpecObject* dressUp = CATRM_PMIParserHelper::GetLinkedSpecObj(source, "DrwDressUp")) {
        const auto dimensions = CATRM_PMIParserHelper::GetLinkedObjVec(*dressUp, "DimensionList");
        const auto texts = CATRM_PMIParserHelper::GetLinkedObjVec(*dressUp, "DrwTextList");
        if (!dimensions.empty() || !texts.empty()) {
            auto resolver = std::make_unique<CATRM_PMIViewLinkResolver>(entity);
            // Dimensions come before texts, and Resolve keeps that order: dimensions 7 and 9 with
            // text 4 give the tags 7, 9, 4.
            resolver->tags = TagsOf(dimensions);
            const std::vector<std::int32_t> textTags = TagsOf(texts);
            resolver->tags.insert(resolver->tags.end(), textTags.begin(), textTags.end());
            context.AddResolver(std::move(resolver));
        }
    }
}

template <>
void CATRM_PMIEntityDriver<CATPMISchema_Text>::Paste(const CATSchema_SpecObject& source, CATPMISchema_Entity& target,
                                                     CATRM_PMIParserContext& context) const
{
    auto& entity = As<CATPMISchema_Text>(target);
    PasteAnnotation(source, entity, context);
    CATSchema_SharedString text;
    if (GetCheckedTextAttribute(source, "RTFString", text)) {
        entity.Text = Parsed(text);
    }
    const CATRM_PMIScrambledNames& names = CATRM_PMIScrambledNames::Current();
    int state = 0;
    if (GetConfiguredInt(source, names.textState, state)) {
        // Only the top eight bits decide. 201326592 is 12 * 16777216, so it and the next 16777215
        // values all give 12. This runs after PasteAnnotation, which may have set the flag
        // already, so a 12 or 108 here has the last word.
        const int high = state >> 24;
        if (high == 12) {
            entity.StateFlag = true;
        } else if (high == 108) {
            entity.StateFlag = false;
        }
    }
    // The two flags are read from the part-side twin, while the text, state and delta come from
    // the drawing object.
    if (const CATSchema_SpecObject* twin = context.FindPrtFromDrw(source)) {
        GetConfiguredBool(*twin, names.textFlag1, entity.Flag1);
        GetConfiguredBool(*twin, names.textFlag2, entity.Flag2);
    }
    // A list of fewer than two values leaves the delta as it is.
    std::vector<double> delta;
    if (GetRealListAttribute(source, "AnchorLeaderDelta", delta) && delta.size() >= 2) {
        entity.LeaderDelta = {delta[0], delta[1]};
    }
}

template <>
void CATRM_PMIEntityDriver<CATPMISchema_Roughness>::Paste(const CATSchema_SpecObject& source,
                                                          CATPMISchema_Entity& target,
                                                          CATRM_PMIParserContext& context) const
{
    auto& entity = As<CATPMISchema_Roughness>(target);
    PasteAnnotation(source, entity, context);
    std::vector<CATSchema_SharedString> texts;
    if (GetTextListAttribute(source, "Texts", texts)) {
        entity.Texts.reserve(entity.Texts.size() + texts.size());
        for (const auto& text : texts) {
            // A null text still adds an empty entry, so that each later text keeps its index in
            // the list.
            entity.Texts.push_back(text ? Parsed(text) : CATPMISchema_RTFString());
        }
    }
}

template <>
void CATRM_PMIEntityDriver<CATPMISchema_Tolerance>::Paste(const CATSchema_SpecObject& source,
                                                          CATPMISchema_Entity& target,
                                                          CATRM_PMIParserContext& context) const
{
    auto& entity = As<CATPMISchema_Tolerance>(target);
    PasteAnnotation(source, entity, context);
    std::vector<int> types;
    if (GetIntListAttribute(source, "ToleranceType", types)) {
        // Types and strings are appended, each list only if its own attribute could be read; their
        // lengths are not compared.
        entity.ToleranceTypes.insert(entity.ToleranceTypes.end(), types.begin(), types.end());
    }
    std::vector<CATSchema_SharedString> strings;
    if (GetTextListAttribute(source, "StringList", strings)) {
        entity.Strings.reserve(entity.Strings.size() + strings.size());
        for (const auto& text : strings) {
            // As for roughness texts, a null string becomes an empty entry to keep the indexes in
            // step.
            entity.Strings.push_back(text ? Parsed(text) : CATPMISchema_RTFString());
        }
    }
    CATSchema_SharedString text;
    if (GetCheckedTextAttribute(source, "UpperText", text)) {
        entity.UpperText = Parsed(text);
    }
    if (GetCheckedTextAttribute(source, "LowerText", text)) {
        entity.LowerText = Parsed(text);
    }
    // The caption lies two links away, from source to the rows and on to the indication. A break
    // at either link leaves it unchanged.
    if (const CATSchema_SpecObject* rows = CATRM_PMIParserHelper::GetLinkedSpecObj(source, "IndicatorRows")) {
        if (const CATSchema_SpecObject* indication = CATRM_PMIParserHelper::GetLinkedSpecObj(*rows, "Indication")) {
            if (GetCheckedTextAttribute(*indication, "Caption", text)) {
                entity.IndicatorCaption = Parsed(text);
            }
        }
    }
    std::vector<double> deltas;
    std::vector<int> positions;
    if (GetRealListAttribute(source, "LeaderDelta", deltas) &&
        GetIntListAttribute(source, "LeaderDeltaPos", positions)) {
        // Deltas and positions are paired by index up to the shorter length: deltas 1.5, 2.0, 3.0
        // with positions 0, 4 give 0 to 1.5 and 4 to 2.0, and the third delta is dropped. If
        // either list cannot be read, nothing is added.
        const std::size_t count = std::min(deltas.size(), positions.size());
        for (std::size_t i = 0; i < count; ++i) {
            entity.LeaderDeltas.emplace(positions[i], deltas[i]);
        }
    }
}

template <>
void CATRM_PMIEntityDriver<CATPMISchema_DatumFeatureDrw>::Paste(const CATSchema_SpecObject& source,
                                                                CATPMISchema_Entity& target,
                                                                CATRM_PMIParserContext& context) const
{
    auto& entity = As<CATPMISchema_DatumFeatureDrw>(target);
    PasteDatumFeature(source, entity, context);
    // Exactly one subtext is expected here; a list of two leaves both the subtexts and the
    // character height untouched.
    PasteSubtexts(source, 1, entity.Subtexts, entity.CharHeight);
}

template <>
void CATRM_PMIEntityDriver<CATPMISchema_DatumFeatureDft>::Paste(const CATSchema_SpecObject& source,
                                                                CATPMISchema_Entity& target,
                                                                CATRM_PMIParserContext& context) const
{
    auto& entity = As<CATPMISchema_DatumFeatureDft>(target);
    PasteDatumFeature(source, entity, context);
    CATSchema_SharedString text;
    // This kind carries its text as one RTF string on the object itself, not as linked subtexts.
    if (GetCheckedTextAttribute(source, "RTFString", text)) {
        entity.Text = Parsed(text);
    }
}

template <>
void CATRM_PMIEntityDriver<CATPMISchema_DatumTargetDrw>::Paste(const CATSchema_SpecObject& source,
                                                               CATPMISchema_Entity& target,
                                                               CATRM_PMIParserContext& context) const
{
    auto& entity = As<CATPMISchema_DatumTargetDrw>(target);
    PasteDatumTarget(source, entity, context);
    // A datum target needs two subtexts where a datum feature needs one.
    PasteSubtexts(source, 2, entity.Subtexts, entity.CharHeight);
}

template <>
void CATRM_PMIEntityDriver<CATPMISchema_DatumTargetDft>::Paste(const CATSchema_SpecObject& source,
                                                               CATPMISchema_Entity& target,
                                                               CATRM_PMIParserContext& context) const
{
    auto& entity = As<CATPMISchema_DatumTargetDft>(target);
    PasteDatumTarget(source, entity, context);
    CATSchema_SharedString text;
    // The object's own text, separate from the linked texts that PasteDatumTarget has queued for
    // its resolver.
    if (GetCheckedTextAttribute(source, "RTFString", text)) {
        entity.Text = Parsed(text);
    }
}

} // namespace ferrox::internal
