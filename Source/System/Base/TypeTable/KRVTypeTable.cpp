#include "KRVActionPipe.h"
#include "KRVTypeFactory.h"

namespace KRV::TypeFactory::Detail {

std::vector<TypeDescriptor> makeInitList() {
  std::vector<TypeDescriptor> list;
  // Actions and pipes (Source/System/Actions).
  list.push_back(makeTypeDescriptor<ActionPipe>("ActionPipe", "Action"));
  return list;
}

}  // namespace KRV::TypeFactory::Detail
