/*
 * Tests the path from specification objects to stored properties at two levels: whole models
 * through the parser, and single drivers with entities made on the spot. The helpers build
 * literals and product objects in memory, a visitor turns the storage into text so that one
 * comparison covers content and order, and collected warnings are compared word for word. The last
 * test covers lookups by name, one of which the parser uses to find the product.
 */
#include <gtest/gtest.h>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "model/CATBase_Models.h"
#include "model/CATRM_ModelPropertyStorageParser.h"
#include "model/CATRM_PropertyEntityDrivers.h"

namespace ferrox::internal {
namespace {

// Makes a literal with the tag left as created. The value's held type is what the tests vary, so
// callers must pass exactly the type they mean: 3 is held as an int, 3.0 as a double.
std::unique_ptr<CATSchema_SpecObject> Literal(const std::string& type, boost::any value,
                                              std::optional<std::string> name = std::nullopt)
{
    auto literal = std::make_unique<CATSchema_SpecLiteral>();
    literal->typeName = type;
    literal->value = std::move(value);
    literal->name = std::move(name);
    return literal;
}

// Makes an object that the parser accepts as a product, as it is no literal and has a part number
// attribute.
std::unique_ptr<CATSchema_SpecObject> ProductObject(const std::string& partNumber)
{
    auto object = std::make_unique<CATSchema_SpecObject>();
    object->typeName = "ASMPRODUCT";
    auto attribute = std::make_unique<CATSchema_SpecAttributeWithValue>();
    attribute->name = "_PartNumber";
    // Product text fields take a shared pointer to a string; a plain std::string here would be
    // refused.
    attribute->value = std::make_shared<std::string>(partNumber);
    object->attributes.push_back(std::move(attribute));
    return object;
}

// The visiting order as text.
class Order : public CATBase_PropertyEntityVisitor
{
public:
    bool VisitEnter(const CATPropSchema_Custom& e) override { text += "custom " + e.TypeName + ";"; return true; }
    bool VisitEnter(const CATPropSchema_Mechanical& e) override
    {
        // The kind goes in as its enumerator's number, which ties the expected text to the values
        // of the enum.
        text += "mechanical " + std::to_string(int(e.Kind)) + ";";
        return true;
    }
    // Dereferences the part number, so it suits only products that have one.
    bool VisitEnter(const CATPropSchema_Product& e) override { text += "product " + *e.PartNumber + ";"; return true; }
    std::string text;
};

TEST(CATRM_ModelPropertyStorageParser, PartsAndProducts)
{
    // A model without objects must end up without properties.
    CATBase_PartModel empty(nullptr);
    CATRM_ModelPropertyStorageParser::Parse(empty);
    EXPECT_FALSE(empty.modelProperties.HasProperties());

    CATBase_PartModel part(nullptr);
    part.partSpecObjects.push_back(Literal("Mass", 2.5));
    // Density is none of the three mechanical types, so it must not appear in the result.
    part.partSpecObjects.push_back(Literal("Density", 7.8));
    part.partSpecObjects.push_back(Literal("Volume", 1.0));
    // The same type name in the product list gives a custom property instead.
    part.productSpecObjects.push_back(Literal("Mass", 3.0, std::string("Weight")));
    part.productSpecObjects.push_back(ProductObject("P-1"));
    // The search stops at the first product, so P-2 must not replace P-1.
    part.productSpecObjects.push_back(ProductObject("P-2"));
    CATRM_ModelPropertyStorageParser::Parse(part);
    Order order;
    part.modelProperties.Accept(order);
    // Mass prints as 2 and Volume as 1, in the order they were added, not sorted by kind.
    EXPECT_EQ(order.text, "product P-1;mechanical 2;mechanical 1;custom Mass;");
    EXPECT_EQ(*part.modelProperties.custom[0]->DisplayName, "Weight");

    CATBase_ProductModel product(nullptr);
    // A product model's literals sit in partSpecObjects, where even a Mass becomes custom.
    product.partSpecObjects.push_back(Literal("Mass", 4.0));
    CATRM_ModelPropertyStorageParser::Parse(product);
    EXPECT_TRUE(product.modelProperties.HasProperties());
    Order productOrder;
    product.modelProperties.Accept(productOrder);
    EXPECT_EQ(productOrder.text, "custom Mass;");
}

TEST(CATRM_ModelPropertyStorageParser, AValueOfAnotherTypeIsIgnoredWithAWarning)
{
    CATBase_PartModel part(nullptr);
    part.partSpecObjects.push_back(Literal("Mass", std::string("heavy")));
    // A tag of its own shows that the warning names the right object.
    part.partSpecObjects.back()->tag = 7;
    part.partSpecObjects.push_back(Literal("Volume", 2.0));
    CATBase_WarningCollector warnings;
    CATRM_ModelPropertyStorageParser::Parse(part);
    // The mistyped Mass is still stored; only its value keeps the 0.0 it was created with.
    ASSERT_EQ(part.modelProperties.mechanical.size(), 2u);
    EXPECT_EQ(part.modelProperties.mechanical[0]->Kind, CATPropSchema_MechanicalKind::Mass);
    EXPECT_EQ(part.modelProperties.mechanical[0]->Value, 0.0);
    EXPECT_EQ(part.modelProperties.mechanical[1]->Value, 2.0);
    EXPECT_EQ(warnings.Warnings(),
              std::vector<std::string>{"CATIA V5: attribute 'Mass' of Mass (tag 7) holds a text; ignored"});
}

// A value of the wrong type leaves its field as created, with a warning
// naming the attribute, the object and what it holds; the other fields and
// properties are read.
TEST(CATRM_PropertyEntityDriver, WrongValueTypesAreIgnored)
{
    CATBase_PartModel model(nullptr);
    // One context serves all cases, since the drivers called here write to the entity and not to
    // the storage.
    CATRM_PropertyParserContext context{model, model.modelProperties};
    // Appends the attribute after the valid part number, so passing "_PartNumber" again gives the
    // object two of that name.
    const auto withAttribute = [](const std::string& name, boost::any value) {
        auto object = ProductObject("P-1");
        object->tag = 3;
        auto attribute = std::make_unique<CATSchema_SpecAttributeWithValue>();
        attribute->name = name;
        attribute->value = std::move(value);
        object->attributes.push_back(std::move(attribute));
        return object;
    };
    const struct
    {
        std::unique_ptr<CATSchema_SpecObject> object;
        // Chooses the driver: mechanical when true, product otherwise.
        bool mechanical;
        std::string message;
    } cases[] = {
        {Literal("Mass", std::make_shared<std::string>("heavy")), true,
         "CATIA V5: attribute 'Mass' of Mass (tag 0) holds a text; ignored"},
        {Literal("Volume", 3), true, "CATIA V5: attribute 'Volume' of Volume (tag 0) holds an integer; ignored"},
        {Literal("Other", boost::any()), true, "CATIA V5: attribute 'Other' of Other (tag 0) holds no value; ignored"},
        {withAttribute("_Definition", 2.5), false,
         "CATIA V5: attribute '_Definition' of ASMPRODUCT (tag 3) holds a real; ignored"},
        {withAttribute("_Source", true), false,
         "CATIA V5: attribute '_Source' of ASMPRODUCT (tag 3) holds a boolean; ignored"},
        {withAttribute("_Revision", std::vector<int>{1}), false,
         "CATIA V5: attribute '_Revision' of ASMPRODUCT (tag 3) holds a non-numeric; ignored"},
        {withAttribute("_PartNumber", 5), false,
         "CATIA V5: attribute '_PartNumber' of ASMPRODUCT (tag 3) holds an integer; ignored"},
    };
    // The cases hold unique pointers and cannot be copied, so the loop takes them by reference.
    for (const auto& c : cases) {
        CATBase_WarningCollector warnings;
        if (c.mechanical) {
            const CATRM_PropertyEntityDriver<CATPropSchema_Mechanical> driver;
            const auto entity = driver.CreateEntity();
            driver.Paste(*c.object, *entity, context);
            EXPECT_EQ(entity->Value, 0.0) << c.message;
        } else {
            const CATRM_PropertyEntityDriver<CATPropSchema_Product> driver;
            const auto entity = driver.CreateEntity();
            driver.Paste(*c.object, *entity, context);
            // The earlier "_PartNumber" stays; a mistyped later one does not replace it.
            ASSERT_TRUE(entity->PartNumber) << c.message;
            EXPECT_EQ(*entity->PartNumber, "P-1");
            EXPECT_FALSE(entity->Definition);
            EXPECT_FALSE(entity->Revision);
            EXPECT_EQ(entity->Source, CATPropSchema_ProductSource::Unknown);
        }
        EXPECT_EQ(warnings.Warnings(), std::vector<std::string>{c.message});
    }

    // Goes through the parser as well: a mistyped definition must cost neither the product nor the
    // custom literal next to it.
    CATBase_PartModel part(nullptr);
    part.productSpecObjects.push_back(withAttribute("_Definition", 2.5));
    part.productSpecObjects.push_back(Literal("Mass", 4.0));
    CATRM_ModelPropertyStorageParser::Parse(part);
    ASSERT_TRUE(part.modelProperties.product);
    EXPECT_EQ(*part.modelProperties.product->PartNumber, "P-1");
    EXPECT_EQ(part.modelProperties.custom.size(), 1u);
}

TEST(CATRM_PropertyEntityDriver, ProductSources)
{
    const struct
    {
        const char* text;
        CATPropSchema_ProductSource source;
    } cases[] = {{"made", CATPropSchema_ProductSource::Made},
                 {"MADE", CATPropSchema_ProductSource::Unknown},
                 {"bought", CATPropSchema_ProductSource::Bought},
                 {"Bought", CATPropSchema_ProductSource::Bought},
                 {"Unknown", CATPropSchema_ProductSource::Unknown}};
    for (const auto& c : cases) {
        // Has no part number, so the parser would pass it over; the driver is called directly
        // instead.
        CATSchema_SpecObject object;
        auto attribute = std::make_unique<CATSchema_SpecAttributeWithValue>();
        attribute->name = "_Source";
        attribute->value = std::make_shared<std::string>(c.text);
        object.attributes.push_back(std::move(attribute));
        CATBase_PartModel model(nullptr);
        CATRM_PropertyParserContext context{model, model.modelProperties};
        const CATRM_PropertyEntityDriver<CATPropSchema_Product> driver;
        auto product = driver.CreateEntity();
        driver.Paste(object, *product, context);
        EXPECT_EQ(product->Source, c.source) << c.text;
        EXPECT_EQ(product->PartNumber, nullptr);
    }
}

// Lookups return the first match, treat an empty name like any other and compare case; the Find
// lookups give null when nothing fits.
TEST(CATSchema_SpecObject, Lookups)
{
    CATSchema_SpecObject object;
    for (const char* name : {"Name", "", "name", "Name"}) {
        auto attribute = std::make_unique<CATSchema_SpecAttribute>();
        attribute->name = name;
        object.attributes.push_back(std::move(attribute));
    }
    // Properties are pairs of a name and a value, hence the cast of second below.
    object.properties.emplace_back("Visible", true);
    EXPECT_EQ(object.FindAttributeByName("Name"), object.attributes[0].get());
    EXPECT_EQ(object.GetAttributeByName(""), object.attributes[1].get());
    EXPECT_EQ(object.FindAttributeByName("NAME"), nullptr);
    ASSERT_NE(object.FindPropertyByName("Visible"), nullptr);
    EXPECT_TRUE(boost::any_cast<bool>(object.FindPropertyByName("Visible")->second));
    EXPECT_EQ(object.FindPropertyByName("visible"), nullptr);
}

} // namespace
} // namespace ferrox::internal
