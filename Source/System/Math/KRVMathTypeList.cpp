/*
 * Appends the descriptors of the six homogeneous point types to the caller's list in a fixed
 * order, after whatever it already holds; a second call would append the same six again.
 */
#include "Math/KRVMathTypeList.h"

#include "Math/KRVHomgPoint.h"

namespace KRV::TypeList {

void appendMathTypes(std::vector<TypeDescriptor>& list) {
  list.push_back(makeTypeDescriptor<HomgPoint2d>("HomgPoint2d", "Undefined"));
  list.push_back(makeTypeDescriptor<HomgPoint3d>("HomgPoint3d", "Undefined"));
  list.push_back(makeTypeDescriptor<HomgPoint3Covd>("HomgPoint3Covd", "Undefined"));
  list.push_back(makeTypeDescriptor<HomgPoint2f>("HomgPoint2f", "Undefined"));
  list.push_back(makeTypeDescriptor<HomgPoint3f>("HomgPoint3f", "Undefined"));
  list.push_back(makeTypeDescriptor<HomgPoint3Covf>("HomgPoint3Covf", "Undefined"));
}

}  // namespace KRV::TypeList
