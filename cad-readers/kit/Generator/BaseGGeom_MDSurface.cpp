/*
 * Defines the OpenCASCADE run-time type information declared in the class.
 */
#include "kit/Generator/BaseGGeom_MDSurface.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::BaseGGeom_MDSurface, Standard_Transient)
