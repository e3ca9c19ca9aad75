/*
 * Copies stored file properties into a kit table in a fixed order: mechanical values, product
 * fields, then user-defined values. Null entries are passed over, and the storage is only read, so
 * feeding another table gives the same entries.
 */
#include "modelg/CATModelG_PropertyTableProvider.h"

#include <memory>
#include <string>

namespace ferrox::internal {

namespace {

// The text is passed as a C string, so anything after an embedded null character is lost.
void AddText(ModelData_PropertyTable& table, const char* name, const std::shared_ptr<std::string>& text)
{
    if (text && !text->empty()) {
        table.Add(Base_UTF16String(name), Base_UTF16String(text->c_str()));
    }
}

void AddCustom(ModelData_PropertyTable& table, const CATPropSchema_Custom& custom)
{
    // The type name stands in when there is no display name.
    const Base_UTF16String name(custom.DisplayName ? *custom.DisplayName : custom.TypeName);
    const boost::any& value = custom.Value;
    // The pointer form of any_cast yields null unless the stored type matches exactly, so a float
    // or a long matches no branch and writes nothing.
    if (const int* integer = boost::any_cast<int>(&value)) {
        table.Add(name, *integer);
    } else if (const double* real = boost::any_cast<double>(&value)) {
        table.Add(name, *real);
    } else if (const bool* flag = boost::any_cast<bool>(&value)) {
        table.Add(name, *flag ? 1 : 0);
    } else if (const auto* text = boost::any_cast<std::shared_ptr<std::string>>(&value)) {
        // Unlike the product texts, an empty user-defined text is still written; only a null
        // pointer is skipped.
        if (*text) {
            table.Add(name, Base_UTF16String((*text)->c_str()));
        }
    }
}

} // namespace

void CATModelG_PropertyTableProvider::Feed(ModelData_PropertyTable& table) const
{
    for (const auto& mechanical : myStorage.mechanical) {
        // A value that is not a number is not equal to zero and is written.
        if (!mechanical || mechanical->Value == 0.0) {
            continue;
        }
        switch (mechanical->Kind) {
        case CATPropSchema_MechanicalKind::Volume:
            table.Add(ModelData_PropertyTable::VolumePropertyName(), mechanical->Value);
            break;
        case CATPropSchema_MechanicalKind::Mass:
            table.Add(Base_UTF16String("Mass"), mechanical->Value);
            break;
        case CATPropSchema_MechanicalKind::WetArea:
            table.Add(ModelData_PropertyTable::SurfaceAreaPropertyName(), mechanical->Value);
            break;
        default:
            break;
        }
    }
    if (const auto& product = myStorage.product) {
        AddText(table, "Name", product->PartNumber);
        AddText(table, "Revision", product->Revision);
        AddText(table, "Definition", product->Definition);
        AddText(table, "Nomenclature", product->Nomenclature);
        AddText(table, "Description", product->DescriptionRef);
        // Any other source value leaves the table without a "Source" entry.
        if (product->Source == CATPropSchema_ProductSource::Made) {
            table.Add(Base_UTF16String("Source"), Base_UTF16String("Made"));
        } else if (product->Source == CATPropSchema_ProductSource::Bought) {
            table.Add(Base_UTF16String("Source"), Base_UTF16String("Bought"));
        }
    }
    for (const auto& custom : myStorage.custom) {
        if (custom) {
            AddCustom(table, *custom);
        }
    }
}

} // namespace ferrox::internal
