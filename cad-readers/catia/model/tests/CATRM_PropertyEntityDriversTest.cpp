/*
 * Checks how the property drivers turn spec objects into custom, mechanical and product property
 * entities. A test builds records through its fixture, gets a blank entity from CreateEntity, lets
 * Paste fill it from a record and compares the fields. Records that supply nothing usable are
 * pasted too, to show that the entity then stays as created. Accept with a logging visitor finally
 * shows which enter and leave overloads an entity reaches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/CATBase_Models.h"
#include "model/CATRM_PropertyEntityDrivers.h"
#include "testsupport/CATTest_SpecObjectBuilder.h"

namespace ferrox::internal {
namespace {

using Builder = test::CATTest_SpecObjectBuilder;

// Which pair each entity's Accept calls.
class PropertyPairs : public CATBase_PropertyEntityVisitor
{
public:
    bool VisitEnter(const CATPropSchema_Custom&) override { return Log("enter custom"); }
    void VisitLeave(const CATPropSchema_Custom&) override { Log("leave custom"); }
    bool VisitEnter(const CATPropSchema_Mechanical&) override { return Log("enter mechanical"); }
    void VisitLeave(const CATPropSchema_Mechanical&) override { Log("leave mechanical"); }
    bool VisitEnter(const CATPropSchema_Product&) override { return Log("enter product"); }
    void VisitLeave(const CATPropSchema_Product&) override { Log("leave product"); }
    std::vector<std::string> events;

private:
    // The tests expect the leave event although VisitEnter answers false here: Accept calls
    // VisitLeave whatever the answer was.
    bool Log(const char* text)
    {
        events.emplace_back(text);
        return false;
    }
};

// Members are initialised in declaration order, so objects must stay above builder, and model
// above context, which are constructed from them.
struct PropertyObjects
{
    CATSchema_SpecObjectList objects;
    Builder builder{objects};
    CATBase_PartModel model{nullptr};
    CATRM_PropertyParserContext context{model, model.modelProperties};
};

TEST(CATRM_PropertyEntityDrivers, CustomLiterals)
{
    PropertyObjects f;
    CATSchema_SpecLiteral& text = f.builder.Literal(1, "String", Builder::Text("steel"));
    text.name = "Material";
    // With both names set, name wins over alternateName: the expected DisplayName is "Weight", not
    // "Other".
    CATSchema_SpecLiteral& real = f.builder.Literal(2, "Real", 2.5);
    real.name = "Weight";
    real.alternateName = "Other";
    CATSchema_SpecLiteral& integer = f.builder.Literal(3, "Integer", 4);
    integer.alternateName = "Count";
    // Neither name is set, so DisplayName has to stay unset while the value is still taken.
    f.builder.Literal(4, "Boolean", true);
    f.builder.Object(5, "NotALiteral", "Plain");

    const CATRM_PropertyEntityDriver<CATPropSchema_Custom> driver;
    std::vector<boost::intrusive_ptr<CATPropSchema_Custom>> customs;
    // The entities are collected in the order of the records, so customs[0] belongs to record 1
    // and customs[4] to record 5.
    for (const auto& object : f.objects) {
        customs.push_back(driver.CreateEntity());
        driver.Paste(*object, *customs.back(), f.context);
    }
    EXPECT_EQ(customs[0]->DisplayName, "Material");
    EXPECT_EQ(customs[0]->TypeName, "String");
    // any_cast by value throws when the held type differs, so these casts check the stored type as
    // well as the value.
    EXPECT_EQ(*boost::any_cast<CATSchema_SharedString>(customs[0]->Value), "steel");
    EXPECT_EQ(customs[1]->DisplayName, "Weight");
    EXPECT_EQ(boost::any_cast<double>(customs[1]->Value), 2.5);
    EXPECT_EQ(customs[2]->DisplayName, "Count"); // only the alternate name
    EXPECT_EQ(boost::any_cast<int>(customs[2]->Value), 4);
    EXPECT_FALSE(customs[3]->DisplayName);
    EXPECT_TRUE(boost::any_cast<bool>(customs[3]->Value));
    EXPECT_FALSE(customs[4]->DisplayName); // not a literal: as created
    EXPECT_TRUE(customs[4]->TypeName.empty());
    EXPECT_TRUE(customs[4]->Value.empty());

    PropertyPairs pairs;
    customs[0]->Accept(pairs);
    EXPECT_EQ(pairs.events, (std::vector<std::string>{"enter custom", "leave custom"}));
}

TEST(CATRM_PropertyEntityDrivers, MechanicalLiterals)
{
    PropertyObjects f;
    // The type name is matched exactly, case included: "volume" and the unlisted "Density" both
    // give Unknown, yet their values are still pasted.
    const struct
    {
        const char* type;
        CATPropSchema_MechanicalKind kind;
    } cases[] = {{"Volume", CATPropSchema_MechanicalKind::Volume},
                 {"Mass", CATPropSchema_MechanicalKind::Mass},
                 {"WetArea", CATPropSchema_MechanicalKind::WetArea},
                 {"Density", CATPropSchema_MechanicalKind::Unknown},
                 {"volume", CATPropSchema_MechanicalKind::Unknown}};
    const CATRM_PropertyEntityDriver<CATPropSchema_Mechanical> driver;
    // Doubled after each case (1, 2, 4, 8, 16), so a value left over from an earlier case cannot
    // pass; powers of two are exact in binary, so plain equality is enough.
    double value = 1.0;
    for (const auto& c : cases) {
        const auto& literal = f.builder.Literal(1, c.type, value);
        const auto mechanical = driver.CreateEntity();
        driver.Paste(literal, *mechanical, f.context);
        EXPECT_EQ(mechanical->Kind, c.kind) << c.type;
        EXPECT_EQ(mechanical->Value, value) << c.type;
        value *= 2.0;
    }
    PropertyPairs pairs;
    // A freshly created entity will do, since the pair called depends on the entity's type and not
    // on pasted data.
    driver.CreateEntity()->Accept(pairs);
    EXPECT_EQ(pairs.events, (std::vector<std::string>{"enter mechanical", "leave mechanical"}));
}

TEST(CATRM_PropertyEntityDrivers, ProductAttributes)
{
    PropertyObjects f;
    CATSchema_SpecObject& object = f.builder.Object(1, "ASMPRODUCT");
    Builder::Value(object, "_PartNumber", Builder::Text("P-1"));
    Builder::Value(object, "_Revision", Builder::Text("A"));
    Builder::Value(object, "_Definition", Builder::Text("def"));
    Builder::Value(object, "_Nomenclature", Builder::Text("nom"));
    Builder::Value(object, "_DescriptionRef", Builder::Text("desc"));
    Builder::Value(object, "_Source", Builder::Text("bought"));
    Builder::Value(object, "_Revision", Builder::Text("B")); // a later one replaces the value
    // An attribute name the driver does not map, here with an integer value, must not disturb the
    // others.
    Builder::Value(object, "_Other", 3);
    Builder::Links(object, "_Nomenclature", {});       // carries no value
    const CATRM_PropertyEntityDriver<CATPropSchema_Product> driver;
    const auto product = driver.CreateEntity();
    driver.Paste(object, *product, f.context);
    EXPECT_EQ(*product->PartNumber, "P-1");
    EXPECT_EQ(*product->Revision, "B");
    EXPECT_EQ(*product->Definition, "def");
    EXPECT_EQ(*product->Nomenclature, "nom");
    EXPECT_EQ(*product->DescriptionRef, "desc");
    EXPECT_EQ(product->Source, CATPropSchema_ProductSource::Bought);

    // A record without attributes leaves the strings unset and Source at Unknown.
    const auto empty = driver.CreateEntity();
    driver.Paste(f.builder.Object(2, "ASMPRODUCT"), *empty, f.context);
    // The chain is true as soon as one string is set, so this one check covers all five.
    EXPECT_FALSE(empty->PartNumber || empty->Revision || empty->Definition || empty->Nomenclature ||
                 empty->DescriptionRef);
    EXPECT_EQ(empty->Source, CATPropSchema_ProductSource::Unknown);
    PropertyPairs pairs;
    empty->Accept(pairs);
    EXPECT_EQ(pairs.events, (std::vector<std::string>{"enter product", "leave product"}));
}

} // namespace
} // namespace ferrox::internal
