/*
 * Gives MultiViewFrame's virtual destructor its single out-of-line definition.
 */
#include "Pipelines/KRVMultiViewFrame.h"

namespace KRV::Pipeline {

MultiViewFrame::~MultiViewFrame() = default;

}  // namespace KRV::Pipeline
