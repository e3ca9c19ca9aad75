/*
 * Turns a class list into type ids in one pass, where a name given twice adds a single id.
 */
#include "SparseFrameHistory/KRVSFHTypeLists.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <vector>

#include "SparseFrameHistory/KRVTypeIDResolver.h"

namespace KRV::SFHTypeLists {

std::set<int32_t> resolve(const std::string& list, bool relationFeatures) {
  std::vector<std::string> names;
  boost::split(names, list, boost::is_any_of(";"));
  std::set<int32_t> ids;
  for (const std::string& name : names)
    ids.insert(relationFeatures ? TypeIDResolver::getInternalItemTypeID(name)
                                : TypeIDResolver::getContainerItemTypeID(name));
  // Pruning waits until every id is in, since a base class may be listed after its derived class.
  TypeIDResolver::removeDerivedTypes(ids);
  return ids;
}

}  // namespace KRV::SFHTypeLists
