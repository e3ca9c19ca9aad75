#include "pmig/CATPMIG_Context.h"

namespace ferrox::internal {

CATPMIG_Context::CATPMIG_Context(const CATRM_PMIStorage& storage, ModelData_PMITable& table, std::string partName)
    : myStandard(ActiveStandard(storage)), myTable(table), myStorage(storage), myPartName(std::move(partName))
{
    results.max_load_factor(1.0f);
}

boost::property_tree::ptree CATPMIG_Context::ActiveStandard(const CATRM_PMIStorage& storage)
{
    // Exact, case-sensitive: a name that names no stored standard (the empty
    // one included) gives the empty standard, whose values are all zero.
    const auto found = storage.standards.find(storage.activeStandard);
    return found == storage.standards.end() ? boost::property_tree::ptree() : found->second;
}

} // namespace ferrox::internal
