/*
 * Reads typed values out of attributes and properties that hold a boost::any. Scalars and shared
 * texts pass through TakeValue, which warns about a value of another type, while lists pass
 * through GetList, which rejects one silently. Both write the destination only after the type has
 * matched, so a caller can preset a default.
 */
#include "pmi/CATRM_PMIValueReaders.h"

#include <memory>

#include <boost/core/demangle.hpp>

#include "base/CATBase_Warnings.h"

namespace ferrox::internal {

namespace {

const CATSchema_SpecAttributeWithValue* Valued(const CATSchema_SpecObject& object, const std::string& name)
{
    return dynamic_cast<const CATSchema_SpecAttributeWithValue*>(object.FindAttributeByName(name));
}

template <class T>
bool GetScalar(const CATSchema_SpecObject& object, const std::string& name, T& value)
{
    const auto* attribute = Valued(object, name);
    // A missing attribute ends here without a warning. The type must match exactly, with no
    // conversion: an integer 3 read as a real warns and returns false.
    return attribute != nullptr && TakeValue(object, name, attribute->value, value);
}

template <class List>
bool GetList(const CATSchema_SpecObject& object, const std::string& name, List& values)
{
    const auto* attribute = Valued(object, name);
    if (attribute == nullptr) {
        return false;
    }
    // The pointer form of any_cast gives null for another type instead of throwing.
    const auto* list = boost::any_cast<List>(&attribute->value);
    if (list == nullptr) {
        return false;
    }
    // An empty list counts as found: it replaces the old values and returns true.
    values = *list;
    return true;
}

} // namespace

bool GetIntAttribute(const CATSchema_SpecObject& object, const std::string& name, int& value)
{
    return GetScalar(object, name, value);
}

bool GetRealAttribute(const CATSchema_SpecObject& object, const std::string& name, double& value)
{
    return GetScalar(object, name, value);
}

bool GetCheckedTextAttribute(const CATSchema_SpecObject& object, const std::string& name, CATSchema_SharedString& text)
{
    CATSchema_SharedString found;
    // A value of the right type can still be a null text. The local takes it first, so `text`
    // survives, and that case returns false without a warning.
    if (!GetScalar(object, name, found) || !found) {
        return false;
    }
    text = std::move(found);
    return true;
}

bool GetRealListAttribute(const CATSchema_SpecObject& object, const std::string& name, std::vector<double>& values)
{
    return GetList(object, name, values);
}

bool GetIntListAttribute(const CATSchema_SpecObject& object, const std::string& name, std::vector<int>& values)
{
    return GetList(object, name, values);
}

bool GetTextListAttribute(const CATSchema_SpecObject& object, const std::string& name,
                          std::vector<CATSchema_SharedString>& values)
{
    return GetList(object, name, values);
}

const CATSchema_SpecAttributeEarly* GetEarlyAttribute(const CATSchema_SpecObject& object, const std::string& name)
{
    return dynamic_cast<const CATSchema_SpecAttributeEarly*>(object.FindAttributeByName(name));
}

std::vector<double> GetEarlyRealList(const CATSchema_SpecObject& object, const std::string& name)
{
    const auto* early = GetEarlyAttribute(object, name);
    // Returns an empty list both for a missing attribute and for one without reals;
    // GetEarlyAttribute tells the two apart.
    return early == nullptr ? std::vector<double>() : early->values.doubles;
}

bool GetBoolProperty(const CATSchema_SpecObject& object, const std::string& name, bool& value)
{
    const auto* property = object.FindPropertyByName(name);
    return property != nullptr && TakeValue(object, name, property->second, value);
}

std::string DescribeValueType(const boost::any& value)
{
    const std::type_info& type = value.type();
    // An empty any reports the type void, so without this test it would reach the last return and
    // read as "a value of type void".
    if (value.empty()) {
        return "no value";
    }
    if (type == typeid(int)) {
        return "an integer";
    }
    if (type == typeid(double)) {
        return "a real";
    }
    if (type == typeid(bool)) {
        return "a bool";
    }
    if (type == typeid(unsigned char)) {
        return "a byte";
    }
    if (type == typeid(CATSchema_SharedString)) {
        return "a text";
    }
    if (type == typeid(std::vector<double>)) {
        return "a list of reals";
    }
    if (type == typeid(std::vector<int>)) {
        return "a list of integers";
    }
    if (type == typeid(std::vector<CATSchema_SharedString>)) {
        return "a list of texts";
    }
    // On some platforms type.name() is mangled; demangling makes a float read as "float" rather
    // than "f".
    return "a value of type " + boost::core::demangle(type.name());
}

void WarnValueOfOtherType(const CATSchema_SpecObject& object, const std::string& name, const boost::any& value)
{
    CATBase_Warn("CATIA V5: attribute '" + name + "' of " + object.typeName + " (tag " + std::to_string(object.tag) +
                 ") holds " + DescribeValueType(value) + "; ignored");
}

} // namespace ferrox::internal
