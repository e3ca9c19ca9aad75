#include "KRVTypeFactory.h"

namespace KRV::TypeFactory::Detail {

std::vector<TypeDescriptor> makeInitList() {
  std::vector<TypeDescriptor> list;
  return list;
}

}  // namespace KRV::TypeFactory::Detail
