/*
 * Instantiates the point templates for double and float once, matching the header's extern
 * template declarations.
 */
#include "Math/KRVHomgPoint.h"

namespace KRV {

template class HomgPoint2T<double>;
template class HomgPoint3T<double>;
template class HomgPoint3CovT<double>;
template class HomgPoint2T<float>;
template class HomgPoint3T<float>;
template class HomgPoint3CovT<float>;

}  // namespace KRV
