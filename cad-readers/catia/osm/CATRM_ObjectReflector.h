#pragma once

#include <optional>
#include <string_view>

#include <boost/any.hpp>

#include "kit/Base/Base_ByteView.h"

namespace ferrox::internal {

// Turns the byte buffers of a few named property classes into values:
// "VPMesh" and "VPAsm" into a CATSchema_VisualProperty, "VPGlobal" into a
// bool; any other class gives no value. A buffer shorter than its flags
// require gives no value, with a warning; nothing is read beyond the view.
class CATRM_ObjectReflector
{
public:
    static boost::any Reflect(ferrox::Base_ByteView buffer, std::optional<std::string_view> className);
};

} // namespace ferrox::internal
