#pragma once

#include <cstdint>
#include <optional>

namespace ferrox::internal {

// The display settings of a specification object: an optional RGB colour and
// a word of two optional bytes, each with its presence mark (bits 0-7 are 1
// when the first byte is there, bits 8-15 hold it; bits 16-23 and 24-31 the
// same for the second byte).
class CATSchema_VisualProperty
{
public:
    struct RGB
    {
        std::uint8_t red = 0;
        std::uint8_t green = 0;
        std::uint8_t blue = 0;
    };

    std::optional<RGB> color;
    std::uint32_t packed = 0;
};

} // namespace ferrox::internal
