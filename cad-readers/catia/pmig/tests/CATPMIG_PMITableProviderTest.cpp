// A part's PMI storage fed into its PMI table: order, types, names, planes,
// saved views, drawn datums and texts, and the entities that give nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/CATBase_Warnings.h"
#include "kit/PMIG/BasePMIG_TextHelper.h"
#include "pmig/CATPMIG_AnnotationConverter.h"
#include "pmig/CATPMIG_DatumConverters.h"
#include "pmig/CATPMIG_PMITableProvider.h"

namespace ferrox::internal {
namespace {

using boost::property_tree::ptree;
using Element = ModelData_PMIGraphicalElement;

template <class T>
boost::intrusive_ptr<T> Make(std::int32_t tag, const std::string& name = {})
{
    boost::intrusive_ptr<T> entity(new T());
    entity->Tag = tag;
    entity->Name = name;
    return entity;
}

ptree IsoStandard()
{
    ptree tree;
    tree.put("DressUp.Symbols.FilledArrow.Length", "3.500000");
    tree.put("DressUp.Symbols.FilledArrow.Angle", "30.000000");
    tree.put("DressUp.Symbols.FilledTriangle.Length", "2.000000");
    tree.put("Annotation.Text.LeaderGap", "1.500000");
    tree.put("Annotation.Text.LeaderVertSpace", "0.500000");
    tree.put("Style.Text.Default.Leader.Symbol.ArrowEndType", "FilledArrow");
    return tree;
}

CATPMISchema_RTFString Lines(std::initializer_list<const char*> lines, double size)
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

boost::intrusive_ptr<CATPMISchema_Leader> Leader(double x, double y, std::int32_t symbol = -1)
{
    auto leader = Make<CATPMISchema_Leader>(900);
    leader->PointX = x;
    leader->PointY = y;
    leader->SymbolType = symbol;
    return leader;
}

struct Plate
{
    Plate()
    {
        storage.standards["ISO"] = IsoStandard();
        storage.activeStandard = "ISO";
        view1 = Make<CATPMISchema_View>(1);
        view1->DisplayRatio = 1.5;
        view1->Origin = {0.0, 0.0, 10.0};
        view1->Normal = {0.0, 0.0, 1.0};
        view1->XDirection = {1.0, 0.0, 0.0};
        view2 = Make<CATPMISchema_View>(2);
        *view2 = *view1;
        view2->Tag = 2;
        view2->DisplayRatio = 1.0;

        note = Make<CATPMISchema_Text>(10, "FxCATPMI_Text_Text______________.1");
        note->Text = Lines({"NOTE 1", "SEE SPEC"}, 2.5);
        note->PositionX = 20.0;
        note->PositionY = 40.0;
        note->PlaneOffset = 2.0;
        note->Leaders = {Leader(50.0, 30.0)};
        datum = Make<CATPMISchema_DatumFeatureDrw>(11, "FxCATPMI_Datum_Datum____________.1");
        datum->Version = 62190;
        datum->Subtexts = {"A"};
        datum->CharHeight = 2.0;
        datum->PositionX = 80.0;
        datum->PositionY = 10.0;
        datum->AnchorPosition = 5; // the box's centre
        datum->Leaders = {Leader(90.0, 0.0)};
        target = Make<CATPMISchema_DatumTargetDft>(12, "FxCATPMI_Target_TargetPart______.2");
        CATPMISchema_RTFString label = Lines({"A1", "\xc3\x98" "6"}, 1.0);
        target->Text = label;
        roughness = Make<CATPMISchema_Roughness>(13);
        // A linear dimension from (0, 0) to (100, 0), extension lines from
        // 20 below.
        dimension = Make<CATPMISchema_Dimension>(14, "FxCATPMI_Dim_LinearSize_________.1");
        dimension->InstKind = 0;
        dimension->MathBlockB = {0.0, 0.0, 100.0, 0.0};
        dimension->MathBlockA = {0.0, -20.0, 100.0, -20.0};
        dimension->MathValue12 = 100.0;
        dimension->MainValue0 = 3.5;
        dimension->MainValue1 = 0.1;
        dimension->LineInt0 = 3;
        dimension->LineInt1 = 3;
        unknownDimension = Make<CATPMISchema_Dimension>(16);
        unknownDimension->InstKind = 3;
        second = Make<CATPMISchema_Text>(15, "Second");
        second->Text = Lines({"X"}, 2.0);
        view1->Annotations = {dimension, unknownDimension, note, datum, target, roughness};
        view2->Annotations = {dimension, note, second};
        storage.views = {view1, view2};

        capture = Make<CATPMISchema_Capture>(20, "Top view");
        capture->CameraPoint = {0.0, 0.0, 100.0};
        capture->CameraSecondPoint = {0.0, 0.0, 0.0};
        capture->CameraDirection = {0.0, 1.0, 0.0};
        capture->Annotations = {note, roughness};
        storage.captures = {capture};
    }

