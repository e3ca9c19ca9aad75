/*
 * Defines the destructor of the point list outside its class.
 */
#include "DataBases/KRVHomgPoint2Container.h"

namespace KRV {

HomgPoint2Container::~HomgPoint2Container() = default;

}  // namespace KRV
