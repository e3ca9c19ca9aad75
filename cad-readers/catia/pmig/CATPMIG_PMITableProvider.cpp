/*
 * Fills a PMI table from a part's storage in two passes that share one context: the annotations of
 * the views are converted first, then each capture becomes a saved view that looks up its elements
 * in the context's results. Conversion works in millimetres; for another unit it goes into a
 * temporary table, which is then copied over scaled.
 */
#include "pmig/CATPMIG_PMITableProvider.h"

#include "base/CATBase_Warnings.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_PMICamera.h"
#include "pmig/CATPMIG_AnnotationConverter.h"
#include "pmig/CATPMIG_Context.h"
#include "pmig/CATPMIG_ConverterHelper.h"
#include "pmig/CATPMIG_ScaledTable.h"

namespace ferrox::internal {

namespace {

ModelData_Point Point(const CATPMISchema_Point3& p)
{
    return ModelData_Point(p[0], p[1], p[2]);
}

} // namespace

bool CATPMIG_PMITableProvider::HasPMI(const std::shared_ptr<const CATBase_PartModel>& part)
{
    // A null part counts as one without PMI.
    return part && !part->pmiStorage.views.empty();
}

CATPMIG_PMITableProvider::CATPMIG_PMITableProvider(std::shared_ptr<const CATBase_PartModel> part,
                                                   std::string partName, double scale)
    : myPart(std::move(part)), myPartName(std::move(partName)), myScale(scale)
{
}

void CATPMIG_PMITableProvider::Feed(ModelData_PMITable& table) const
{
    // The exact comparison is enough to catch the default scale, which then needs no temporary
    // table and no copies.
    if (myScale == 1.0) {
        FeedInMillimetres(table);
        return;
    }
    // The converters draw in the file's millimetres; the finished entries
    // are copied over in the unit asked for.
    ModelData_PMITable millimetres = ModelData_PMITable::Create();
    FeedInMillimetres(millimetres);
    CATPMIG_AddScaledEntries(millimetres, myScale, table, myPartName);
}

void CATPMIG_PMITableProvider::FeedInMillimetres(ModelData_PMITable& table) const
{
    // The part is dereferenced unchecked, so it must not be null here.
    const CATRM_PMIStorage& storage = myPart->pmiStorage;
    CATPMIG_Context context(storage, table, myPartName);
    std::size_t number = 0;
    for (const auto& view : storage.views) {
        // Counted before the null test, so the warning gives the view's place in the storage: a
        // bad view after a null one is reported as view 2.
        ++number;
        if (!view) {
            continue;
        }
        if (!CATPMIG_ConverterHelper::HasValidPlane(*view)) {
            CATBase_Warn("PMI view " + std::to_string(number) + " of part '" + myPartName +
                         "' has no valid plane; its annotations were skipped.");
            continue;
        }
        for (const auto& entity : view->Annotations) {
            if (!entity) {
                continue;
            }
            bool isNew = false;
            const ModelData_PMIData data = CATPMIG_AnnotationConverter::Convert(*entity, *view, isNew, context);
            if (isNew) {
                table.Add(data);
            }
        }
    }
    // Nothing is converted in this pass, so it has to follow the loop over the views.
    for (const auto& capture : storage.captures) {
        if (!capture) {
            continue;
        }
        const ModelData_PMICamera camera(Point(capture->CameraPoint), Point(capture->CameraSecondPoint),
                                         ModelData_Direction(capture->CameraDirection[0], capture->CameraDirection[1],
                                                             capture->CameraDirection[2]));
        ModelData_PMISavedView savedView(camera, Base_UTF16String(capture->Name.c_str()));
        for (const auto& entity : capture->Annotations) {
            if (!entity) {
                continue;
            }
            // An entity without element hands over the empty element, which
            // the saved view ignores.
            const ModelData_PMIData& data = context.results[entity.get()];
            savedView.AddGraphicalElement(data.GraphicalElement());
        }
        // Added even when none of its annotations has an element, so the camera is kept.
        table.AddView(savedView);
    }
}

} // namespace ferrox::internal
