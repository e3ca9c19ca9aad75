/*
 * Registers the placeholder with Open CASCADE's type system as a child of ACISBase_Entity.
 */
#include "ACISBase_Placeholder.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::internal::ACISBase_Placeholder, ferrox::internal::ACISBase_Entity)
