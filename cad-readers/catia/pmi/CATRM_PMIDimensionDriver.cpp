// The dimension driver: after the drawing-entity step, selected entries of
// the typed lists of the dimension's linked objects, by position. E is the
// dimension's "DimensionEarly" object, A and B the objects of the first two
// entries of the second link list of E's "DimInst". Every list is checked for
// its length before its entries are read; a short list leaves its fields.
#include <string>
#include <vector>

#include <boost/any.hpp>

#include "pmi/CATRM_PMIDriver.h"
#include "pmi/CATRM_PMIDriverSteps.h"
#include "pmi/CATRM_PMIParserHelper.h"
#include "pmi/CATRM_PMIValueReaders.h"
#include "schema/CATModelG_Helper.h"

namespace ferrox::internal {

namespace {

// The format's digit count for a format code; 3 outside the known codes.
int FormatDigits(int format)
{
    // Indexed by code minus one: code 4 gives 2 and code 6 gives 3, while 0 and 23 both fall back
    // to 3. The bound 22 in the test below is the length of this table, so the two must change
    // together.
    static constexpr int Digits[] = {1, 1, 1, 2, 1, 3, 3, 3, 1, 1, 1, 1, 3, 2, 1, 1, 1, 1, 1, 1, 2, 1};
    return format >= 1 && format <= 22 ? Digits[format - 1] : 3;
}

// Null stands both for an index past the end of the list and for a link that yields no object, so
// callers need just one test.
const CATSchema_SpecObject* Linked(const CATSchema_SpecLinkList& links, std::size_t index)
{
    return index < links.size() ? CATModelG_Helper::GetSpecObjectFromLink(links[index].get()) : nullptr;
}

// The four attributes are independent: a missing one leaves its own fields at their defaults and
// the others are still read. Each length test covers the highest index read below it, not the
// number of fields set.
void PasteA(const CATSchema_SpecObject& a, CATPMISchema_Dimension& d)
{
    if (const auto* math = GetEarlyAttribute(a, "DimMath")) {
        const auto& r = math->values.doubles;
        if (r.size() >= 13) {
            // Block A comes from entries 6 to 9 and block B from 0 to 3, so the order of the names
            // is not the order in the list. Thirteen entries are required because entry 12 is read
            // too.
            d.MathBlockA = {r[6], r[7], r[8], r[9]};
            d.MathBlockB = {r[0], r[1], r[2], r[3]};
            d.MathValue12 = r[12];
        }
    }
    if (const auto* line = GetEarlyAttribute(a, "DimLine")) {
        const auto& ia = line->values.integers;
        const auto& ib = line->values.moreIntegers;
        const auto& r = line->values.doubles;
        if (ia.size() >= 10) {
            d.LineKind0 = ia[0];
            d.LineKind2 = ia[2];
            d.LineKind9 = ia[9];
        }
        if (ib.size() >= 4) {
            d.LineInt0 = ib[0];
            d.LineInt1 = ib[1];
            d.LineInt2 = ib[2];
            d.LineInt3 = ib[3];
        }
        if (r.size() >= 8) {
            d.LineValue3 = r[3];
            d.LineValue5 = r[5];
            d.LineValue6 = r[6];
            d.LineValue7 = r[7];
        }
    }
    if (const auto* extension = GetEarlyAttribute(a, "ExtensionLine")) {
        const auto& r = extension->values.doubles;
        const auto& ib = extension->values.moreIntegers;
        if (r.size() >= 7) {
            d.ExtensionValue3 = r[3];
            d.ExtensionValue4 = r[4];
            d.ExtensionValue5 = r[5];
            d.ExtensionValue6 = r[6];
        }
        if (ib.size() >= 4) {
            // Only the value 1 sets a flag; 0, 2 or a negative number clears it. Flags 1 and 2
            // come from entries 2 and 3.
            d.ExtensionFlag1 = ib[2] == 1;
            d.ExtensionFlag2 = ib[3] == 1;
        }
    }
    if (const auto* funnel = GetEarlyAttribute(a, "Funnel")) {
        // Set by the presence of the attribute alone, before any length test, so it can be true
        // while the values and kinds below keep their defaults.
        d.HasFunnel = true;
        const auto& r = funnel->values.doubles;
        const auto& ia = funnel->values.integers;
        if (r.size() >= 3) {
            d.FunnelValues = {r[0], r[1], r[2]};
        }
        if (ia.size() >= 2) {
            d.FunnelKind0 = ia[0];
            d.FunnelKind1 = ia[1];
        }
    }
}

// Works like PasteA on the second linked object: four optional attributes, with the doubles,
// strings and integers of each tested separately, so one short list does not hold back the others.
void PasteB(const CATSchema_SpecObject& b, CATPMISchema_Dimension& d)
{
    if (const auto* main = GetEarlyAttribute(b, "DimValCompMain")) {
        const auto& r = main->values.doubles;
        const auto& t = main->values.strings;
        const auto& ib = main->values.moreIntegers;
        if (r.size() >= 2) {
            d.MainValue0 = r[0];
            d.MainValue1 = r[1];
        }
        if (t.size() >= 7) {
            d.MainText1 = t[1];
            d.MainText2 = t[2];
            d.MainText3 = t[3];
            d.MainText4 = t[4];
            d.MainText5 = t[5];
            d.MainText6 = t[6];
        }
        if (ib.size() >= 4) {
            d.MainInt1 = ib[1];
            d.MainFormat = ib[2];
            // The digit count of the format less the stored entry 3. Format 6 with a stored 2
            // gives 3 - 2 = 1; format 1 with a stored 3 gives 1 - 3 = -2, so the result can be
            // negative.
            d.MainFormatDelta = FormatDigits(ib[2]) - ib[3];
        }
    }
    if (const auto* tolerance = GetEarlyAttribute(b, "DimTolMain")) {
        const auto& r = tolerance->values.doubles;
        const auto& t = tolerance->values.strings;
        const auto& ib = tolerance->values.moreIntegers;
        if (r.size() >= 2) {
            d.TolValue0 = r[0];
            d.TolValue1 = r[1];
        }
        if (t.size() >= 2) {
            d.TolText0 = t[0];
            d.TolText1 = t[1];
        }
        if (ib.size() >= 3) {
            d.TolInt2 = ib[2];
        }
    }
    if (const auto* instance = GetEarlyAttribute(b, "DimValInst")) {
        const auto& r = instance->values.doubles;
        if (r.size() >= 3) {
            d.ValueInst1 = r[1];
            d.ValueInst2 = r[2];
        }
    }
    if (const auto* style = GetEarlyAttribute(b, "DimValStyle")) {
        const auto& ib = style->values.moreIntegers;
        if (ib.size() >= 7) {
            d.ValueStyle3 = ib[3];
            d.ValueStyle4 = ib[4];
            d.ValueStyle5 = ib[5];
            d.ValueStyle6 = ib[6];
        }
    }
}

// The output position and shift, from the dimension's own properties. A
// value of another type, or a position entry that is no real, is ignored
// with a warning; a position of fewer than two entries sets nothing.
void PasteOutput(const CATSchema_SpecObject& source, CATPMISchema_Dimension& d)
{
    if (const auto* position = source.FindPropertyByName("OutputDimPos")) {
        std::vector<boost::any> entries;
        if (TakeValue(source, "OutputDimPos", position->second, entries) && entries.size() >= 2) {
            // Both coordinates are read into locals first, so a second entry that is no real
            // cannot leave a half-written position.
            double x = 0.0;
            double y = 0.0;
            if (TakeValue(source, "OutputDimPos", entries[0], x) && TakeValue(source, "OutputDimPos", entries[1], y)) {
                d.OutputPosition = {x, y};
            }
        }
    }
    if (const auto* shift = source.FindPropertyByName("OutputDimShift")) {
        TakeValue(source, "OutputDimShift", shift->second, d.OutputShift);
    }
}

} // namespace

template <>
void CATRM_PMIEntityDriver<CATPMISchema_Dimension>::Paste(const CATSchema_SpecObject& source,
                                                          CATPMISchema_Entity& target,
                                                          CATRM_PMIParserContext& context) const
{
    // The cast to a reference throws std::bad_cast when the target is not a dimension, before
    // anything is written.
    auto& d = dynamic_cast<CATPMISchema_Dimension&>(target);
    CATRM_PMIPasteDrawingEntity(source, d, context);
    const CATSchema_SpecObject* early = CATRM_PMIParserHelper::GetLinkedSpecObj(source, "DimensionEarly");
    if (early == nullptr) {
        // What the drawing-entity step read is kept, but nothing further is, the output position
        // and shift included, as they are read last.
        return;
    }
    // Both fields hang on one test for four entries, so a list of three leaves StyleInt2 unset as
    // well, although its entry exists.
    if (const auto* style = GetEarlyAttribute(*early, "DimStyle"); style && style->values.moreIntegers.size() >= 4) {
        d.StyleInt3 = style->values.moreIntegers[3];
        d.StyleInt2 = style->values.moreIntegers[2];
    }
    const auto* instance = GetEarlyAttribute(*early, "DimInst");
    // Fewer than two links end the paste here, so even the instance's own integers are read only
    // when both A and B have an entry.
    if (instance == nullptr || instance->links2.size() < 2) {
        return;
    }
    if (!instance->values.integers.empty()) {
        d.InstKind = instance->values.integers[0];
    }
    // A and B are resolved separately: when one link yields no object, the other is still read.
    if (const CATSchema_SpecObject* a = Linked(instance->links2, 0)) {
        PasteA(*a, d);
    }
    if (const CATSchema_SpecObject* b = Linked(instance->links2, 1)) {
        PasteB(*b, d);
    }
    if (instance->values.moreIntegers.size() >= 2) {
        // A stored zero means true here, the reverse of the extension flags in PasteA: {0, 1}
        // gives InstFlag0 true and InstFlag1 false.
        d.InstFlag0 = instance->values.moreIntegers[0] == 0;
        d.InstFlag1 = instance->values.moreIntegers[1] == 0;
    }
    PasteOutput(source, d);
}

} // namespace ferrox::internal
