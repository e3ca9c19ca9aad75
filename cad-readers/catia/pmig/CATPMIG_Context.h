#pragma once

#include <string>
#include <unordered_map>

#include "kit/ModelData/ModelData_PMIData.h"
#include "kit/ModelData/ModelData_PMITable.h"
#include "model/CATRM_PMIStorage.h"
#include "pmig/CATPMIG_StandardProvider.h"

namespace ferrox::internal {

// The state of one PMI conversion of a part: the results made so far by
// entity (by address), the part's drafting standard and the table filled.
// Made and owned by one Feed; the storage must outlive it.
class CATPMIG_Context
{
public:
    CATPMIG_Context(const CATRM_PMIStorage& storage, ModelData_PMITable& table, std::string partName = {});
    CATPMIG_Context(const CATPMIG_Context&) = delete;
    CATPMIG_Context& operator=(const CATPMIG_Context&) = delete;

    void AddPMIPlane(const ModelData_PMIPlane& plane) { myTable.AddPlane(plane); }

    const CATPMIG_StandardProvider& Standard() const { return myStandard; }
    const CATRM_PMIStorage& Storage() const { return myStorage; }
    ModelData_PMITable& Table() { return myTable; }
    const std::string& PartName() const { return myPartName; }

    std::unordered_map<const CATPMISchema_Entity*, ModelData_PMIData> results;

private:
    static boost::property_tree::ptree ActiveStandard(const CATRM_PMIStorage& storage);

    CATPMIG_StandardProvider myStandard;
    ModelData_PMITable myTable;
    const CATRM_PMIStorage& myStorage;
    std::string myPartName;
};

} // namespace ferrox::internal
