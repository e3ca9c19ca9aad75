#pragma once

#include <optional>
#include <string>

#include <boost/any.hpp>

#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

// The values a product transfer reads from specification objects, with the
// checks of their types: a label of another type is left out with a
// warning, a value the structure depends on of another type ends the
// transfer with a CATBase_Exception that names the attribute and the object.
namespace CATModelG_ProductAttributes {

// What a value holds, for messages ("bool", "int", "real", "text", "list of
// reals", ..., "value of another type").
std::string DescribeValue(const boost::any& value);

// "Attribute '<name>' of object '<type>' (tag <n>) holds a <found> value
// where <expected> was expected."
std::string MismatchText(const CATSchema_SpecObject& object, const std::string& name, const boost::any& found,
                         const std::string& expected);

// The value of the attribute of that name when it is a valued attribute.
const boost::any* AttributeValue(const CATSchema_SpecObject& object, const std::string& name);

// "_InstanceName" as text; empty when absent. Another type gives the empty
// name, with a warning when `warn` is set.
std::string InstanceName(const CATSchema_SpecObject& object, bool warn);

// "VPGlobal": nothing when absent, else whether the object is shown. Another
// type than bool throws.
std::optional<bool> Visibility(const CATSchema_SpecObject& object);

} // namespace CATModelG_ProductAttributes

} // namespace ferrox::internal
