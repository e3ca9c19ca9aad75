#pragma once

// The entries of a data set that hold objects of one class, in key order,
// with their keys. The entry list is locked only while it is copied, so the
// caller may change the set (or the objects) while it walks the result.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "DataBases/KRVDataSet.h"

namespace KRV {

template <typename T>
std::vector<std::pair<std::string, std::shared_ptr<T>>> entriesOfType(const DataSet& set) {
  std::vector<std::pair<std::string, std::shared_ptr<T>>> found;
  std::lock_guard<boost::recursive_mutex> lock(set.getEntriesMutex());
  for (const auto& [key, object] : set)
    if (auto typed = std::dynamic_pointer_cast<T>(object)) found.emplace_back(key, std::move(typed));
  return found;
}

}  // namespace KRV
