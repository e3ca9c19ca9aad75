/*
 * Reads typed values out of specification objects, which hold them as boost::any. The lookups test
 * for absence first and for the type only afterwards. On a wrong type, MismatchText words the
 * message with the help of DescribeValue, and the caller decides what follows: InstanceName goes
 * on without a name, while Visibility throws.
 */
#include "modelg/CATModelG_ProductAttributes.h"

#include <memory>
#include <vector>

#include "base/CATBase_Exception.h"
#include "base/CATBase_Warnings.h"

namespace ferrox::internal {

// boost::any reports the exact stored type, so int and unsigned char need separate tests. An empty
// one reports void, matches none of them and reaches the check near the end.
std::string CATModelG_ProductAttributes::DescribeValue(const boost::any& value)
{
    const std::type_info& type = value.type();
    if (type == typeid(bool)) {
        return "bool";
    }
    if (type == typeid(int) || type == typeid(unsigned char) || type == typeid(std::int64_t)) {
        return "int";
    }
    if (type == typeid(double) || type == typeid(float)) {
        return "real";
    }
    if (type == typeid(CATSchema_SharedString) || type == typeid(std::string)) {
        return "text";
    }
    if (type == typeid(std::vector<double>)) {
        return "list of reals";
    }
    if (type == typeid(std::vector<int>) || type == typeid(std::vector<unsigned char>)) {
        return "list of ints";
    }
    if (type == typeid(std::vector<CATSchema_SharedString>)) {
        return "list of texts";
    }
    if (value.empty()) {
        return "empty";
    }
    return "other";
}

std::string CATModelG_ProductAttributes::MismatchText(const CATSchema_SpecObject& object, const std::string& name,
                                                      const boost::any& found, const std::string& expected)
{
    return "Attribute '" + name + "' of object '" + object.typeName + "' (tag " + std::to_string(object.tag) +
           ") holds a " + DescribeValue(found) + " value where " + expected + " was expected.";
}

// A failed lookup and an attribute without a value both give null, since dynamic_cast passes null
// through. The pointer refers into the object's attribute and must not outlive it.
const boost::any* CATModelG_ProductAttributes::AttributeValue(const CATSchema_SpecObject& object,
                                                              const std::string& name)
{
    const auto* valued = dynamic_cast<const CATSchema_SpecAttributeWithValue*>(object.FindAttributeByName(name));
    return valued != nullptr ? &valued->value : nullptr;
}

std::string CATModelG_ProductAttributes::InstanceName(const CATSchema_SpecObject& object, bool warn)
{
    const boost::any* value = AttributeValue(object, "_InstanceName");
    if (value == nullptr) {
        return {};
    }
    if (const auto* text = boost::any_cast<CATSchema_SharedString>(value)) {
        // The shared string may itself be null, which counts as an empty name without a warning.
        return *text ? **text : std::string();
    }
    if (warn) {
        CATBase_Warn(MismatchText(object, "_InstanceName", *value, "text") + " The instance is left without name.");
    }
    return {};
}

std::optional<bool> CATModelG_ProductAttributes::Visibility(const CATSchema_SpecObject& object)
{
    const auto* property = object.FindPropertyByName("VPGlobal");
    if (property == nullptr) {
        return std::nullopt;
    }
    // The pointer form of any_cast gives null on another type instead of throwing, so the
    // exception below can name the object.
    if (const auto* shown = boost::any_cast<bool>(&property->second)) {
        return *shown;
    }
    throw CATBase_Exception(MismatchText(object, "VPGlobal", property->second, "bool"));
}

} // namespace ferrox::internal
