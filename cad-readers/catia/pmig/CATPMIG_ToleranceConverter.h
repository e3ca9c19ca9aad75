#pragma once

#include "kit/ModelData/ModelData_PMIData.h"
#include "kit/PMIG/BasePMIG_FrameGen.h"
#include "pmig/CATPMIG_Context.h"

namespace ferrox::internal {

// A geometric tolerance as a feature control frame: one row per
// characteristic (its symbol, then its value and datum reference cells), the
// texts above, below and beside the frame, and leaders drawn around them.
class CATPMIG_ToleranceConverter
{
public:
    static ModelData_PMIData Convert(const CATPMISchema_Tolerance& tolerance, const CATPMISchema_View& view,
                                     CATPMIG_Context& context);

    // The rows of the frame: each characteristic's symbol cell, then the
    // cells in order, a cell that opens a row going to the next one.
    static void FillFrames(const CATPMISchema_Tolerance& tolerance, BasePMIG_FrameGen& frames);
    // Whether a cell opens the next row: a run without symbol holding a
    // decimal digit.
    static bool OpensRow(const CATPMISchema_RTFString& cell);
};

} // namespace ferrox::internal