    CATRM_PMIStorage storage;
    boost::intrusive_ptr<CATPMISchema_View> view1, view2;
    boost::intrusive_ptr<CATPMISchema_Text> note, second;
    boost::intrusive_ptr<CATPMISchema_DatumFeatureDrw> datum;
    boost::intrusive_ptr<CATPMISchema_DatumTargetDft> target;
    boost::intrusive_ptr<CATPMISchema_Roughness> roughness;
    boost::intrusive_ptr<CATPMISchema_Dimension> dimension, unknownDimension;
    boost::intrusive_ptr<CATPMISchema_Capture> capture;
};

std::shared_ptr<CATBase_PartModel> Part(const CATRM_PMIStorage& storage)
{
    auto part = std::make_shared<CATBase_PartModel>(nullptr);
    part->pmiStorage = storage;
    return part;
}

ModelData_PMITable Fed(const CATRM_PMIStorage& storage)
{
    ModelData_PMITable table = ModelData_PMITable::Create();
    CATPMIG_PMITableProvider(Part(storage), "plate").Feed(table);
    return table;
}

TEST(CATPMIG_PMITableProvider, FeedsElementsAfterTheirPlanesThenViews)
{
    const Plate plate;
    const ModelData_PMITable table = Fed(plate.storage);
    const auto entries = table.Entries();
    // Plane and data for the dimension, the note, datum feature, datum
    // target and view 2's text; the roughness and the dimension of a kind
    // that draws nothing give nothing, the dimension and the note come once;
    // then the saved view.
    ASSERT_EQ(entries.size(), 11u);
    const struct
    {
        ModelData_PMIType type;
        const char* name;
        double offset;
    } expected[] = {{ModelData_PMIT_Dimension, "Linear Size.1", 0.0},
                    {ModelData_PMIT_Text, "Text.1", 2.0},
                    {ModelData_PMIT_Datum, "Datum Feature.1", 0.0},
                    {ModelData_PMIT_Datum, "Datum Target.2", 0.0},
                    {ModelData_PMIT_Text, "Second", 0.0}};
    for (std::size_t i = 0; i < 5; ++i) {
        const auto* plane = std::get_if<ModelData_PMIPlane>(&entries[2 * i]);
        const auto* data = std::get_if<ModelData_PMIData>(&entries[2 * i + 1]);
        ASSERT_TRUE(plane && data) << i;
        EXPECT_EQ(data->Type(), expected[i].type) << i;
        EXPECT_EQ(data->Name(), Base_UTF16String(expected[i].name)) << i;
        const ModelData_Axis3Placement placement = plane->Placement();
        EXPECT_NEAR(placement.Location().Z(), 10.0 + expected[i].offset, 1e-12) << i;
        EXPECT_NEAR(placement.Axis().Z(), 1.0, 1e-12) << i;
        EXPECT_NEAR(placement.XDirection().X(), 1.0, 1e-12) << i;
        EXPECT_EQ(data->GraphicalElement().Plane(), *plane) << i;
    }
    const auto* view = std::get_if<ModelData_PMISavedView>(&entries[10]);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Name(), Base_UTF16String("Top view"));
    EXPECT_NEAR(view->Camera().FirstPoint().Z(), 100.0, 1e-12);
    EXPECT_NEAR(view->Camera().Direction().Y(), 1.0, 1e-12);
    // The roughness gave no element; its empty one is ignored.
    ASSERT_EQ(view->GraphicalElements().size(), 1u);
    EXPECT_EQ(view->GraphicalElements()[0], std::get<ModelData_PMIData>(entries[3]).GraphicalElement());

