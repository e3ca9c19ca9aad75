/*
 * Decodes small property buffers by hand, choosing the layout from the class name. Byte 1 holds
 * flags that tell which optional fields follow, and a running position steps over those present.
 * Each field is checked against the size before it is read, and the first that does not fit drops
 * the whole value.
 */
#include "osm/CATRM_ObjectReflector.h"

#include <cstddef>
#include <string>

#include "base/CATBase_Warnings.h"
#include "schema/CATSchema_VisualProperty.h"

namespace ferrox::internal {

namespace {

boost::any TooShort(std::string_view className)
{
    CATBase_Warn("Specification container: visual property " + std::string(className) +
                 " shorter than its flags; no value");
    return {};
}

} // namespace

boost::any CATRM_ObjectReflector::Reflect(ferrox::Base_ByteView buffer, std::optional<std::string_view> className)
{
    if (!className) {
        return {};
    }
    const std::uint8_t* b = buffer.cursor;
    const std::size_t size = buffer.Remaining();
    if (*className == "VPMesh" || *className == "VPAsm") {
        if (size < 2) {
            return TooShort(*className);
        }
        const unsigned flags = b[1];
        std::size_t p = 2;
        CATSchema_VisualProperty property;
        if ((flags & 0x01) != 0) {
            if (size < 5) {
                return TooShort(*className);
            }
            property.color = CATSchema_VisualProperty::RGB{b[2], b[3], b[4]};
            p = 5;
        }
        if ((flags & 0x02) != 0) {
            if (p >= size) {
                return TooShort(*className);
            }
            // A byte of 3 gives 3 * 256 + 1 = 769.
            property.packed = static_cast<std::uint32_t>(b[p]) * 256u + 1u;
            ++p;
        }
        if ((flags & 0x20) != 0) {
            // Bits 2, 3 and 4 each stand for one byte to step over. With flags 0x2C, p is 2 and k
            // is 2, so b[4] is read and five bytes are needed.
            const std::size_t k = ((flags >> 2) & 1u) + ((flags >> 3) & 1u) + ((flags >> 4) & 1u);
            if (p + k >= size) {
                return TooShort(*className);
            }
            // Adding keeps the part set under 0x02, which is at most 255 * 256 + 1 = 65281 and so
            // stays below 0x10000.
            property.packed += static_cast<std::uint32_t>(b[p + k]) * 0x1000000u + 0x10000u;
        }
        return property;
    }
    if (*className == "VPGlobal") {
        if (size < 2) {
            return TooShort(*className);
        }
        return (b[1] & 0x08) == 0;
    }
    return {};
}

} // namespace ferrox::internal
