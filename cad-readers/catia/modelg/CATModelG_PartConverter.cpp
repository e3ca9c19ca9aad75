/*
 * Assembles kit parts from parsed models by attaching providers, which receive the shared data and
 * do the conversion when they are fed. For a part, one context object goes to both the B-rep and
 * the polygonal provider, so that both draw on the same part-wide data; a CGR model has no such
 * context. Both Convert overloads read through their model pointer without a test, so it must not
 * be null.
 */
#include "modelg/CATModelG_PartConverter.h"

#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "modelg/CATModelG_BRepRepresentationProvider.h"
#include "modelg/CATModelG_PolyRepresentationProvider.h"
#include "modelg/CATModelG_PropertyTableProvider.h"
#include "modelg/CATModelG_TessellationCounter.h"

namespace ferrox::internal {

namespace {

// Shared by both Convert overloads. The defaults are the CGR case: colours kept, and no context,
// which leaves the provider without body names.
void AddPolygonalRepresentation(ModelData_Part& kitPart, const CATCGRSchema_EntityHandle& root,
                                const Base_UTF16String& name, double scale, bool suppressColours = false,
                                const std::shared_ptr<CATModelG_RepresentationProviderContext>& context = nullptr)
{
    // A tessellation without a triangle (a part whose display mesh is empty)
    // adds no representation, so that the B-rep's own mesh stands for it.
    if (!root || CATModelG_TessellationCounts::Of(*root).triangles == 0) {
        // The triangles are counted over the record graph, so an empty tessellation is recognised
        // without converting it.
        return;
    }
    ModelData_PolyRepresentation representation = ModelData_PolyRepresentation::Create();
    representation.AddProvider(boost::intrusive_ptr<ModelData_PolyRepresentation::Provider>(
        new CATModelG_PolyRepresentationProvider(root, name.ToUTF8().String(), CATModelG_PolyRepresentationProvider::MaxVisits,
                                                 CATModelG_PolyRepresentationProvider::MaxTriangles, suppressColours, context,
                                                 scale)));
    kitPart.AddRepresentation(representation);
}

} // namespace

ModelData_Part CATModelG_PartConverter::Convert(const std::shared_ptr<CATBase_PartModel>& part,
                                                const Base_UTF16String& name, ModelData_Model::Impl* target,
                                                bool branchHasAppearance, double scale)
{
    ModelData_Part kitPart = ModelData_Part::Create(name);
    // The B-rep representation first: its valuable bodies through the
    // geometry drivers, named and coloured.
    auto context =
        std::make_shared<CATModelG_RepresentationProviderContext>(part, target, branchHasAppearance, name.ToUTF8().String(),
                                                                  scale);
    ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
    brep.AddProvider(boost::intrusive_ptr<ModelData_BRepRepresentation::Provider>(
        new CATModelG_BRepRepresentationProvider(context)));
    kitPart.AddRepresentation(brep);
    // The branch's appearance turns into colour suppression here, so the mesh leaves out its own
    // colours as the B-rep does. A null tessellation root is handled by the callee.
    AddPolygonalRepresentation(kitPart, part->tessellationRoot, name, scale, branchHasAppearance, context);
    if (part->modelProperties.HasProperties()) {
        ModelData_PropertyTable table = ModelData_PropertyTable::Create();
        table.AddProvider(boost::intrusive_ptr<ModelData_PropertyTable::Provider>(
            new CATModelG_PropertyTableProvider(part->modelProperties)));
        kitPart.AddProperties(table);
    }
    return kitPart;
}

ModelData_Part CATModelG_PartConverter::Convert(const std::shared_ptr<CATBase_CGRModel>& cgr,
                                                const Base_UTF16String& name, double scale)
{
    ModelData_Part kitPart = ModelData_Part::Create(name);
    AddPolygonalRepresentation(kitPart, cgr->root, name, scale);
    return kitPart;
}

} // namespace ferrox::internal