    // Feeding again converts and adds everything again.
    ModelData_PMITable twice = ModelData_PMITable::Create();
    const CATPMIG_PMITableProvider provider(Part(plate.storage), "plate");
    provider.Feed(twice);
    provider.Feed(twice);
    EXPECT_EQ(twice.Entries().size(), 22u);
}

TEST(CATPMIG_PMITableProvider, WhatGivesNoElement)
{
    // Views without entities: only the saved views.
    Plate empty;
    empty.view1->Annotations.clear();
    empty.view2->Annotations.clear();
    empty.capture->Annotations.push_back(nullptr);
    const ModelData_PMITable views = Fed(empty.storage);
    ASSERT_EQ(views.Entries().size(), 1u);
    EXPECT_TRUE(views.Views()[0].GraphicalElements().empty());

    // Hidden datums give nothing, and no plane.
    Plate hidden;
    hidden.datum->StateFlag = false;
    hidden.target->StateFlag = false;
    EXPECT_EQ(Fed(hidden.storage).Data().size(), 3u);
    EXPECT_EQ(Fed(hidden.storage).Planes().size(), 3u);

    // Captures alone are no PMI.
    Plate captures;
    captures.storage.views.clear();
    EXPECT_FALSE(CATPMIG_PMITableProvider::HasPMI(Part(captures.storage)));
    EXPECT_TRUE(CATPMIG_PMITableProvider::HasPMI(Part(Plate().storage)));
    EXPECT_FALSE(CATPMIG_PMITableProvider::HasPMI(nullptr));

    // The same entity through one context: the same data, not new; a
    // roughness, a leader and a view: nothing, not kept.
    const Plate plate;
    ModelData_PMITable table = ModelData_PMITable::Create();
    CATPMIG_Context context(plate.storage, table);
    bool isNew = false;
    const ModelData_PMIData first = CATPMIG_AnnotationConverter::Convert(*plate.datum, *plate.view1, isNew, context);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(CATPMIG_AnnotationConverter::Convert(*plate.datum, *plate.view2, isNew, context), first);
    EXPECT_FALSE(isNew);
    const CATPMISchema_Entity* nothing[] = {plate.roughness.get(), plate.note->Leaders[0].get(), plate.view1.get()};
    for (const CATPMISchema_Entity* entity : nothing) {
        EXPECT_TRUE(CATPMIG_AnnotationConverter::Convert(*entity, *plate.view1, isNew, context).IsEmpty());
        EXPECT_FALSE(isNew);
    }
    EXPECT_EQ(context.results.size(), 1u);

    // A standard named in other letter case is not found: the text's leader
    // then ends in the default end symbol, a filled arrow of size 0.
    Plate otherCase;
    otherCase.storage.activeStandard = "iso";
    ModelData_PMITable unnamed = ModelData_PMITable::Create();
    CATPMIG_Context withoutStandard(otherCase.storage, unnamed);
    EXPECT_DOUBLE_EQ(withoutStandard.Standard().text.leaderGap, 0.0);
}

// Planes that do not exist and values that are not finite never reach the
// kit model; each is skipped with a warning.
TEST(CATPMIG_PMITableProvider, DegenerateViewsAndValuesAreSkipped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* what;
        CATPMISchema_Point3 normal;
        CATPMISchema_Point3 xDirection;
    } planes[] = {
        {"a zero normal", {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}},
        {"a normal that is not finite", {0.0, nan, 1.0}, {1.0, 0.0, 0.0}},
        {"an X direction along the normal", {0.0, 0.0, 1.0}, {0.0, 0.0, 2.0}},
        {"an origin that is not finite", {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
    };
    for (const auto& p : planes) {
        Plate plate;
        plate.view1->Normal = p.normal;
        plate.view1->XDirection = p.xDirection;
        if (std::string(p.what) == "an origin that is not finite") {
            plate.view1->Origin[1] = std::numeric_limits<double>::infinity();
        }
        CATBase_WarningCollector warnings;
        const ModelData_PMITable table = Fed(plate.storage);
        // View 2 still converts the dimension, the note and its own text.
        EXPECT_EQ(table.Data().size(), 3u) << p.what;
        ASSERT_EQ(warnings.Warnings().size(), 1u) << p.what;
        EXPECT_EQ(warnings.Warnings()[0], "PMI view 1 of part 'plate' has no valid plane; its annotations were skipped.");
    }

    Plate plate;
    plate.datum->PositionY = nan;
    plate.note->LeaderDelta = {std::numeric_limits<double>::infinity(), 0.0};
    plate.note->Leaders[0]->AnchorPoint = 1;
    CATBase_WarningCollector warnings;
    const ModelData_PMITable table = Fed(plate.storage);
    EXPECT_EQ(table.Data().size(), 3u);
    EXPECT_EQ(table.Planes().size(), 3u);
    // The note gave nothing in view 1, so view 2 tries it again.
    EXPECT_EQ(warnings.Warnings().size(), 3u);

    // A plane offset that puts the entity's plane out of finite reach: the
    // entity is skipped before the kit is asked for a plane.
    for (const double offset : {nan, 1e308}) {
        Plate far;
        far.datum->PlaneOffset = offset;
        far.view1->Origin[2] = 1e308;
        CATBase_WarningCollector farWarnings;
        const ModelData_PMITable farTable = Fed(far.storage);
        // The others still convert, far away but finite.
        EXPECT_EQ(farTable.Data().size(), 4u) << offset;
        ASSERT_EQ(farWarnings.Warnings().size(), 1u) << offset;
        EXPECT_NE(farWarnings.Warnings()[0].find("(tag 11)"), std::string::npos) << farWarnings.Warnings()[0];
    }
}

// In another length unit the table holds scaled copies that share among
// them as the millimetre entries do; what would scale past the finite
// numbers is left out with a warning.
TEST(CATPMIG_PMITableProvider, ScaledCopiesKeepTheirSharing)
{
    const Plate plate;
    ModelData_PMITable table = ModelData_PMITable::Create();
    CATPMIG_PMITableProvider(Part(plate.storage), "plate", 0.001).Feed(table);
    const auto entries = table.Entries();
    ASSERT_EQ(entries.size(), 11u);
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& plane = std::get<ModelData_PMIPlane>(entries[2 * i]);
        EXPECT_EQ(std::get<ModelData_PMIData>(entries[2 * i + 1]).GraphicalElement().Plane(), plane) << i;
    }
    EXPECT_NEAR(std::get<ModelData_PMIPlane>(entries[2]).Placement().Location().Z(), 0.012, 1e-15);
    const auto& view = std::get<ModelData_PMISavedView>(entries[10]);
    ASSERT_EQ(view.GraphicalElements().size(), 1u);
    EXPECT_EQ(view.GraphicalElements()[0], std::get<ModelData_PMIData>(entries[3]).GraphicalElement());
    EXPECT_NEAR(view.Camera().FirstPoint().Z(), 0.1, 1e-15);
    EXPECT_NEAR(view.Camera().Direction().Y(), 1.0, 1e-15);

    // View 1 at 1e306 mm is out of reach in micrometres: its four elements
    // and their planes go, with them the saved view's text; view 2's own
    // text stays.
    Plate far;
    far.view1->Origin[2] = 1e306;
    CATBase_WarningCollector warnings;
    ModelData_PMITable farTable = ModelData_PMITable::Create();
    CATPMIG_PMITableProvider(Part(far.storage), "plate", 1000.0).Feed(farTable);
    ASSERT_EQ(farTable.Data().size(), 1u);
    EXPECT_EQ(farTable.Data()[0].Name(), Base_UTF16String("Second"));
    EXPECT_EQ(farTable.Planes().size(), 1u);
    ASSERT_EQ(farTable.Views().size(), 1u);
    EXPECT_TRUE(farTable.Views()[0].GraphicalElements().empty());
    ASSERT_EQ(warnings.Warnings().size(), 4u);
    EXPECT_EQ(warnings.Warnings()[1], "PMI element 'Text.1' of part 'plate' lies beyond the numbers of the length unit "
                                      "asked for; it was skipped.");
}

// The drawn datums, read back from their containers.
TEST(CATPMIG_DatumConverters, BoxAndCircleSizes)
{
    const Plate plate;
    ModelData_PMITable table = ModelData_PMITable::Create();
    CATPMIG_Context context(plate.storage, table);

    // Text height 2 at ratio 1.5: a square of side 6, its label centred, a
    // leader starting 3 from the centre towards its end.
    CATPMIG_DatumFeatureConverter feature;
    auto twoLabels = *plate.datum;
    twoLabels.Subtexts = {"A", "B"};
    ASSERT_FALSE(feature.Convert(twoLabels, *plate.view1, context).IsEmpty());
    const auto& components = feature.container.Components();
    const auto& box = std::get<BasePMIG_GraphicsContainer::Polyline>(components[0]);
    ModelData_Box2d square;
    for (const auto& point : box.points) {
        square.Add(point);
    }
    EXPECT_NEAR(square.XMax() - square.XMin(), 6.0, 1e-12);
    EXPECT_NEAR(square.YMax() - square.YMin(), 6.0, 1e-12);
    const double cx = (square.XMin() + square.XMax()) / 2.0;
    const double cy = (square.YMin() + square.YMax()) / 2.0;
    EXPECT_NEAR(cx, 80.0, 1e-12);
    EXPECT_NEAR(cy, 10.0, 1e-12);
    int texts = 0;
    const BasePMIG_GraphicsContainer::Polyline* leaderLine = nullptr;
    for (const auto& component : components) {
        if (const auto* text = std::get_if<BasePMIG_GraphicsContainer::Text>(&component)) {
            ++texts;
            EXPECT_EQ(text->text, Base_UTF16String("A"));
            const ModelData_Box2d textBox = BasePMIG_TextHelper::ComputeTextBox(text->text, text->pen, text->height);
            EXPECT_NEAR((textBox.XMin() + textBox.XMax()) / 2.0, cx, 1e-9);
            EXPECT_NEAR((textBox.YMin() + textBox.YMax()) / 2.0, cy, 1e-9);
        } else if (const auto* line = std::get_if<BasePMIG_GraphicsContainer::Polyline>(&component)) {
            leaderLine = line;
        }
    }
    EXPECT_EQ(texts, 1);
    ASSERT_NE(leaderLine, nullptr);
    ASSERT_EQ(leaderLine->points.size(), 2u);
    // From the end point (less the filled triangle's zero trim) to 3 from
    // the centre of the box.
    const ModelData_Point2d& start = leaderLine->points[1];
    EXPECT_NEAR(std::hypot(start.X() - cx, start.Y() - cy), 3.0, 1e-9);
    EXPECT_NEAR(leaderLine->points[0].X(), 90.0, 1e-9);

    // A datum target at height 1, ratio 1: radius 1.75, the line across it,
    // the labels at +/- 0.875; one label leaves the lower half empty.
    for (std::size_t labels : {2u, 1u}) {
        auto target = *plate.target;
        if (labels == 1) {
            target.Text = Lines({"A1"}, 1.0);
        }
        CATPMIG_DatumTargetConverter converter;
        ASSERT_FALSE(converter.Convert(target, *plate.view2, context).IsEmpty());
        const auto& drawn = converter.container.Components();
        const auto& circle = std::get<BasePMIG_GraphicsContainer::Arc>(drawn[0]);
        EXPECT_NEAR(circle.radius, 1.75, 1e-12);
        const auto& line = std::get<BasePMIG_GraphicsContainer::Polyline>(drawn[1]);
        EXPECT_NEAR(line.points[0].X(), circle.centre.X() - 1.75, 1e-12);
        EXPECT_NEAR(line.points[1].X(), circle.centre.X() + 1.75, 1e-12);
        std::vector<double> middles;
        for (const auto& component : drawn) {
            if (const auto* text = std::get_if<BasePMIG_GraphicsContainer::Text>(&component)) {
                const ModelData_Box2d b = BasePMIG_TextHelper::ComputeTextBox(text->text, text->pen, text->height);
                middles.push_back((b.YMin() + b.YMax()) / 2.0 - circle.centre.Y());
            }
        }
        ASSERT_EQ(middles.size(), labels);
        EXPECT_NEAR(middles[0], 0.875, 1e-9);
        if (labels == 2) {
            EXPECT_NEAR(middles[1], -0.875, 1e-9);
        }
    }

    // A specification label splitting into nothing: size 0, a point box.
    auto bare = *plate.target;
    bare.Text = CATPMISchema_RTFString();
    CATPMIG_DatumTargetConverter converter;
    converter.Convert(bare, *plate.view1, context);
    EXPECT_DOUBLE_EQ(converter.textSize, 0.0);
}

// The note: two lines one pitch apart; a leader from the box's bottom
// corner above an underline (not ANSI), ending in a filled arrow of 3.5 x 1.5.
TEST(CATPMIG_TextConverter, LinesUnderlineAndLeader)
{
    const Plate plate;
    ModelData_PMITable table = ModelData_PMITable::Create();
    CATPMIG_Context context(plate.storage, table);
    bool isNew = false;
    const ModelData_PMIData data = CATPMIG_AnnotationConverter::Convert(*plate.note, *plate.view1, isNew, context);
    ASSERT_FALSE(data.IsEmpty());
    const CATPMIG_DisplayInfo info(context.Standard(), 2.5, 1.5);
    std::vector<double> baseLines;
    const ModelData_PMIGraphicalElement::Triangle* head = nullptr;
    for (const auto& component : data.GraphicalElement().Components()) {
        if (const auto* text = std::get_if<Element::Text>(&component)) {
            baseLines.push_back(text->position.Y());
            EXPECT_NEAR(text->position.Z(), 12.0, 1e-12);
        } else if (const auto* triangle = std::get_if<Element::Triangle>(&component)) {
            head = triangle;
        }
    }
    ASSERT_EQ(baseLines.size(), 2u);
    EXPECT_NEAR(baseLines[0] - baseLines[1], 2.0 * info.TextPadding() + info.CATIATextSize(), 1e-9);
    ASSERT_NE(head, nullptr);
    EXPECT_NEAR(head->corners[1].X(), 50.0, 1e-9);
    EXPECT_NEAR(head->corners[1].Y(), 30.0, 1e-9);
    const double length = std::hypot(head->corners[0].X() - 50.0, head->corners[0].Y() - 30.0);
    EXPECT_NEAR(length, 3.5 * 1.5, 1e-9);

    // Hidden: only the leader (underline, line and arrow head).
    auto hidden = *plate.note;
    hidden.StateFlag = false;
    hidden.Leaders.push_back(Leader(0.0, 0.0));
    ModelData_PMITable other = ModelData_PMITable::Create();
    CATPMIG_Context hiddenContext(plate.storage, other);
    const ModelData_PMIData leadersOnly = CATPMIG_AnnotationConverter::Convert(hidden, *plate.view1, isNew, hiddenContext);
    ASSERT_FALSE(leadersOnly.IsEmpty());
    int texts = 0;
    int heads = 0;
    for (const auto& component : leadersOnly.GraphicalElement().Components()) {
        texts += std::holds_alternative<Element::Text>(component);
        heads += std::holds_alternative<Element::Triangle>(component);
    }
    EXPECT_EQ(texts, 0);
    EXPECT_EQ(heads, 2);

    // Capture facing, but listed by no capture: where a plain text sits.
    auto facing = *plate.note;
    facing.Flag1 = true;
    facing.Tag = 77;
    ModelData_PMITable facingTable = ModelData_PMITable::Create();
    CATPMIG_Context facingContext(plate.storage, facingTable);
    const ModelData_PMIData plain = CATPMIG_AnnotationConverter::Convert(facing, *plate.view1, isNew, facingContext);
    EXPECT_EQ(plain.GraphicalElement().Components().size(), data.GraphicalElement().Components().size());
    EXPECT_EQ(std::get<Element::Text>(plain.GraphicalElement().Components()[0]).position.Y(), baseLines[0]);

    // Listed by a capture whose points coincide: the view's plane again.
    Plate degenerate;
    degenerate.note->Flag1 = true;
    degenerate.capture->CameraSecondPoint = degenerate.capture->CameraPoint;
    const ModelData_PMITable fed = Fed(degenerate.storage);
    // (The first plane is the dimension's.)
    EXPECT_NEAR(fed.Planes()[1].Placement().Axis().Z(), 1.0, 1e-12);
    // A sound capture turns the plane to face its camera: its normal runs
    // from the second point to the first, X along the camera's direction.
    Plate sound;
    sound.note->Flag1 = true;
    sound.capture->CameraPoint = {100.0, 0.0, 0.0};
    sound.capture->CameraSecondPoint = {0.0, 0.0, 0.0};
    sound.capture->CameraDirection = {0.0, 1.0, 0.0};
    const ModelData_PMIPlane turned = Fed(sound.storage).Planes()[1];
    EXPECT_NEAR(turned.Placement().Axis().X(), 1.0, 1e-12);
    EXPECT_NEAR(turned.Placement().XDirection().Y(), 1.0, 1e-12);
}

} // namespace
} // namespace ferrox::internal
