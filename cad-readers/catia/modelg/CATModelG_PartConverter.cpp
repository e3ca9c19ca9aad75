#include "modelg/CATModelG_PartConverter.h"

#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "modelg/CATModelG_PMITable.h"
#include "modelg/CATModelG_PolyRepresentationProvider.h"

namespace ferrox::internal {

namespace {

void AddPolygonalRepresentation(ModelData_Part& kitPart, const CATCGRSchema_EntityHandle& root,
                                const Base_UTF16String& name)
{
    if (!root) {
        return;
    }
    ModelData_PolyRepresentation representation = ModelData_PolyRepresentation::Create();
    representation.AddProvider(boost::intrusive_ptr<ModelData_PolyRepresentation::Provider>(
        new CATModelG_PolyRepresentationProvider(root, name.ToUTF8().String())));
    kitPart.AddRepresentation(representation);
}

} // namespace

ModelData_Part CATModelG_PartConverter::Convert(const std::shared_ptr<CATBase_PartModel>& part,
                                                const Base_UTF16String& name, bool readPMI)
{
    ModelData_Part kitPart = ModelData_Part::Create(name);
    // B-rep representation: the part's valuable bodies through the geometry
    // drivers (cad-readers/catia/geometry) go here, before the polygonal
    // representation, once those drivers paste whole bodies. Until then a
    // part gets its tessellation only.
    AddPolygonalRepresentation(kitPart, part->tessellationRoot, name);
    // PMI table.
    if (readPMI) {
        CATModelG_AddPMITable(kitPart, part, name);
    }
    return kitPart;
}

ModelData_Part CATModelG_PartConverter::Convert(const std::shared_ptr<CATBase_CGRModel>& cgr,
                                                const Base_UTF16String& name)
{
    ModelData_Part kitPart = ModelData_Part::Create(name);
    AddPolygonalRepresentation(kitPart, cgr->root, name);
    return kitPart;
}

} // namespace ferrox::internal
