#pragma once

#include <memory>
#include <string>

#include "kit/ModelData/ModelData_PMITable.h"
#include "model/CATBase_Models.h"

namespace ferrox::internal {

// Fills a part's PMI table from its PMI storage when the kit first asks: one
// graphical element per convertible entity of its views, each after its
// plane, then one saved view per capture. Shares the parsed part. The
// part's PMI is in millimetres; the table gets its lengths multiplied by
// scale, the measure of one millimetre in the unit asked for (1 keeps
// millimetres).
class CATPMIG_PMITableProvider : public ModelData_PMITable::Provider
{
public:
    // True when the part's PMI holds at least one view (captures alone do
    // not count).
    static bool HasPMI(const std::shared_ptr<const CATBase_PartModel>& part);

    explicit CATPMIG_PMITableProvider(std::shared_ptr<const CATBase_PartModel> part, std::string partName = {},
                                      double scale = 1.0);

    // Converts and adds everything again on every call.
    void Feed(ModelData_PMITable& table) const override;

private:
    void FeedInMillimetres(ModelData_PMITable& table) const;

    std::shared_ptr<const CATBase_PartModel> myPart;
    std::string myPartName;
    double myScale;
};

} // namespace ferrox::internal
