/*
 * Steps over one primitive block without keeping its data, and builds separate surface attributes
 * from a graphic attribute set.
 */
#include "cgr/CATRM_UVRParserHelper.h"

namespace ferrox::internal {

void CATRM_UVRParserHelper::SkipGraphicPrimitive(CATRM_UVRSource& source)
{
    source.Skip(4);
    const std::uint16_t length = source.GetU16();
    // Lengths 0, 1 and 65535 have no bytes after them: a length of 1 moves the cursor 6 bytes in
    // all, a length of 2 moves it 8.
    if (length >= 2 && length <= 65534) {
        source.Skip(length);
    }
}

boost::intrusive_ptr<CATCGRSchema_SurfaceAttributes>
CATRM_UVRParserHelper::ConvertToSurfaceAttributes(const CATCGRSchema_GraphicAttributeSet& set)
{
    boost::intrusive_ptr<CATCGRSchema_SurfaceAttributes> attributes(new CATCGRSchema_SurfaceAttributes());
    attributes->color = new CATCGRSchema_RGBAColor();
    attributes->color->red = set.color.red;
    attributes->color->green = set.color.green;
    attributes->color->blue = set.color.blue;
    attributes->color->alpha = set.color.alpha;
    return attributes;
}

} // namespace ferrox::internal
