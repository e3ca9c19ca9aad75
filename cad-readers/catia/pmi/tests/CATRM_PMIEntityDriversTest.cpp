/*
 * Builds drawing and part objects in memory, runs the PMI drivers on them and compares the
 * resulting entities and the collected warnings. The drivers are reached through the whole parser,
 * through a lookup of one driver by type name, or, in the last test, through containers that are
 * written and read back first. The whole parser is needed where names, plane offsets or captures
 * come from the part side, since a driver run alone has no twin to take them from. Input values
 * mostly differ from the start values, so that a skipped read shows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/CATBase_Warnings.h"
#include "model/CATBase_Models.h"
#include "pmi/CATRM_PMIDriver.h"
#include "pmi/CATRM_PMIParser.h"
#include "pmi/CATRM_PMIParserContext.h"
#include "pmi/CATRM_PMIScrambledNames.h"
#include "pmi/CATRM_PMIValueReaders.h"
#include "osm/CATRM_OSMContainerReader.h"
#include "testsupport/CATTest_OsmContainerWriter.h"
#include "testsupport/CATTest_SpecObjectBuilder.h"

namespace ferrox::internal {
namespace {

using B = test::CATTest_SpecObjectBuilder;

// Looks the entity up by tag and checks its class by the cast. The checks are EXPECT ones because
// gtest's fatal ASSERT macros work only in functions that return void. The reference points into
// the model's storage and must not outlive the model.
template <class T>
const T& EntityOf(const CATBase_PartModel& model, std::int32_t tag)
{
    const auto found = model.pmiStorage.entitiesByTag.find(tag);
    EXPECT_NE(found, model.pmiStorage.entitiesByTag.end()) << tag;
    const auto* entity = dynamic_cast<const T*>(found->second.get());
    EXPECT_NE(entity, nullptr) << tag;
    return *entity;
}

// A text in the annotations' RTF form: one run.
CATSchema_SharedString Rtf(const std::string& text)
{
    return B::Text("{{\\ql\\fs2500 " + text + "}}");
}

std::string Plain(const CATPMISchema_RTFString& text)
{
    std::string all;
    for (const auto& run : text.Runs) {
        all += run.Text;
    }
    return all;
}

// The part of the annotated part: a view with its axis and dress-up,
// a text with a leader, a tolerance, a drawing datum feature, a datum target
// and a roughness symbol, their part-side twins and a capture.
struct AnnotatedPart
{
    // Drawing objects have tags below 100 and their part-side twins tags above it. A twin is tied
    // to its drawing object by the link in its bloc attribute, and the entity keeps the drawing
    // tag: the note is found as 30, not as 130. The order of creation matters too, because a later
    // test picks objects by their index in the two lists.
    AnnotatedPart()
    {
        B drawing(model.drawingSpecObjects);
        B part(model.partSpecObjects);

        CATSchema_SpecObject& view = drawing.Object(10, "View");
        CATSchema_SpecObject& axis = drawing.Object(11, "AbsoluteAxis");
        // The expected X direction (1, 0, 0) is the first three values, (2, 0, 0), brought to
        // length one, and the origin is the last three. The length of 2 makes a missing
        // normalization visible.
        B::Value(axis, "DataBloc", std::vector<double>{2, 0, 0, 0, 3, 0, 7, 8, 9});
        CATSchema_SpecObject& dressUp = drawing.Object(12, "DrwDressUp");
        CATSchema_SpecObject& dimension1 = drawing.Object(20, "DrwDimension");
        CATSchema_SpecObject& dimension2 = drawing.Object(21, "DrwDimension");
        CATSchema_SpecObject& text = drawing.Object(30, "DrwText");
        B::Value(text, "RTFString", Rtf("NOTE"));
        B::Value(text, "AnnPositionX", 4.5);
        B::Value(text, "AnnPositionY", -1.0);
        B::Value(text, "AnnAngle", 0.25);
        B::Value(text, "AnchorPos", 23);
        B::Value(text, "AnchorLeaderDelta", std::vector<double>{1.5, 2.5, 3.5});
        // 108 goes into the top byte; 108 << 24 is 1811939264, which still fits a signed 32-bit
        // int. The flag starts out true, so the expected false proves that the value was read.
        B::Value(text, "StateAttr", 108 << 24);
        CATSchema_SpecObject& leader = drawing.Object(31, "DrwLeader");
        // The point takes the first entry of each list: X becomes 5.0 and the 6.0 is unused, while
        // the empty Y list leaves 0.0.
        B::Value(leader, "XList", std::vector<double>{5.0, 6.0});
        B::Value(leader, "YList", std::vector<double>{});
        B::Value(leader, "SymbolType", 7);
        B::Links(text, "LeaderList", {&leader, &dimension1});
        B::Links(view, "AbsoluteAxis", {&axis});
        B::Links(view, "DrwDressUp", {&dressUp});
        // The axis object produced no entity; the view skips it.
        B::Links(dressUp, "DimensionList", {&dimension1, &axis, &dimension2});
        B::Links(dressUp, "DrwTextList", {&text});

        CATSchema_SpecObject& gdt = drawing.Object(40, "DftGDT");
        B::Value(gdt, "ToleranceType", std::vector<int>{3, 5});
        B::Value(gdt, "StringList", std::vector<CATSchema_SharedString>{Rtf("0.1"), Rtf("A")});
        B::Value(gdt, "UpperText", Rtf("UP"));
        B::Value(gdt, "LeaderDelta", std::vector<double>{1.0, 2.0, 3.0, 4.0});
        B::Value(gdt, "LeaderDeltaPos", std::vector<int>{0, 1, 0});
        CATSchema_SpecObject& rows = drawing.Object(41, "IndicatorRows");
        CATSchema_SpecObject& indication = drawing.Object(42, "Indication");
        B::Value(indication, "Caption", Rtf("CAP"));
        B::Links(rows, "Indication", {&indication});
        B::Links(gdt, "IndicatorRows", {&rows});

        CATSchema_SpecObject& datum = drawing.Object(50, "DrwDatumFeature");
        B::Value(datum, "Version", 2);
        B::Value(datum, "VertAnchor", 2);
        B::Value(datum, "HorzAnchor", 1);
        CATSchema_SpecObject& subtext = drawing.Object(51, "Subtext");
        CATSchema_SpecLiteral& literal = drawing.Literal(52, "Literal", B::Text("A"));
        B::Links(subtext, "TextString", {&literal});
        B::Links(datum, "SubtextList", {&subtext});
        CATSchema_SpecObject& style = drawing.Object(53, "TextStyle");
        B::Value(style, "CharHeight", 3.5);
        B::Links(datum, "TextStyle", {&style});

        CATSchema_SpecObject& target = drawing.Object(60, "DftDatumTarget");
        B::Value(target, "RTFString", Rtf("T1"));
        CATSchema_SpecObject& rough = drawing.Object(70, "DftRough");
        B::Value(rough, "Texts", std::vector<CATSchema_SharedString>{Rtf("Ra"), Rtf("3.2")});

        CATSchema_SpecObject& partView = part.Object(110, "CATTPSView", "Front view");
        B::EarlyAttribute(partView, "ViewBloc", {}, {&view});
        B::EarlyAttribute(partView, "DisplayRatioBloc", {0.5, 9.0});
        CATSchema_SpecObject& partText = part.Object(130, "CATTPSText", "Note.1");
        // The plane offset is the sum of the two values, 1.25 + 0.75 = 2.0. With just one value,
        // as in the target's bloc below, it stays 0.0.
        B::EarlyAttribute(partText, "AnnotBloc", {1.25, 0.75}, {&text});
        B::Property(partText, "FlagOne", true);
        B::Property(partText, "FlagTwo", 3);
        CATSchema_SpecObject& partTarget = part.Object(160, "CATTPSTarget", "Target.1");
        B::EarlyAttribute(partTarget, "AnnotBloc", {1.0}, {&target});
        // The links name part-side objects, but the target ends up with the drawing-side text of
        // tag 30. The view and the null link are dropped.
        B::EarlyAttribute(partTarget, "TextVisuBloc", {}, {&partText, &partView, nullptr});
        CATSchema_SpecObject& capture = part.Object(190, "CATTPSCapture", "Capture.1");
        B::EarlyAttribute(capture, "CaptureBloc", {}, {&partText, &partTarget, &dressUp});
        // The first three of the twelve values are expected as the camera point and the last three
        // as the second point. The expected direction has length one, although the only nonzero
        // value between them is 4.
        B::EarlyAttribute(capture, "CacheCam", {1, 2, 3, 0, 0, 0, 0, 0, 4, 10, 11, 12});
    }

    void Parse()
    {
        // The scope object stays alive until the parse is done. The first name is left unset; the
        // test of unset names calls the parser itself instead of this method.
        CATRM_PMIScrambledNamesScope names({std::nullopt, "StateAttr", "FlagOne", "FlagTwo"});
        CATRM_PMIParser::Parse(model);
    }

    CATBase_PartModel model{nullptr};
};

TEST(CATRM_PMIEntityDrivers, AnnotatedPart)
{
    AnnotatedPart f;
    CATBase_WarningCollector warnings;
    f.Parse();
    const CATRM_PMIStorage& storage = f.model.pmiStorage;

    ASSERT_EQ(storage.views.size(), 1u);
    const CATPMISchema_View& view = *storage.views[0];
    EXPECT_EQ(view.Name, "Front view");
    EXPECT_EQ(view.DisplayRatio, 0.5);
    EXPECT_EQ(view.Origin, (CATPMISchema_Point3{7, 8, 9}));
    EXPECT_EQ(view.XDirection, (CATPMISchema_Point3{1, 0, 0}));
    EXPECT_EQ(view.Normal, (CATPMISchema_Point3{0, 0, 1}));
    ASSERT_EQ(view.Annotations.size(), 3u);
    EXPECT_EQ(view.Annotations[0]->Tag, 20);
    EXPECT_EQ(view.Annotations[1]->Tag, 21);
    EXPECT_EQ(view.Annotations[2]->Tag, 30);

    const auto& text = EntityOf<CATPMISchema_Text>(f.model, 30);
    EXPECT_EQ(text.Name, "Note.1");
    EXPECT_EQ(Plain(text.Text), "NOTE");
    EXPECT_EQ(text.PositionX, 4.5);
    EXPECT_EQ(text.PositionY, -1.0);
    EXPECT_EQ(text.Angle, 0.25);
    EXPECT_EQ(text.PlaneOffset, 2.0);
    EXPECT_EQ(text.AnchorPosition, 3);
    EXPECT_FALSE(text.StateFlag);
    EXPECT_TRUE(text.Flag1);
    EXPECT_FALSE(text.Flag2); // an int where a bool belongs: warned, kept
    EXPECT_EQ(text.LeaderDelta, (std::array<double, 2>{1.5, 2.5}));
    ASSERT_EQ(text.Leaders.size(), 1u); // the dimension in the list is no leader
    EXPECT_EQ(text.Leaders[0]->Tag, 31);
    EXPECT_EQ(text.Leaders[0]->PointX, 5.0);
    EXPECT_EQ(text.Leaders[0]->PointY, 0.0);
    EXPECT_EQ(text.Leaders[0]->AnchorPoint, 1);
    EXPECT_EQ(text.Leaders[0]->SymbolType, 7);

    const auto& gdt = EntityOf<CATPMISchema_Tolerance>(f.model, 40);
    EXPECT_EQ(gdt.ToleranceTypes, (std::vector<std::int32_t>{3, 5}));
    ASSERT_EQ(gdt.Strings.size(), 2u);
    EXPECT_EQ(Plain(gdt.Strings[1]), "A");
    EXPECT_EQ(Plain(gdt.UpperText), "UP");
    EXPECT_TRUE(gdt.LowerText.IsEmpty());
    EXPECT_EQ(Plain(gdt.IndicatorCaption), "CAP");
    // Position 0 keeps its first value; the fourth delta has no position.
    EXPECT_EQ(gdt.LeaderDeltas, (std::unordered_map<std::int32_t, double>{{0, 1.0}, {1, 2.0}}));

    const auto& datum = EntityOf<CATPMISchema_DatumFeatureDrw>(f.model, 50);
    EXPECT_EQ(datum.Version, 2);
    EXPECT_EQ(datum.AnchorPosition, 6);
    EXPECT_EQ(datum.Subtexts, (std::vector<std::string>{"A"}));
    EXPECT_EQ(datum.CharHeight, 3.5);

    const auto& target = EntityOf<CATPMISchema_DatumTargetDft>(f.model, 60);
    EXPECT_EQ(Plain(target.Text), "T1");
    EXPECT_EQ(target.PlaneOffset, 0.0); // "AnnotBloc" of one value
    ASSERT_EQ(target.Texts.size(), 1u);  // the view is no text, the null link has no object
    EXPECT_EQ(target.Texts[0]->Tag, 30);

    const auto& rough = EntityOf<CATPMISchema_Roughness>(f.model, 70);
    ASSERT_EQ(rough.Texts.size(), 2u);
    EXPECT_EQ(Plain(rough.Texts[0]), "Ra");

    ASSERT_EQ(storage.captures.size(), 1u);
    const CATPMISchema_Capture& capture = *storage.captures[0];
    EXPECT_EQ(capture.Name, "Capture.1");
    EXPECT_EQ(capture.CameraPoint, (CATPMISchema_Point3{1, 2, 3}));
    EXPECT_EQ(capture.CameraSecondPoint, (CATPMISchema_Point3{10, 11, 12}));
    EXPECT_EQ(capture.CameraDirection, (CATPMISchema_Point3{0, 0, 1}));
    ASSERT_EQ(capture.Annotations.size(), 2u); // the dress-up object has no drawing twin
    EXPECT_EQ(capture.Annotations[0]->Tag, 30);
    EXPECT_EQ(capture.Annotations[1]->Tag, 60);

    // The whole list is compared, which also proves that the skipped objects, such as the axis
    // among the dimensions and the null link of the target, bring no warning.
    EXPECT_EQ(warnings.Warnings(),
              (std::vector<std::string>{
                  "CATIA V5: attribute 'FlagTwo' of CATTPSText (tag 130) holds an integer; ignored"}));
}

// Unset scrambled names skip their steps: the state flag stays true and the
// part-side flags false, even where attributes without a name exist.
TEST(CATRM_PMIEntityDrivers, UnsetScrambledNamesSkipTheirSteps)
{
    AnnotatedPart f;
    // Index 5 is the text, created after the view, the axis, the dress-up and two dimensions;
    // index 1 in the part list is its twin. A change in the creation order of AnnotatedPart breaks
    // these indices.
    B::Value(*f.model.drawingSpecObjects[5], "", 108 << 24);
    B::Property(*f.model.partSpecObjects[1], "", true);
    CATRM_PMIParser::Parse(f.model);
    const auto& text = EntityOf<CATPMISchema_Text>(f.model, 30);
    EXPECT_TRUE(text.StateFlag);
    EXPECT_FALSE(text.Flag1);
    EXPECT_FALSE(text.Flag2);
}

// One object pasted by the driver of its type, without twins.
template <class T>
T Pasted(const char* typeName, const std::function<void(CATSchema_SpecObject&)>& fill)
{
    CATBase_PartModel model(nullptr);
    B builder(model.drawingSpecObjects);
    CATSchema_SpecObject& object = builder.Object(1, typeName);
    fill(object);
    CATRM_PMIParserContext context(model);
    context.Init();
    const CATRM_PMIBaseDriver* driver = CATRM_PMIDriverTable::Find(typeName);
    EXPECT_NE(driver, nullptr);
    const auto entity = driver->CreateEntity();
    driver->Paste(object, *entity, context);
    // Resolvers are run after the paste and work on the model's storage; without this loop,
    // whatever they fill in would be missing from the copy.
    for (const auto& resolver : context.resolvers) {
        resolver->Resolve(model.pmiStorage);
    }
    // The cast to a reference throws std::bad_cast if the driver created another class. The result
    // is a copy, as the model it was pasted from ends with this function.
    return dynamic_cast<const T&>(*entity);
}

TEST(CATRM_PMIEntityDrivers, AnchorPositions)
{
    // Each case lists the attributes to set and the anchor expected. Without any, the start value
    // 1 remains. 23 becomes 3 and 25 becomes 5, twenty less, but 20 stays 20. AnchorPos wins over
    // AnchorPosition, whose 9 is ignored. Vertical and horizontal anchors count only as a pair: 2
    // with 1 gives 6, and one alone leaves 1.
    const struct
    {
        std::vector<std::pair<const char*, int>> values;
        std::int32_t anchor;
    } cases[] = {
        {{}, 1},
        {{{"AnchorPos", 23}}, 3},
        {{{"AnchorPos", 20}}, 20},
        {{{"AnchorPosition", 25}}, 5},
        {{{"AnchorPos", 2}, {"AnchorPosition", 9}}, 2},
        {{{"VertAnchor", 2}, {"HorzAnchor", 1}}, 6},
        {{{"VertAnchor", 2}}, 1},
        {{{"HorzAnchor", 2}}, 1},
        // Garbled anchors whose position does not fit an int leave it as it is.
        {{{"VertAnchor", 2}, {"HorzAnchor", -1325367040}}, 1},
        {{{"VertAnchor", 2147483647}, {"HorzAnchor", 2147483647}}, 1},
    };
    for (const auto& c : cases) {
        const auto text = Pasted<CATPMISchema_Text>("DrwText", [&](CATSchema_SpecObject& object) {
            for (const auto& [name, value] : c.values) {
                B::Value(object, name, value);
            }
        });
        EXPECT_EQ(text.AnchorPosition, c.anchor) << c.values.size();
    }
}

// A value of another type is ignored with a warning and the field keeps its
// value; lists of another type count as missing without one.
TEST(CATRM_PMIEntityDrivers, ValuesOfAnotherType)
{
    CATBase_WarningCollector warnings;
    const auto text = Pasted<CATPMISchema_Text>("DrwText", [](CATSchema_SpecObject& object) {
        // 2.0 is a whole number, yet a real is not converted to an int: the anchor keeps 1 and the
        // mismatch is reported.
        B::Value(object, "AnchorPos", 2.0);
        B::Value(object, "RTFString", 5);
        B::Value(object, "AnchorLeaderDelta", 1.0);
    });
    EXPECT_EQ(text.AnchorPosition, 1);
    EXPECT_TRUE(text.Text.IsEmpty());
    EXPECT_EQ(text.LeaderDelta, (std::array<double, 2>{0.0, 0.0}));
    EXPECT_EQ(warnings.Warnings(),
              (std::vector<std::string>{
                  "CATIA V5: attribute 'AnchorPos' of DrwText (tag 1) holds a real; ignored",
                  "CATIA V5: attribute 'RTFString' of DrwText (tag 1) holds an integer; ignored"}));

    // "AnchorLeaderDelta" of one value leaves the delta.
    const auto shortDelta = Pasted<CATPMISchema_Text>("DrwText", [](CATSchema_SpecObject& object) {
        B::Value(object, "AnchorLeaderDelta", std::vector<double>{4.0});
    });
    EXPECT_EQ(shortDelta.LeaderDelta, (std::array<double, 2>{0.0, 0.0}));

    // The getters are called directly on a bare object. A wrong type and a missing attribute both
    // return false and must leave the output untouched, which is why 7 and 1.5 are preset and
    // checked again at the end.
    CATSchema_SpecObject object;
    object.typeName = "DrwText";
    B::Value(object, "Label", B::Text("x"));
    int number = 7;
    double real = 1.5;
    EXPECT_FALSE(GetIntAttribute(object, "Label", number));
    EXPECT_FALSE(GetRealAttribute(object, "Label", real));
    EXPECT_FALSE(GetIntAttribute(object, "Missing", number));
    EXPECT_EQ(number, 7);
    EXPECT_EQ(real, 1.5);
}

TEST(CATRM_PMIEntityDrivers, DatumSubtextsAndTolerancesDeltas)
{
    // A drawing datum feature reads its subtexts only from a list of one.
    const auto two = Pasted<CATPMISchema_DatumFeatureDrw>("DrwDatumFeature", [](CATSchema_SpecObject& object) {
        B::Links(object, "SubtextList", {&object, &object});
    });
    EXPECT_TRUE(two.Subtexts.empty());
    EXPECT_EQ(two.CharHeight, 1.0);

    // "LeaderDelta" without its positions leaves the deltas empty.
    const auto gdt = Pasted<CATPMISchema_Tolerance>("DftGDT", [](CATSchema_SpecObject& object) {
        B::Value(object, "LeaderDelta", std::vector<double>{1.0});
    });
    EXPECT_TRUE(gdt.LeaderDeltas.empty());

    // A capture whose camera has 11 values keeps its start camera.
    CATBase_PartModel model(nullptr);
    B part(model.partSpecObjects);
    CATSchema_SpecObject& capture = part.Object(1, "CATTPSCapture");
    // All eleven values are 2.0, so a camera filled in part would show a 2 in the point or the
    // direction, which are expected at (0, 0, 0) and (0, 0, 1).
    B::EarlyAttribute(capture, "CacheCam", std::vector<double>(11, 2.0));
    CATRM_PMIParser::Parse(model);
    ASSERT_EQ(model.pmiStorage.captures.size(), 1u);
    EXPECT_EQ(model.pmiStorage.captures[0]->CameraPoint, (CATPMISchema_Point3{0, 0, 0}));
    EXPECT_EQ(model.pmiStorage.captures[0]->CameraDirection, (CATPMISchema_Point3{0, 0, 1}));
    EXPECT_TRUE(model.pmiStorage.captures[0]->Annotations.empty());
}

// Drawing datum subtexts: a target reads a list of exactly two, a feature of
// exactly one; a literal holding no text stops the subtexts with a warning,
// before the style is read.
TEST(CATRM_PMIEntityDrivers, DrawingDatumSubtexts)
{
    // Builds one subtext with its literal per entry, and a style with character height 2.5. The
    // tags are 10 and 11 for the first pair, 12 and 13 for the second and 99 for the style, which
    // is why the warning below names tag 11. The height shows how far the driver got: 2.5 if it
    // reached the style, 1.0 if it stopped before.
    const auto fill = [](CATSchema_SpecObjectList& objects, CATSchema_SpecObject& datum,
                         const std::vector<boost::any>& literals) {
        B builder(objects);
        std::vector<CATSchema_SpecObject*> subtexts;
        for (std::size_t i = 0; i < literals.size(); ++i) {
            const auto tag = static_cast<std::int32_t>(10 + 2 * i);
            CATSchema_SpecObject& subtext = builder.Object(tag, "Subtext");
            B::Links(subtext, "TextString", {&builder.Literal(tag + 1, "Literal", literals[i])});
            subtexts.push_back(&subtext);
        }
        B::Links(datum, "SubtextList", subtexts);
        CATSchema_SpecObject& style = builder.Object(99, "TextStyle");
        B::Value(style, "CharHeight", 2.5);
        B::Links(datum, "TextStyle", {&style});
    };
    // Holds the linked objects outside the model that Pasted creates, so the links stay valid
    // while the driver follows them. The three pastes add to this same list and reuse the tags.
    CATSchema_SpecObjectList scratch;
    const auto target = Pasted<CATPMISchema_DatumTargetDrw>("DrwDatumTarget", [&](CATSchema_SpecObject& object) {
        fill(scratch, object, {B::Text("A1"), B::Text("10")});
    });
    EXPECT_EQ(target.Subtexts, (std::vector<std::string>{"A1", "10"}));
    EXPECT_EQ(target.CharHeight, 2.5);

    // One entry instead of two stops not only the subtexts but also the style, hence 1.0 here
    // against 2.5 above.
    const auto one = Pasted<CATPMISchema_DatumTargetDrw>("DrwDatumTarget", [&](CATSchema_SpecObject& object) {
        fill(scratch, object, {B::Text("A1")});
    });
    EXPECT_TRUE(one.Subtexts.empty());
    EXPECT_EQ(one.CharHeight, 1.0);

    CATBase_WarningCollector warnings;
    const auto feature = Pasted<CATPMISchema_DatumFeatureDrw>("DrwDatumFeature", [&](CATSchema_SpecObject& object) {
        fill(scratch, object, {7});
    });
    EXPECT_TRUE(feature.Subtexts.empty());
    EXPECT_EQ(feature.CharHeight, 1.0);
    EXPECT_EQ(warnings.Warnings(),
              (std::vector<std::string>{
                  "CATIA V5: attribute 'TextString' of Literal (tag 11) holds an integer; ignored"}));
}

// A dimension with its early object E and the instance objects A and B.
struct DimensionObjects
{
    // The driver gets from the dimension to its data by links: DimensionEarly leads to the early
    // object, whose DimInst attribute leads to two instance objects in links2. Their order counts,
    // as the line lists are put on the first and the value and tolerance lists on the second. The
    // pointers are kept so that a test can add lists or cut a link before it calls Paste.
    DimensionObjects()
    {
        B drawing(model.drawingSpecObjects);
        dimension = &drawing.Object(1, "DrwDimension");
        early = &drawing.Early(2, "DimEarly");
        a = &drawing.Early(3, "DimA");
        b = &drawing.Early(4, "DimB");
        B::Links(*dimension, "DimensionEarly", {early});
        instance = &B::EarlyAttribute(*early, "DimInst", {});
        instance->links2 = B::LinkList({a, b});
    }

    // Adds a named attribute with its lists of reals, integers, more integers and texts. The two
    // integer lists feed different fields: for DimLine the first gives the LineKind values and the
    // second the LineInt values.
    static CATSchema_SpecAttributeEarly& List(CATSchema_SpecObject& object, const char* name, std::vector<double> reals,
                                              std::vector<int> intsA, std::vector<int> intsB,
                                              std::vector<std::string> texts = {})
    {
        auto& early = B::EarlyAttribute(object, name, std::move(reals));
        early.values.integers = std::move(intsA);
        early.values.moreIntegers = std::move(intsB);
        early.values.strings = B::Texts(texts);
        return early;
    }

    // Runs the dimension driver alone, with no resolvers afterwards. Each call makes a new context
    // and a new entity and returns a copy of it, so one paste does not write into the result of
    // another.
    CATPMISchema_Dimension Paste()
    {
        CATRM_PMIParserContext context(model);
        context.Init();
        const auto* driver = CATRM_PMIDriverTable::Find("DrwDimension");
        const auto entity = driver->CreateEntity();
        driver->Paste(*dimension, *entity, context);
        return dynamic_cast<const CATPMISchema_Dimension&>(*entity);
    }

    CATBase_PartModel model{nullptr};
    CATSchema_SpecObject* dimension;
    CATSchema_SpecObject* early;
    CATSchema_SpecObject* a;
    CATSchema_SpecObject* b;
    CATSchema_SpecAttributeEarly* instance;
};

TEST(CATRM_PMIDimensionDriver, ListEntriesByPosition)
{
    DimensionObjects f;
    // The kind is the first integer. The flags are the reverse of what is stored: 0 is expected as
    // true and 1 as false.
    f.instance->values.integers = {4};
    f.instance->values.moreIntegers = {0, 1};
    DimensionObjects::List(*f.early, "DimStyle", {}, {}, {0, 0, 7, 8});
    // Each value is its position plus 0.5, so the expected numbers tell where they came from:
    // block B holds positions 0 to 3, block A positions 6 to 9, and MathValue12 position 12, which
    // makes 13 the length needed.
    std::vector<double> math(13);
    for (std::size_t i = 0; i < math.size(); ++i) {
        math[i] = static_cast<double>(i) + 0.5;
    }
    DimensionObjects::List(*f.a, "DimMath", math, {}, {});
    // Reals equal their position, the first integers are 10 plus it and the others 20 plus it.
    // LineKind9, expected as 19, thus needs all ten integers.
    DimensionObjects::List(*f.a, "DimLine", {0, 1, 2, 3, 4, 5, 6, 7}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
                           {20, 21, 22, 23});
    DimensionObjects::List(*f.a, "ExtensionLine", {0, 1, 2, 3.5, 4.5, 5.5, 6.5}, {}, {0, 0, 1, 2});
    DimensionObjects::List(*f.a, "Funnel", {}, {}, {});
    // The last integer, 1, is kept as the format delta because it is not 0; for a stored 0 the
    // delta would follow from format 14 and be 2. Seven texts are given, as MainText6 comes from
    // position 6.
    DimensionObjects::List(*f.b, "DimValCompMain", {9.5, 8.5}, {}, {0, 5, 14, 1},
                           {"t0", "t1", "t2", "t3", "t4", "t5", "t6"});
    DimensionObjects::List(*f.b, "DimTolMain", {0.1, 0.2}, {}, {0, 0, 3}, {"+", "-"});
    DimensionObjects::List(*f.b, "DimValInst", {0, 1.5, 2.5}, {}, {});
    DimensionObjects::List(*f.b, "DimValStyle", {}, {}, {0, 0, 0, 33, 34, 35, 36});
    B::Property(*f.dimension, "OutputDimPos", std::vector<boost::any>{1.25, 2.5});
    B::Property(*f.dimension, "OutputDimShift", 0.75);
    const CATPMISchema_Dimension d = f.Paste();

    EXPECT_EQ(d.InstKind, 4);
    EXPECT_TRUE(d.InstFlag0);
    EXPECT_FALSE(d.InstFlag1);
    EXPECT_EQ(d.StyleInt2, 7);
    EXPECT_EQ(d.StyleInt3, 8);
    EXPECT_EQ(d.MathBlockA, (std::array<double, 4>{6.5, 7.5, 8.5, 9.5}));
    EXPECT_EQ(d.MathBlockB, (std::array<double, 4>{0.5, 1.5, 2.5, 3.5}));
    EXPECT_EQ(d.MathValue12, 12.5);
    EXPECT_EQ(d.LineKind0, 10);
    EXPECT_EQ(d.LineKind2, 12);
    EXPECT_EQ(d.LineKind9, 19);
    EXPECT_EQ(d.LineInt0, 20);
    EXPECT_EQ(d.LineInt3, 23);
    EXPECT_EQ(d.LineValue3, 3.0);
    EXPECT_EQ(d.LineValue5, 5.0);
    EXPECT_EQ(d.LineValue7, 7.0);
    EXPECT_EQ(d.ExtensionValue3, 3.5);
    EXPECT_EQ(d.ExtensionValue6, 6.5);
    EXPECT_TRUE(d.ExtensionFlag1);
    EXPECT_FALSE(d.ExtensionFlag2);
    EXPECT_TRUE(d.HasFunnel); // present without reals: the start values stay
    EXPECT_EQ(d.FunnelValues, (std::array<double, 3>{45.0, 10.0, 5.0}));
    EXPECT_EQ(d.FunnelKind1, 2);
    EXPECT_EQ(d.MainValue0, 9.5);
    EXPECT_EQ(d.MainValue1, 8.5);
    EXPECT_EQ(d.MainInt1, 5);
    EXPECT_EQ(d.MainFormat, 14);
    EXPECT_EQ(d.MainFormatDelta, 1);
    ASSERT_TRUE(d.MainText1 && d.MainText6);
    EXPECT_EQ(*d.MainText1, "t1");
    EXPECT_EQ(*d.MainText6, "t6");
    EXPECT_EQ(d.TolValue1, 0.2);
    EXPECT_EQ(*d.TolText1, "-");
    EXPECT_EQ(d.TolInt2, 3);
    EXPECT_EQ(d.ValueInst2, 2.5);
    EXPECT_EQ(d.ValueStyle3, 33);
    EXPECT_EQ(d.ValueStyle6, 36);
    EXPECT_EQ(d.OutputPosition, (std::array<double, 2>{1.25, 2.5}));
    EXPECT_EQ(d.OutputShift, 0.75);
}

TEST(CATRM_PMIDimensionDriver, FormatDigitsAndShortLists)
{
    // A stored delta of 0 is replaced by one that depends on the format: 1 for formats 1 and 22, 2
    // for 4, 14 and 21, and 3 for 0, 6 and 23 as well as for 30 and -1.
    const struct
    {
        int format;
        int delta;
    } formats[] = {{0, 3}, {30, 3}, {1, 1}, {4, 2}, {6, 3}, {14, 2}, {21, 2}, {22, 1}, {23, 3}, {-1, 3}};
    for (const auto& c : formats) {
        // A new set of objects per format; in a shared one the DimValCompMain lists of earlier
        // rounds would still be there.
        DimensionObjects f;
        DimensionObjects::List(*f.b, "DimValCompMain", {}, {}, {0, 0, c.format, 0});
        EXPECT_EQ(f.Paste().MainFormatDelta, c.delta) << c.format;
    }

    // Lists one entry short of what their fields need leave them as created.
    DimensionObjects f;
    f.instance->values.moreIntegers = {5};
    DimensionObjects::List(*f.a, "DimMath", std::vector<double>(12, 4.0), {}, {});
    DimensionObjects::List(*f.a, "DimLine", std::vector<double>(7, 1.0), std::vector<int>(9, 1), {1, 1, 1});
    DimensionObjects::List(*f.b, "DimValCompMain", {1.0}, {}, {0, 9, 9}, {"a", "b", "c", "d", "e", "f"});
    DimensionObjects::List(*f.b, "DimValStyle", {}, {}, {1, 1, 1, 1, 1, 1});
    B::Property(*f.dimension, "OutputDimPos", std::vector<boost::any>{1.0});
    const CATPMISchema_Dimension d = f.Paste();
    EXPECT_EQ(d.MathBlockA, (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(d.MathValue12, 0.0);
    EXPECT_EQ(d.LineKind9, 0);
    EXPECT_EQ(d.LineInt0, 0);
    EXPECT_EQ(d.LineValue3, 0.0);
    EXPECT_EQ(d.MainValue1, 1.0);
    EXPECT_EQ(d.MainFormat, 1);
    EXPECT_FALSE(d.MainText1);
    EXPECT_EQ(d.ValueStyle3, 0);
    EXPECT_TRUE(d.InstFlag0);
    EXPECT_FALSE(d.HasFunnel);
    EXPECT_EQ(d.OutputPosition, (std::array<double, 2>{0, 0}));
}

TEST(CATRM_PMIDimensionDriver, MissingLinksAndValuesOfAnotherType)
{
    // Without "DimensionEarly", or with a "DimInst" of one instance link,
    // nothing after the drawing-entity step is read.
    DimensionObjects withoutEarly;
    // Clearing the attributes removes the link, so the 7 in the early object's style is out of
    // reach and StyleInt2 keeps its start value 2.
    withoutEarly.dimension->attributes.clear();
    DimensionObjects::List(*withoutEarly.early, "DimStyle", {}, {}, {0, 0, 7, 8});
    EXPECT_EQ(withoutEarly.Paste().StyleInt2, 2);

    DimensionObjects shortInst;
    // Removes the link to the second instance object. The kind 4 and the funnel on the first are
    // then not read either, although both are still there: the kind stays -1.
    shortInst.instance->links2.pop_back();
    shortInst.instance->values.integers = {4};
    DimensionObjects::List(*shortInst.early, "DimStyle", {}, {}, {0, 0, 7, 8});
    DimensionObjects::List(*shortInst.a, "Funnel", {}, {}, {});
    const CATPMISchema_Dimension s = shortInst.Paste();
    EXPECT_EQ(s.StyleInt2, 7); // the style comes before the instance
    EXPECT_EQ(s.InstKind, -1);
    EXPECT_FALSE(s.HasFunnel);

    CATBase_WarningCollector warnings;
    DimensionObjects other;
    B::Property(*other.dimension, "OutputDimPos", std::vector<double>{1.0, 2.0});
    B::Property(*other.dimension, "OutputDimShift", 3);
    const CATPMISchema_Dimension o = other.Paste();
    EXPECT_EQ(o.OutputPosition, (std::array<double, 2>{0, 0}));
    EXPECT_EQ(o.OutputShift, 0.0);
    EXPECT_EQ(warnings.Warnings(),
              (std::vector<std::string>{
                  "CATIA V5: attribute 'OutputDimPos' of DrwDimension (tag 1) holds a list of reals; ignored",
                  "CATIA V5: attribute 'OutputDimShift' of DrwDimension (tag 1) holds an integer; ignored"}));

    CATBase_WarningCollector entryWarnings;
    DimensionObjects entry;
    // The first entry is a valid real, but the text in the second spoils the pair: the expected
    // position is (0, 0), not (1, 0).
    B::Property(*entry.dimension, "OutputDimPos", std::vector<boost::any>{1.0, std::string("x")});
    EXPECT_EQ(entry.Paste().OutputPosition, (std::array<double, 2>{0, 0}));
    ASSERT_EQ(entryWarnings.Warnings().size(), 1u);
    // rfind with start 0 matches only at the beginning, which makes this a prefix test. The type
    // name that follows in the message is left open.
    EXPECT_EQ(entryWarnings.Warnings()[0].rfind("CATIA V5: attribute 'OutputDimPos' of DrwDimension (tag 1) holds a "
                                                "value of type ",
                                                0),
              0u)
        << entryWarnings.Warnings()[0];
}

// A drawing text and its part-side twin written as containers and read by the
// container reader with the part parser's flags, then pasted by the drivers.
TEST(CATRM_PMIEntityDrivers, ContainersReadByTheReader)
{
    using W = test::CATTest_OsmContainerWriter;
    W drawing;
    W::Record text;
    text.kind = 0;
    text.headerFlags = 0x0808;
    text.name = "DrwText";
    text.typeName = "DrwText";
    text.tag = 40;
    text.attributes = {
        {"AnnPositionX", 1, {0, 7}, W::DoubleValue(12.5)},
        {"AnnPositionY", 2, {0, 8}, W::IntValue(3)}, // an integer where a real belongs
        {"AnchorPos", 3, {0, 8}, W::IntValue(25)},
        {"RTFString", 4, {0, 18}, W::StringValue("{{\\ql\\fs2500 Hole}}")},
        {"AnchorLeaderDelta", 5, {0x20, 7}, W::ListValue({W::DoubleValue(1.5), W::DoubleValue(-2.0)})},
    };
    drawing.records = {text};
    W part;
    W::Record twin;
    twin.kind = 3;
    twin.name = "Note.7";
    twin.typeName = "CATTPSText";
    twin.tag = 140;
    // The bloc gives the plane offset 1.25 + 0.5 = 1.75 and refers to its target by tag 40.
    W::EarlyAttribute bloc;
    bloc.name = "AnnotBloc";
    bloc.integers = {1};
    bloc.doubles = {1.25, 0.5};
    bloc.links = {40};
    twin.early = {bloc};
    // The link's target in the part container carries the drawing object's
    // tag, which pairs the two.
    W::Record target;
    target.kind = 0;
    target.headerFlags = 0x0808;
    target.name = "AnnotTarget";
    target.typeName = "AnnotTarget";
    target.tag = 40;
    part.records = {target, twin};

    CATBase_PartModel model(nullptr);
    CATRM_OSMContainerReader reader;
    reader.SetFlags(false, true, true);
    reader.Read(drawing.Write(), model, model.drawingSpecObjects, nullptr);
    reader.SetFlags(false, true, true);
    reader.Read(part.Write(), model, model.partSpecObjects, nullptr);
    // Made after the reading, so the expected list covers only what the parser and its drivers
    // report.
    CATBase_WarningCollector warnings;
    CATRM_PMIParser::Parse(model);

    // Name and plane offset come from the twin, the rest from the drawing text. The anchor 25
    // arrives as 5, and PositionY keeps 0.0 because its integer 3 is refused.
    const auto& entity = EntityOf<CATPMISchema_Text>(model, 40);
    EXPECT_EQ(entity.Name, "Note.7");
    EXPECT_EQ(entity.PlaneOffset, 1.75);
    EXPECT_EQ(entity.PositionX, 12.5);
    EXPECT_EQ(entity.PositionY, 0.0);
    EXPECT_EQ(entity.AnchorPosition, 5);
    EXPECT_EQ(Plain(entity.Text), "Hole");
    EXPECT_EQ(entity.LeaderDelta, (std::array<double, 2>{1.5, -2.0}));
    EXPECT_EQ(warnings.Warnings(),
              (std::vector<std::string>{
                  "CATIA V5: attribute 'AnnPositionY' of DrwText (tag 40) holds an integer; ignored"}));
}

} // namespace
} // namespace ferrox::internal
