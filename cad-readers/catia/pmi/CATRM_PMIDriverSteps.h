#pragma once

namespace ferrox::internal {

class CATSchema_SpecObject;
class CATPMISchema_DrawingEntity;
class CATRM_PMIParserContext;

// The first step of every drawing-side driver: the name, the plane offset
// from the part-side twin, the position, the angle and the state flag.
void CATRM_PMIPasteDrawingEntity(const CATSchema_SpecObject& source, CATPMISchema_DrawingEntity& entity,
                                 CATRM_PMIParserContext& context);

} // namespace ferrox::internal
