// The PMI table's Feed of a part with 400 annotations (100 linear
// dimensions with a symmetric tolerance, 100 texts with a leader, 100
// two-row feature control frames with a leader, 100 datum features with a
// leader), against OpenCASCADE building the same drawn segments and arcs as
// edges of one compound: how its documents hold graphical PMI. Ours gives
// the time per entity and the share of a Feed that the kit's text layout
// takes.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GC_MakeSegment.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Circ.hxx>

#include <chrono>
#include <cmath>
#include <memory>

#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_PMITable.h"
#include "kit/PMIG/BasePMIG_GraphicsContainer.h"
#include "kit/PMIG/BasePMIG_TextHelper.h"
#include "pmig/CATPMIG_PMITableProvider.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;

// Makes one run per line, each closing its paragraph, so {"NOTE 1", "SEE SPEC"} becomes a text of
// two lines in one font size.
CATPMISchema_RTFString Runs(std::initializer_list<const char*> lines, double size)
{
    std::vector<CATPMISchema_RTFStringContainer> runs;
    for (const char* line : lines) {
        CATPMISchema_RTFStringContainer run;
        run.Text = line;
        run.FontSize = size;
        run.IsParagraphEnd = true;
        runs.push_back(run);
    }
    return CATPMISchema_RTFString(runs);
}

boost::intrusive_ptr<CATPMISchema_Leader> Leader(double x, double y)
{
    boost::intrusive_ptr<CATPMISchema_Leader> leader(new CATPMISchema_Leader());
    leader->PointX = x;
    leader->PointY = y;
    leader->SymbolType = -1;
    leader->AnchorPoint = 3;
    return leader;
}

// Builds the annotated part directly in memory, without a file: a drawing standard, and one view
// with four annotations for each of 100 grid places. Both benchmarks feed from a part made here,
// so the reference draws the same graphics.
std::shared_ptr<CATBase_PartModel> AnnotatedPart()
{
    auto part = std::make_shared<CATBase_PartModel>(nullptr);
    CATRM_PMIStorage& storage = part->pmiStorage;
    boost::property_tree::ptree standard;
    // The dots separate levels of the tree: this put creates DressUp, Symbols and FilledArrow on
    // the way to Length. Numbers are stored as text.
    standard.put("DressUp.Symbols.FilledArrow.Length", "3.500000");
    standard.put("DressUp.Symbols.FilledArrow.Angle", "30.000000");
    standard.put("DressUp.Symbols.ClosedArrow.Length", "3.000000");
    standard.put("DressUp.Symbols.ClosedArrow.Angle", "60.000000");
    standard.put("DressUp.Symbols.FilledTriangle.Length", "2.000000");
    standard.put("Annotation.Text.LeaderGap", "1.500000");
    standard.put("Annotation.Text.LeaderVertSpace", "0.500000");
    // Names one of the symbols described above, whose length and angle are found under the same
    // name.
    standard.put("Style.Text.Default.Leader.Symbol.ArrowEndType", "FilledArrow");
    standard.put("Style.Tolerance.Default.Leader.Symbol.ArrowEndType", "ClosedArrow");
    standard.put("Dimension.DIMLTextGap", "0.500000");
    standard.put("Dimension.DIMLFrameGap", "1.000000");
    standard.put("Dimension.SYMBReverseLimit", "4.000000");
    // The tree is copied into the table, so it has to be complete by now. The active standard must
    // name a key of this table.
    storage.standards["ISO"] = standard;
    storage.activeStandard = "ISO";
    boost::intrusive_ptr<CATPMISchema_View> view(new CATPMISchema_View());
    view->DisplayRatio = 1.5;
    view->Origin = {0.0, 0.0, 10.0};
    view->XDirection = {1.0, 0.0, 0.0};
    for (int i = 0; i < 100; ++i) {
        // Ten places per row, 20 apart both ways: i = 37 gives x = 140 and y = 60.
        const double x = 20.0 * (i % 10);
        const double y = 20.0 * (i / 10);
        boost::intrusive_ptr<CATPMISchema_Text> text(new CATPMISchema_Text());
        // The tags stay distinct across the kinds: 3 * i, 3 * i + 1 and 3 * i + 2 fill 0 to 299,
        // and the dimensions take 1000 to 1099.
        text->Tag = 3 * i;
        text->Text = Runs({"NOTE 1", "SEE SPEC"}, 2.5);
        text->PositionX = x;
        text->PositionY = y;
        text->Leaders = {Leader(x + 10.0, y - 10.0)};
        boost::intrusive_ptr<CATPMISchema_Tolerance> tolerance(new CATPMISchema_Tolerance());
        tolerance->Tag = 3 * i + 1;
        tolerance->ToleranceTypes = {2, 10};
        for (const char* cell : {"0.05", "0.1", "A", "B"}) {
            tolerance->Strings.push_back(Runs({cell}, 2.5));
            // Runs marks the end of a paragraph on every run, which a cell of a frame is not to
            // have. A cell is made from one line, so its front run is the only one.
            tolerance->Strings.back().Runs.front().IsParagraphEnd = false;
        }
        tolerance->UpperText = Runs({"2X"}, 2.5);
        tolerance->PositionX = x + 5.0;
        tolerance->PositionY = y + 5.0;
        tolerance->Leaders = {Leader(x + 30.0, y - 20.0)};
        tolerance->LeaderDeltas[3] = 5.0;
        boost::intrusive_ptr<CATPMISchema_DatumFeatureDrw> datum(new CATPMISchema_DatumFeatureDrw());
        datum->Tag = 3 * i + 2;
        datum->Subtexts = {"A"};
        datum->CharHeight = 2.0;
        datum->PositionX = x + 8.0;
        datum->PositionY = y - 8.0;
        datum->Leaders = {Leader(x + 12.0, y - 16.0)};
        // A linear dimension of 100 below the row, its extension lines
        // from 20 below it, filled arrows, one decimal and a tolerance of
        // +-0.1 (a view lists its dimensions first).
        boost::intrusive_ptr<CATPMISchema_Dimension> dimension(new CATPMISchema_Dimension());
        dimension->Tag = 1000 + i;
        dimension->InstKind = 0;
        // For i = 12, with x = 40 and y = 20, this runs from (40, 16) to (140, 16) and the block
        // below from (40, -4) to (140, -4). The length of 100 has to agree with the value set
        // next.
        dimension->MathBlockB = {x, y - 4.0, x + 100.0, y - 4.0};
        dimension->MathBlockA = {x, y - 24.0, x + 100.0, y - 24.0};
        dimension->MathValue12 = 100.0;
        dimension->MainValue0 = 2.5;
        dimension->MainValue1 = 0.1;
        dimension->LineInt0 = 3;
        dimension->LineInt1 = 3;
        dimension->TolInt2 = 1;
        dimension->TolValue0 = 0.1;
        dimension->TolValue1 = -0.1;
        // The first i entries are the dimensions of earlier rounds, so this lands right behind
        // them and ahead of the other kinds. After two rounds the order is two dimensions, then
        // text, tolerance and datum of round 0, then those of round 1.
        view->Annotations.insert(view->Annotations.begin() + i, dimension);
        view->Annotations.push_back(text);
        view->Annotations.push_back(tolerance);
        view->Annotations.push_back(datum);
    }
    storage.views.push_back(view);
    return part;
}

