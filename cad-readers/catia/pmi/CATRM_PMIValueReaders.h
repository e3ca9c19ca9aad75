#pragma once

#include <string>
#include <utility>
#include <vector>

#include <boost/any.hpp>

#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

// The value readers of the PMI and property drivers. Each looks the named
// attribute up on the object and returns whether it found a value of the
// expected type; the destination is left unchanged otherwise.
//
// A scalar or shared-text attribute whose value has another type counts as
// not found and warns once per read: "CATIA V5: attribute '<name>' of <type
// name> (tag <t>) holds <found type>; ignored". One mistyped label must not
// end the read of a whole part. List readers treat another type as a missing
// attribute, silently.
bool GetIntAttribute(const CATSchema_SpecObject& object, const std::string& name, int& value);
bool GetRealAttribute(const CATSchema_SpecObject& object, const std::string& name, double& value);
// The shared text of a valued attribute, under the same rule.
bool GetCheckedTextAttribute(const CATSchema_SpecObject& object, const std::string& name,
                             CATSchema_SharedString& text);
bool GetRealListAttribute(const CATSchema_SpecObject& object, const std::string& name, std::vector<double>& values);
bool GetIntListAttribute(const CATSchema_SpecObject& object, const std::string& name, std::vector<int>& values);
bool GetTextListAttribute(const CATSchema_SpecObject& object, const std::string& name,
                          std::vector<CATSchema_SharedString>& values);
// A copy of an early attribute's reals; empty when the attribute is missing or
// not early.
std::vector<double> GetEarlyRealList(const CATSchema_SpecObject& object, const std::string& name);
// The named early attribute, or null.
const CATSchema_SpecAttributeEarly* GetEarlyAttribute(const CATSchema_SpecObject& object, const std::string& name);
// A bool property of the object, under the scalar rule.
bool GetBoolProperty(const CATSchema_SpecObject& object, const std::string& name, bool& value);

// A short readable name of a value's type, for warnings.
std::string DescribeValueType(const boost::any& value);
// Warns that the named attribute of the object holds a value of another type.
void WarnValueOfOtherType(const CATSchema_SpecObject& object, const std::string& name, const boost::any& value);

// Reads a value of exactly type T out of `value`; warns (naming the
// attribute) and returns false for any other type.
template <class T>
bool TakeValue(const CATSchema_SpecObject& object, const std::string& name, const boost::any& value, T& destination)
{
    if (const T* held = boost::any_cast<T>(&value)) {
        destination = *held;
        return true;
    }
    WarnValueOfOtherType(object, name, value);
    return false;
}

} // namespace ferrox::internal
