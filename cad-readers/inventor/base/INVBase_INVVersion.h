#pragma once

#include <cstdint>

namespace ferrox::internal {

// The release of the program that saved a document, as its year (2019 for
// the 2019 release); 0 when the document names none.
using INVBase_INVVersion = std::int32_t;

}  // namespace ferrox::internal