// The drawn segments and arcs of the fed table, as OpenCASCADE would hold
// them: straight segments of polylines and triangles, and arcs.
struct Curves
{
    std::vector<std::pair<gp_Pnt, gp_Pnt>> segments;
    // Circles and spans run in parallel: spans[i] holds the start and end angle of the arc on
    // circles[i]. The segments stand on their own.
    std::vector<gp_Circ> circles;
    std::vector<std::pair<double, double>> spans;
};

Curves DrawnCurves(const ModelData_PMITable& table)
{
    // Text components match none of the branches below and add no curve, so the reference holds
    // the lines and arcs without the lettering.
    Curves curves;
    for (const ModelData_PMIData& data : table.Data()) {
        const ModelData_PMIGraphicalElement element = data.GraphicalElement();
        // An arc stores a centre, a radius and two angles; the plane's axes supply the normal and
        // the direction from which the angles count.
        const gp_Ax3 axes = element.Plane().Placement().Ax3();
        for (const auto& component : element.Components()) {
            if (const auto* line = std::get_if<ModelData_PMIGraphicalElement::Polyline>(&component)) {
                // A polyline of n points gives n - 1 segments. Writing i + 1 < size keeps an empty
                // one out, where size - 1 would wrap around.
                for (std::size_t i = 0; i + 1 < line->points.size(); ++i) {
                    curves.segments.emplace_back(line->points[i].Point(), line->points[i + 1].Point());
                }
            } else if (const auto* triangle = std::get_if<ModelData_PMIGraphicalElement::Triangle>(&component)) {
                // The remainder closes the outline: corners 0-1, 1-2 and 2-0.
                for (int i = 0; i < 3; ++i) {
                    curves.segments.emplace_back(triangle->corners[i].Point(), triangle->corners[(i + 1) % 3].Point());
                }
            } else if (const auto* arc = std::get_if<ModelData_PMIGraphicalElement::Arc>(&component)) {
                curves.circles.emplace_back(gp_Ax2(arc->centre.Point(), axes.Direction(), axes.XDirection()), arc->radius);
                curves.spans.emplace_back(arc->startAngle, arc->endAngle);
            }
        }
    }
    return curves;
}

