#pragma once

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// Root of the CATIA V5 reader's own exceptions. The reader's ReadFile catches
// exactly this family; the kit's unsupported-version error is not part of it.
class CATBase_Exception : public ferrox::Base_Exception
{
public:
    explicit CATBase_Exception(const ferrox::Base_UTF16String& message);
};

} // namespace ferrox::internal
