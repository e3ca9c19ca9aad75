#include "cgr/CATRM_UVRParserHelper.h"

namespace ferrox::internal {

void CATRM_UVRParserHelper::SkipGraphicPrimitive(CATRM_UVRSource& source)
{
    source.Skip(4);
    const std::uint16_t length = source.GetU16();
    if (length >= 2 && length <= 65534) {
        source.Skip(length);
    }
}

} // namespace ferrox::internal
