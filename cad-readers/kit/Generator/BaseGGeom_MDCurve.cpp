/*
 * Defines the OpenCASCADE run-time type information declared in the class.
 */
#include "kit/Generator/BaseGGeom_MDCurve.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::BaseGGeom_MDCurve, Standard_Transient)
