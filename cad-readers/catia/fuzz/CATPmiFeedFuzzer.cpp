/*
 * Draws a whole PMI storage from the fuzz bytes, feeds it through CATPMIG_PMITableProvider into a
 * table and aborts if a checked coordinate is not finite. Source turns bytes into values, the Fill
 * functions and Entity turn those into schema objects, and StandardTree makes the drafting
 * standard. Every draw moves one shared position, so the order of the draws is the input format,
 * and reordering them changes what saved inputs mean. Entities are made first, then views and
 * captures refer to them by index, so one entity can appear in several.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CATFuzzGuard.h"
#include "kit/ModelData/ModelData_PMITable.h"
#include "pmig/CATPMIG_PMITableProvider.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;

// Draws the values of a PMI storage from the bytes; past their end every
// value is zero.
class Source
{
public:
    Source(const std::uint8_t* data, std::size_t size) : myData(data), mySize(size) {}

    std::uint8_t Byte() { return myPos < mySize ? myData[myPos++] : 0; }
    bool Bool() { return (Byte() & 1) != 0; }
    // Kinds below 200 give -5 to 34: 47 becomes 47 % 40 - 5 = 2. The rest take four more bytes,
    // highest first, and can give any 32-bit value. A zero byte, and so an exhausted input, gives
    // -5.
    std::int32_t Int()
    {
        // Small codes mostly, any value now and then.
        const std::uint8_t kind = Byte();
        if (kind < 200) {
            return static_cast<std::int32_t>(kind % 40) - 5;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = (value << 8) | Byte();
        }
        // Copying the bits gives the full signed range without depending on how an out-of-range
        // cast behaves.
        std::int32_t result;
        std::memcpy(&result, &value, sizeof result);
        return result;
    }
    // Kinds below 128 give quarters from -16 to 15.75, so a zero byte or an exhausted input is
    // -16. Kinds 128 to 139 pick from the table: 136 is index 8, NaN. The others take eight bytes
    // as a raw double, which may again be NaN or infinite.
    double Real()
    {
        static const double special[] = {0.0,
                                         1.0,
                                         -1.0,
                                         0.5,
                                         2.5,
                                         1e-12,
                                         1e300,
                                         -1e300,
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::denorm_min()};
        const std::uint8_t kind = Byte();
        if (kind < 128) {
            return (static_cast<double>(kind) - 64.0) / 4.0;
        }
        if (kind < 128 + sizeof special / sizeof special[0]) {
            return special[kind - 128];
        }
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits = (bits << 8) | Byte();
        }
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Braces fix the order of the three draws as X, Y, Z; plain function arguments would leave it
    // to the compiler.
    CATPMISchema_Point3 Point() { return {Real(), Real(), Real()}; }
    // Kinds below 24 pick one of the twelve fixed texts, each reachable twice: 13 gives "A". The
    // rest read a length of 0 to 23 and then that many raw bytes, so zero bytes and broken UTF-8
    // can occur.
    std::string Text()
    {
        // One literal is split in two because a hex escape takes in every hex digit after it, and
        // would swallow the 6.
        static const char* const texts[] = {"",     "A",          "0.05",    "A1",      "<DIAMETER>12", "NOTE 1",
                                            ("\xc3\x98" "6"), "1,5",        "2.500000 3", "Automatic", "FilledArrow", "Yes"};
        const std::uint8_t kind = Byte();
        if (kind < 2 * sizeof texts / sizeof texts[0]) {
            return texts[kind % (sizeof texts / sizeof texts[0])];
        }
        std::string text;
        const std::size_t length = Byte() % 24;
        for (std::size_t i = 0; i < length; ++i) {
            text.push_back(static_cast<char>(Byte()));
        }
        return text;
    }
    CATPMISchema_RTFString Rich()
    {
        static const char* const symbols[] = {"DIAMETER", "POSITION", "NOSUCH", "ARROW"};
        // No runs at all is a valid draw, so consumers also meet an empty rich text.
        std::vector<CATPMISchema_RTFStringContainer> runs(Byte() % 5);
        for (auto& run : runs) {
            run.Text = Text();
            // A run with a symbol name keeps its drawn text as well, so both can be set at once.
            if (Byte() % 4 == 0) {
                run.SymbolName = symbols[Byte() % 4];
            }
            run.FontSize = Real();
            run.Alignment = static_cast<CATPMISchema_RTFTextAlignment>(Byte() % 6);
            run.IsParagraphEnd = Bool();
            run.HasBorder = Bool();
        }
        return CATPMISchema_RTFString(std::move(runs));
    }

private:
    const std::uint8_t* myData;
    std::size_t mySize;
    std::size_t myPos = 0;
};

void FillDrawing(Source& s, CATPMISchema_DrawingEntity& entity)
{
    entity.Name = s.Text();
    entity.Tag = s.Int();
    entity.PositionX = s.Real();
    entity.PositionY = s.Real();
    entity.PlaneOffset = s.Real();
    // False only when the byte is a multiple of 8, so most entities have the flag set; an
    // exhausted input clears it.
    entity.StateFlag = s.Byte() % 8 != 0;
}

// Fills the drawing part first, then the anchor and up to three leaders. About one leader in five
// is null, so code that walks the list has to check each entry.
void FillAnnotation(Source& s, CATPMISchema_AnnotationEntity& entity)
{
    FillDrawing(s, entity);
    entity.AnchorPosition = s.Int();
    const std::size_t leaders = s.Byte() % 4;
    for (std::size_t i = 0; i < leaders; ++i) {
        if (s.Byte() % 5 == 0) {
            entity.Leaders.push_back(nullptr);
            continue;
        }
        boost::intrusive_ptr<CATPMISchema_Leader> leader(new CATPMISchema_Leader());
        leader->PointX = s.Real();
        leader->PointY = s.Real();
        leader->AnchorPoint = s.Int();
        leader->SymbolType = s.Int();
        leader->SymbolTypeTail = s.Int();
        entity.Leaders.push_back(leader);
    }
}

// Remainders 0 to 6 make annotations, 7 a dimension and 8 a null handle, which still enters the
// entity list and so reaches views and captures. Byte 17 gives 17 % 9 = 8, null. An exhausted
// input makes a text.
CATPMISchema_EntityHandle Entity(Source& s)
{
    switch (s.Byte() % 9) {
    case 0: {
        boost::intrusive_ptr<CATPMISchema_Text> text(new CATPMISchema_Text());
        FillAnnotation(s, *text);
        text->Text = s.Rich();
        text->LeaderDelta = {s.Real(), s.Real()};
        text->Flag1 = s.Bool();
        return text;
    }
    case 1: {
        boost::intrusive_ptr<CATPMISchema_DatumFeatureDrw> datum(new CATPMISchema_DatumFeatureDrw());
        FillAnnotation(s, *datum);
        datum->Version = s.Int();
        for (std::size_t i = s.Byte() % 3; i > 0; --i) {
            datum->Subtexts.push_back(s.Text());
        }
        datum->CharHeight = s.Real();
        return datum;
    }
    case 2: {
        boost::intrusive_ptr<CATPMISchema_DatumFeatureDft> datum(new CATPMISchema_DatumFeatureDft());
        FillAnnotation(s, *datum);
        datum->Text = s.Rich();
        return datum;
    }
    case 3: {
        boost::intrusive_ptr<CATPMISchema_DatumTargetDrw> target(new CATPMISchema_DatumTargetDrw());
        FillAnnotation(s, *target);
        for (std::size_t i = s.Byte() % 3; i > 0; --i) {
            target->Subtexts.push_back(s.Text());
        }
        target->CharHeight = s.Real();
        return target;
    }
    case 4: {
        boost::intrusive_ptr<CATPMISchema_DatumTargetDft> target(new CATPMISchema_DatumTargetDft());
        FillAnnotation(s, *target);
        target->Text = s.Rich();
        return target;
    }
    case 5: {
        boost::intrusive_ptr<CATPMISchema_Tolerance> tolerance(new CATPMISchema_Tolerance());
        FillAnnotation(s, *tolerance);
        for (std::size_t i = s.Byte() % 4; i > 0; --i) {
            tolerance->ToleranceTypes.push_back(s.Int());
        }
        for (std::size_t i = s.Byte() % 6; i > 0; --i) {
            tolerance->Strings.push_back(s.Rich());
        }
        tolerance->UpperText = s.Rich();
        tolerance->LowerText = s.Rich();
        tolerance->IndicatorCaption = s.Rich();
        for (std::size_t i = s.Byte() % 3; i > 0; --i) {
            // The anchor is drawn in its own statement because an assignment evaluates its right
            // side first, so a combined line would draw the delta before the anchor. A repeated
            // anchor overwrites the earlier delta.
            const std::int32_t anchor = s.Int();
            tolerance->LeaderDeltas[anchor] = s.Real();
        }
        return tolerance;
    }
    case 6: {
        boost::intrusive_ptr<CATPMISchema_Roughness> roughness(new CATPMISchema_Roughness());
        FillAnnotation(s, *roughness);
        return roughness;
    }
    case 7: {
        boost::intrusive_ptr<CATPMISchema_Dimension> dimension(new CATPMISchema_Dimension());
        // Dimensions take only the drawing part; the anchor and leaders of FillAnnotation are not
        // drawn for them.
        FillDrawing(s, *dimension);
        // Every field the dimension drawing reads.
        CATPMISchema_Dimension& d = *dimension;
        d.InstKind = s.Int();
        d.InstFlag1 = s.Bool();
        for (double& v : d.MathBlockA) {
            v = s.Real();
        }
        for (double& v : d.MathBlockB) {
            v = s.Real();
        }
        d.MathValue12 = s.Real();
        // The order of this list is the order of the draws, so a new field belongs at the end of
        // the function if saved inputs are to keep the meaning of this entity's earlier fields.
        for (double* v : {&d.ExtensionValue3, &d.ExtensionValue4, &d.ExtensionValue5, &d.ExtensionValue6,
                          &d.LineValue3, &d.LineValue5, &d.LineValue6, &d.MainValue0, &d.MainValue1, &d.TolValue0,
                          &d.TolValue1, &d.ValueInst1, &d.ValueInst2}) {
            *v = s.Real();
        }
        for (std::int32_t* v : {&d.LineInt0, &d.LineInt1, &d.LineInt2, &d.LineInt3, &d.MainFormat, &d.TolInt2,
                                &d.ValueStyle3, &d.StyleInt2, &d.StyleInt3}) {
            *v = s.Int();
        }
        for (std::shared_ptr<std::string>* text : {&d.MainText1, &d.MainText2, &d.MainText5, &d.MainText6}) {
            // A false draw leaves the pointer as constructed, so texts may be missing one by one.
            if (s.Bool()) {
                *text = std::make_shared<std::string>(s.Text());
            }
        }
        return dimension;
    }
    default:
        return nullptr;
    }
}

// Adds up to 15 values under known paths. Paths may repeat, and add() then keeps both nodes.
boost::property_tree::ptree StandardTree(Source& s)
{
    static const char* const paths[] = {
        "DressUp.Symbols.FilledArrow.Length",  "DressUp.Symbols.FilledArrow.Angle", "DressUp.Symbols.ClosedArrow",
        "DressUp.Symbols.Circle.Diameter",     "DressUp.Symbols.Triangle.Length",   "DressUp.Symbols.WaveArrow.Diameter",
        "DressUp.Symbols.WhiteFilledSquare.Length", "DressUp.Symbols.DoubleArrow.Length",
        "Annotation.Text.LeaderGap",           "Annotation.Text.LeaderVertSpace",
        "Style.Text.Default.Leader.Symbol.ArrowEndType", "Style.Tolerance.Default.Leader.Symbol.ArrowEndType",
        "Style.DatumFeature.Default.Leader.Symbol.ArrowEndType"};
    boost::property_tree::ptree tree;
    for (std::size_t i = s.Byte() % 16; i > 0; --i) {
        const char* path = paths[s.Byte() % (sizeof paths / sizeof paths[0])];
        std::string value = s.Text();
        if (s.Bool()) {
            // Printing a drawn double also yields texts for NaN and infinity, and numbers of some
            // 300 digits for 1e300, which the standard's parsing has to handle.
            value = std::to_string(s.Real());
        }
        tree.add(boost::property_tree::ptree::path_type(path, '.'), value);
    }
    return tree;
}

// Every coordinate that reaches the kit model is a finite number.
class FiniteCheck : public ModelData_PMIGraphicalElement::ComponentVisitor
{
public:
    static void Point(const ModelData_Point& p)
    {
        // Aborts instead of throwing, so that no handler between here and the fuzzer can hide the
        // failure.
        if (!std::isfinite(p.X()) || !std::isfinite(p.Y()) || !std::isfinite(p.Z())) {
            std::abort();
        }
    }
    void operator()(const ModelData_PMIGraphicalElement::Polyline& line) override
    {
        for (const auto& p : line.points) {
            Point(p);
        }
    }
    void operator()(const ModelData_PMIGraphicalElement::Arc& arc) override { Point(arc.centre); }
    void operator()(const ModelData_PMIGraphicalElement::Triangle& triangle) override
    {
        for (const auto& p : triangle.corners) {
            Point(p);
        }
    }
    void operator()(const ModelData_PMIGraphicalElement::Text& text) override { Point(text.position); }
    void operator()(const ModelData_PMIGraphicalElement::Symbol& symbol) override { Point(symbol.position); }
};

} // namespace

// The bytes drive a PMI storage (views with planes, entities of every class,
// captures, a drafting standard, a length unit); the table's Feed must not
// crash, and every coordinate it gives must be finite.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Source s(data, size);
    auto part = std::make_shared<CATBase_PartModel>(nullptr);
    CATRM_PMIStorage& storage = part->pmiStorage;
    storage.standards["ISO"] = StandardTree(s);
    // The standard is stored under "ISO", so the other choice differs from its key in case.
    storage.activeStandard = s.Bool() ? "ISO" : "iso";
    std::vector<CATPMISchema_EntityHandle> entities;
    for (std::size_t i = s.Byte() % 12; i > 0; --i) {
        entities.push_back(Entity(s));
    }
    // There is always at least one view, even on exhausted input, and at most three.
    for (std::size_t v = s.Byte() % 3 + 1; v > 0; --v) {
        boost::intrusive_ptr<CATPMISchema_View> view(new CATPMISchema_View());
        view->DisplayRatio = s.Real();
        view->Origin = s.Point();
        if (s.Bool()) {
            view->Normal = s.Point();
            view->XDirection = s.Point();
        } else {
            // Here the normal stays as the view's constructor left it.
            view->XDirection = {1.0, 0.0, 0.0};
        }
        // The test on entities guards the remainder below from a division by zero. The same entity
        // may be listed twice in one view.
        for (std::size_t i = s.Byte() % 8; i > 0 && !entities.empty(); --i) {
            view->Annotations.push_back(entities[s.Byte() % entities.size()]);
        }
        storage.views.push_back(view);
    }
    for (std::size_t c = s.Byte() % 3; c > 0; --c) {
        boost::intrusive_ptr<CATPMISchema_Capture> capture(new CATPMISchema_Capture());
        capture->Name = s.Text();
        capture->CameraPoint = s.Point();
        // Half of the captures get two identical camera points, so the vector between them has no
        // length.
        capture->CameraSecondPoint = s.Bool() ? capture->CameraPoint : s.Point();
        capture->CameraDirection = s.Point();
        for (std::size_t i = s.Byte() % 4; i > 0 && !entities.empty(); --i) {
            capture->Annotations.push_back(entities[s.Byte() % entities.size()]);
        }
        storage.captures.push_back(capture);
    }
    // The length unit last, so that inputs ending before it stay in
    // millimetres: metres, inches and micrometres (which pushes large
    // coordinates past the finite numbers).
    static const double scales[] = {1.0, 0.001, 1.0 / 25.4, 1000.0};
    const double scale = scales[s.Byte() % 4];
    // Only the feed and the check run under the guard; an exception while the storage is being
    // built fails the run.
    CATFuzzRun([&] {
        ModelData_PMITable table = ModelData_PMITable::Create();
        CATPMIG_PMITableProvider(part, "fuzz", scale).Feed(table);
        FiniteCheck check;
        for (const ModelData_PMIData& pmi : table.Data()) {
            pmi.GraphicalElement().Accept(check);
        }
    });
    return 0;
}
