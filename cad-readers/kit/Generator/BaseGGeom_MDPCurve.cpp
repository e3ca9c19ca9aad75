/*
 * Defines the OpenCASCADE run-time type information declared in the class.
 */
#include "kit/Generator/BaseGGeom_MDPCurve.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::BaseGGeom_MDPCurve, Standard_Transient)
