/*
 * Attaches a PMI table to a kit part when the parsed part has PMI; the table's provider receives
 * the shared part model, the name as UTF-8 and the length scale.
 */
#include "modelg/CATModelG_PMITable.h"

#include "pmig/CATPMIG_PMITableProvider.h"

namespace ferrox::internal {

void CATModelG_AddPMITable(ModelData_Part& kitPart, const std::shared_ptr<CATBase_PartModel>& part,
                           const Base_UTF16String& name, double scale)
{
    if (!CATPMIG_PMITableProvider::HasPMI(part)) {
        return;
    }
    ModelData_PMITable table = ModelData_PMITable::Create();
    table.AddProvider(boost::intrusive_ptr<ModelData_PMITable::Provider>(
        new CATPMIG_PMITableProvider(part, name.ToUTF8().String(), scale)));
    kitPart.AddPMI(table);
}

} // namespace ferrox::internal
