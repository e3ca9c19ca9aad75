#pragma once

#include "kit/ModelData/ModelData_PropertyTable.h"
#include "model/CATRM_ModelPropertyStorage.h"

namespace ferrox::internal {

// Writes the properties a part or product file stores about itself when the
// kit first needs its table: the mechanical values other than zero (volume,
// "Mass", surface area), the product's non-empty texts ("Name" for the part
// number, "Revision", "Definition", "Nomenclature", "Description") and its
// "Source" ("Made" or "Bought"), then the user-defined values (int, double,
// bool as int, text) in their order. Values are written as stored.
class CATModelG_PropertyTableProvider : public ModelData_PropertyTable::Provider
{
public:
    explicit CATModelG_PropertyTableProvider(CATRM_ModelPropertyStorage storage) : myStorage(std::move(storage)) {}

    void Feed(ModelData_PropertyTable& table) const override;

private:
    CATRM_ModelPropertyStorage myStorage;
};

} // namespace ferrox::internal
