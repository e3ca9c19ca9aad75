#pragma once

#include "kit/ModelData/ModelData_PMIData.h"
#include "pmig/CATPMIG_Context.h"

namespace ferrox::internal {

// A PMI text annotation as graphical PMI: its rich text at its anchor, in its
// view's plane or facing the camera of the capture that shows it, with its
// leaders. A hidden text keeps only its leaders.
class CATPMIG_TextConverter
{
public:
    static ModelData_PMIData Convert(const CATPMISchema_Text& text, const CATPMISchema_View& view,
                                     CATPMIG_Context& context);
};

} // namespace ferrox::internal
