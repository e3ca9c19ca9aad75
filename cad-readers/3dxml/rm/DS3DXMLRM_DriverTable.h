#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "rm/DS3DXMLRM_BaseDriver.h"

namespace ferrox::internal {

// The drivers of one entity family by key (an element name or an xsi:type
// value, compared byte for byte). Built once, on the first Find, under the
// language's one-time initialisation; read-only afterwards.
template <class T>
class DS3DXMLRM_DriverTable {
public:
  using Map = std::unordered_map<std::string, std::unique_ptr<DS3DXMLRM_BaseDriver<T>>>;

  // The driver of the key, or null.
  static const DS3DXMLRM_BaseDriver<T>* Find(const std::string& key) {
    static const Map table = Build();
    const auto found = table.find(key);
    return found == table.end() ? nullptr : found->second.get();
  }

private:
  static Map Build();
};

class DS3DXMLSchema_BaseEntity;
// The tables that exist, each built in its own source file.
template <>
DS3DXMLRM_DriverTable<DS3DXMLSchema_BaseEntity>::Map DS3DXMLRM_DriverTable<DS3DXMLSchema_BaseEntity>::Build();

}  // namespace ferrox::internal
