/*
 * Defines the run-time type data of the curve and surface bases.
 */
#include "ACISGeom_Curve.h"
#include "ACISGeom_Surface.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_Surface, ferrox::internal::ACISBase_Entity)
IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISGeom_Curve, ferrox::internal::ACISBase_Entity)
