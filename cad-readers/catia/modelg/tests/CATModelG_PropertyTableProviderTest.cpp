// The rows a part's or product's stored properties give its property table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "kit/ModelData/ModelData_PropertyTable.h"
#include "modelg/CATModelG_PropertyTableProvider.h"

namespace {

using namespace ferrox;
using namespace ferrox::internal;

boost::intrusive_ptr<CATPropSchema_Mechanical> Mechanical(CATPropSchema_MechanicalKind kind, double value)
{
    // The intrusive pointer owns the entry from the moment it is created, so the test lists can
    // hold entries and null pointers side by side.
    boost::intrusive_ptr<CATPropSchema_Mechanical> entity(new CATPropSchema_Mechanical());
    entity->Kind = kind;
    entity->Value = value;
    return entity;
}

boost::intrusive_ptr<CATPropSchema_Custom> Custom(std::string name, boost::any value)
{
    boost::intrusive_ptr<CATPropSchema_Custom> entity(new CATPropSchema_Custom());
    // The value is moved in as the caller wrote it, so the type inside the boost::any is the
    // argument's own: 7 stays an int and true stays a bool.
    entity->DisplayName = std::move(name);
    entity->Value = std::move(value);
    return entity;
}

std::shared_ptr<std::string> Text(const char* text) { return std::make_shared<std::string>(text); }

// "name=value" with the value's kind: d for double, i for int, t for text.
std::vector<std::string> Rows(const CATRM_ModelPropertyStorage& storage)
{
    ModelData_PropertyTable table = ModelData_PropertyTable::Create();
    table.AddProvider(boost::intrusive_ptr<ModelData_PropertyTable::Provider>(new CATModelG_PropertyTableProvider(storage)));
    std::vector<std::string> rows;
    for (const auto& property : table.Properties()) {
        std::string value;
        if (const double* real = std::get_if<double>(&property.value)) {
            // NaN never compares equal to itself and may be printed with a sign, so it gets one
            // fixed spelling that a string comparison can match.
            value = std::isnan(*real) ? "d:nan" : "d:" + std::to_string(*real);
        } else if (const int* integer = std::get_if<int>(&property.value)) {
            value = "i:" + std::to_string(*integer);
        } else {
            // std::get throws if the value is not text either, so a value of some further kind
            // fails the test instead of passing as a wrong row.
            value = "t:" + std::get<Base_UTF16String>(property.value).ToUTF8().String();
        }
        rows.push_back(property.name.ToUTF8().String() + "=" + value);
    }
    return rows;
}

TEST(CATModelGPropertyTable, StoredPropertiesBecomeRowsInOrder)
{
    const std::string volume = ModelData_PropertyTable::VolumePropertyName().ToUTF8().String();
    const std::string area = ModelData_PropertyTable::SurfaceAreaPropertyName().ToUTF8().String();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Kind = CATPropSchema_MechanicalKind;

    CATRM_ModelPropertyStorage bracket;
    // Three of these six entries give rows. The Volume of 0.0, the null pointer and the Unknown
    // kind leave none, while the NaN area keeps its row. The zero Volume must not keep the later
    // 8.0 out.
    bracket.mechanical = {Mechanical(Kind::Mass, 2.5), Mechanical(Kind::Volume, 0.0), nullptr,
                          Mechanical(Kind::Unknown, 4.0), Mechanical(Kind::WetArea, nan), Mechanical(Kind::Volume, 8.0)};
    bracket.product = new CATPropSchema_Product();
    bracket.product->PartNumber = Text("BR-100");
    bracket.product->Revision = Text("B");
    // Set but empty text is expected to give no row, just like a field that was never set.
    bracket.product->Definition = Text("");
    bracket.product->Source = CATPropSchema_ProductSource::Made;

    CATRM_ModelPropertyStorage bought;
    bought.product = new CATPropSchema_Product();
    // Set before Nomenclature but expected after it: row order does not follow the order of these
    // assignments.
    bought.product->DescriptionRef = Text("Pin");
    bought.product->Nomenclature = Text("N");
    bought.product->Source = CATPropSchema_ProductSource::Bought;

    CATRM_ModelPropertyStorage unknownSource;
    unknownSource.product = new CATPropSchema_Product();
    // Source keeps its default here, and no Source row is expected.
    unknownSource.product->PartNumber = Text("TOP-1");

    CATRM_ModelPropertyStorage custom;
    // The held type decides the row: int and bool give i, double gives d, non-null text gives t. A
    // null text, a vector, an empty value and a null entry give none. Unlike the Volume above, a
    // custom 0.0 keeps its row.
    custom.custom = {Custom("Count", 7), Custom("Flag", true), Custom("Off", false), Custom("Zero", 0.0),
                     Custom("Label", Text("abc")), Custom("Empty text", std::shared_ptr<std::string>()),
                     Custom("List", std::vector<int>{1, 2}), Custom("Nothing", boost::any()), nullptr};

    const struct
    {
        const char* what;
        // The last case binds a temporary to this reference; brace initialisation of the aggregate
        // keeps it alive as long as the array.
        const CATRM_ModelPropertyStorage& storage;
        std::vector<std::string> rows;
    } cases[] = {
        {"mechanical and product", bracket,
         {"Mass=d:2.500000", area + "=d:nan", volume + "=d:8.000000", "Name=t:BR-100", "Revision=t:B",
          "Source=t:Made"}},
        {"a bought product", bought, {"Nomenclature=t:N", "Description=t:Pin", "Source=t:Bought"}},
        {"source unknown", unknownSource, {"Name=t:TOP-1"}},
        {"custom values only", custom,
         {"Count=i:7", "Flag=i:1", "Off=i:0", "Zero=d:0.000000", "Label=t:abc"}},
        {"nothing stored", CATRM_ModelPropertyStorage(), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rows(c.storage), c.rows) << c.what;
    }
}

} // namespace
