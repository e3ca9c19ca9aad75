/*
 * Checks the order in which entities call a visitor and the values that new entities start with. A
 * recorder turns the calls into strings, so a whole walk is compared as one list and a missing,
 * extra or misplaced call shows up. The entities are built by hand, without a parser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema/CATPMISchema_Entities.h"

namespace ferrox::internal {
namespace {

// Records enter and leave of the classes it is asked about; the datum
// feature's drawing form can be refused.
class Recorder : public CATBase_PMIVoidEntityVisitor<true>
{
public:
    bool refuseDatumFeatureDrw = false;
    std::vector<std::string> events;

    // The event is recorded before the answer is given, so a refused enter still shows in the
    // list.
    bool VisitEnter(const CATPMISchema_DatumFeatureDrw&) override
    {
        events.push_back("enter DatumFeatureDrw");
        return !refuseDatumFeatureDrw;
    }
    // Of the leaves, only this one and the view's are recorded; the absence of others in the
    // expected lists does not mean that those calls are not made.
    void VisitLeave(const CATPMISchema_DatumFeatureDrw&) override { events.push_back("leave DatumFeatureDrw"); }
    bool VisitEnter(const CATPMISchema_DatumFeature&) override { return Enter("DatumFeature"); }
    bool VisitEnter(const CATPMISchema_AnnotationEntity&) override { return Enter("Annotation"); }
    bool VisitEnter(const CATPMISchema_Leader&) override { return Enter("Leader"); }
    bool VisitEnter(const CATPMISchema_Dimension& d) override { return Enter("Dimension " + std::to_string(d.Tag)); }
    bool VisitEnter(const CATPMISchema_Text& t) override { return Enter("Text " + std::to_string(t.Tag)); }
    bool VisitEnter(const CATPMISchema_View&) override { return Enter("View"); }
    void VisitLeave(const CATPMISchema_View&) override { events.push_back("leave View"); }

private:
    bool Enter(const std::string& what)
    {
        events.push_back("enter " + what);
        return true;
    }
};

TEST(CATPMISchema_Entities, VisitProtocol)
{
    CATPMISchema_DatumFeatureDrw datum;
    datum.Leaders.push_back(new CATPMISchema_Leader());
    Recorder recorder;
    datum.Accept(recorder);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"enter DatumFeatureDrw", "enter DatumFeature", "enter Annotation",
                                                          "enter Leader", "leave DatumFeatureDrw"}));
    // Refusing the most derived form also keeps back the enters of its base forms and of the
    // leader, while the leave still comes.
    Recorder refusing;
    refusing.refuseDatumFeatureDrw = true;
    datum.Accept(refusing);
    EXPECT_EQ(refusing.events, (std::vector<std::string>{"enter DatumFeatureDrw", "leave DatumFeatureDrw"}));

    // A view visits its annotations in list order: dimensions, then texts.
    CATPMISchema_View view;
    auto dimension = boost::intrusive_ptr<CATPMISchema_Dimension>(new CATPMISchema_Dimension());
    dimension->Tag = 5;
    auto text = boost::intrusive_ptr<CATPMISchema_Text>(new CATPMISchema_Text());
    text->Tag = 6;
    view.Annotations = {dimension, text};
    // The only annotation entry is expected after the text; none stands between the dimension and
    // the text.
    Recorder walk;
    view.Accept(walk);
    EXPECT_EQ(walk.events, (std::vector<std::string>{"enter View", "enter Dimension 5", "enter Text 6", "enter Annotation",
                                                      "leave View"}));
}

TEST(CATPMISchema_Entities, StartValuesAndTexts)
{
    const CATPMISchema_View view;
    EXPECT_EQ(view.DisplayRatio, 1.0);
    EXPECT_EQ(view.Normal, (CATPMISchema_Point3{0, 0, 1}));
    const CATPMISchema_Text text;
    EXPECT_TRUE(text.StateFlag);
    EXPECT_EQ(text.AnchorPosition, 1);
    EXPECT_EQ(CATPMISchema_DatumTargetDrw().CharHeight, 1.0);
    CATPMISchema_RTFString sizes;
    // IsEmpty goes by content, not by the number of runs: two runs with nothing but a font size
    // are empty, and a symbol name in the second is enough to change that.
    sizes.Runs.resize(2);
    sizes.Runs[0].FontSize = 2.5;
    EXPECT_TRUE(sizes.IsEmpty());
    EXPECT_EQ(sizes.FontSize(), 2.5);
    sizes.Runs[1].SymbolName = "Diameter";
    EXPECT_FALSE(sizes.IsEmpty());
}

} // namespace
} // namespace ferrox::internal