// Seconds the kit's text layout takes for the texts of one fed table: each
// drawn text added again to a container and measured, as the converters do.
double TextLayoutSeconds(const ModelData_PMITable& table)
{
    // The texts are collected before the clock starts, so that walking the table is not counted as
    // layout.
    std::vector<std::pair<Base_UTF16String, double>> texts;
    for (const ModelData_PMIData& data : table.Data()) {
        for (const auto& component : data.GraphicalElement().Components()) {
            if (const auto* text = std::get_if<ModelData_PMIGraphicalElement::Text>(&component)) {
                texts.emplace_back(text->text, text->height);
            }
        }
    }
    // One pass over the texts is short, so it is repeated and the mean per pass returned.
    constexpr int rounds = 50;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        BasePMIG_GraphicsContainer container;
        for (const auto& [text, height] : texts) {
            container.AddText(text, ModelData_Point2d(0.0, 0.0), height);
            benchmark::DoNotOptimize(BasePMIG_TextHelper::ComputeTextBox(text, ModelData_Point2d(0.0, 0.0), height));
        }
        // Besides the box of each text, the box of the filled container is measured once per
        // round.
        benchmark::DoNotOptimize(BasePMIG_TextHelper::ComputeTextBox(container));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_CatiaPmiFeed(benchmark::State& state)
{
    Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal);
    const auto part = AnnotatedPart();
    // Made once, outside the loop, so the time is that of Feed and of creating and dropping the
    // table.
    const CATPMIG_PMITableProvider provider(part, "bench");
    std::size_t elements = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        // A second clock beside the library's own, because the text share below needs the time of
        // a Feed as a number inside this function. It stops before the table is destroyed.
        const auto start = std::chrono::steady_clock::now();
        ModelData_PMITable table = ModelData_PMITable::Create();
        provider.Feed(table);
        elements = table.Data().size();
        benchmark::DoNotOptimize(table);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["elements"] = static_cast<double>(elements);
    // The share of a Feed's time that the kit's text layout takes.
    ModelData_PMITable table = ModelData_PMITable::Create();
    // The tables of the loop are gone by now, so one more is fed, untimed, to have the drawn texts
    // at hand.
    provider.Feed(table);
    if (state.iterations() > 0 && seconds > 0.0) {
        // Layout time of one table over the mean time of one Feed: 0.002 s of layout against 100
        // iterations in 1 s, thus 0.01 s each, gives 0.2. The condition above keeps both divisions
        // from a zero divisor.
        state.counters["text_share"] = TextLayoutSeconds(table) / (seconds / static_cast<double>(state.iterations()));
    }
    // Seconds per entity.
    state.counters["per_entity"] = benchmark::Counter(400.0 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CatiaPmiFeed)->Unit(benchmark::kMillisecond);

void BM_CatiaPmiFeed_Reference(benchmark::State& state)
{
    Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal);
    ModelData_PMITable table = ModelData_PMITable::Create();
    // The table is fed once before the loop as the source of the curves. What is timed below is
    // the building of edges from them.
    CATPMIG_PMITableProvider(AnnotatedPart(), "bench").Feed(table);
    const Curves curves = DrawnCurves(table);
    for (auto _ : state) {
        BRep_Builder builder;
        TopoDS_Compound compound;
        // The compound needs its empty shape before anything can be added to it.
        builder.MakeCompound(compound);
        for (const auto& [a, b] : curves.segments) {
            // Two points that coincide define no segment, and Value() throws when the construction
            // has failed, so such pairs are passed over.
            if (a.Distance(b) > 1e-9) {
                builder.Add(compound, BRepBuilderAPI_MakeEdge(GC_MakeSegment(a, b).Value()).Edge());
            }
        }
        for (std::size_t i = 0; i < curves.circles.size(); ++i) {
            // The same index into both vectors, as DrawnCurves filled them together. The last
            // argument of the arc, true, keeps the circle's own direction from first to last.
            const auto [first, last] = curves.spans[i];
            builder.Add(compound,
                        BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(curves.circles[i], first, last, true).Value()).Edge());
        }
        benchmark::DoNotOptimize(compound);
    }
    state.counters["edges"] = static_cast<double>(curves.segments.size() + curves.circles.size());
}
BENCHMARK(BM_CatiaPmiFeed_Reference)->Unit(benchmark::kMillisecond);

} // namespace
