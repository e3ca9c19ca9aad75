#pragma once

#include <array>

#include <boost/intrusive_ptr.hpp>

#include "cgr/CATCGRSchema_Entities.h"
#include "cgr/CATRM_UVRSource.h"

namespace ferrox::internal {

// The small value readers of tessellation records.
class CATRM_UVRParserHelper
{
public:
    // Three binary32 values, widened; the four differ only in what the
    // record stores.
    static std::array<double, 3> ParsePoint(CATRM_UVRSource& source) { return ParseTriple(source); }
    static std::array<double, 3> ParseVertex(CATRM_UVRSource& source) { return ParseTriple(source); }
    static std::array<double, 3> ParseVector(CATRM_UVRSource& source) { return ParseTriple(source); }
    static std::array<double, 3> ParseNormal(CATRM_UVRSource& source) { return ParseTriple(source); }
    // Four unused bytes and a 16-bit length L; L more bytes when L is 2 to
    // 65534.
    static void SkipGraphicPrimitive(CATRM_UVRSource& source);
    // New surface attributes holding a new colour copied from the set's
    // embedded colour; the attribute word is not carried over.
    static boost::intrusive_ptr<CATCGRSchema_SurfaceAttributes>
    ConvertToSurfaceAttributes(const CATCGRSchema_GraphicAttributeSet& set);

private:
    static std::array<double, 3> ParseTriple(CATRM_UVRSource& source)
    {
        const double x = source.GetFloat();
        const double y = source.GetFloat();
        const double z = source.GetFloat();
        return {x, y, z};
    }
};

} // namespace ferrox::internal
