/*
 * Builds a part model from the containers of one compound file. The optional drawing and standards
 * come first, because whether they could be read decides the flags for the part's own container
 * and whether PMI is parsed at the end. Specification objects, properties, geometry, visible
 * bodies and tessellation follow in that order. One container reader serves three reads, so its
 * flags are set anew before each.
 */
#include <vector>

#include "base/CATRM_CallBack.h"
#include "cgm/CATRM_CGMStreamReader.h"
#include "kit/Base/Base_ProgressScope.h"
#include "model/CATBase_Models.h"
#include "model/CATRM_ModelPropertyStorageParser.h"
#include "model/CATRM_MFBRPContainerReader.h"
#include "model/CATRM_SeeBodyContainerReader.h"
#include "osm/CATRM_OSMContainerReader.h"
#include "parse/CATRM_CGRReaders.h"
#include "parse/CATRM_Parser.h"
#include "pmi/CATRM_PMIParser.h"
#include "pmi/CATRM_StdContainerReader.h"
#include "storage/CATRM_CompoundFileBuilder.h"
#include "storage/CATRM_FileHelper.h"
#include "storage/CATRM_PropertyStreamReader.h"

namespace ferrox::internal {

std::unique_ptr<CATBase_PartModel> CATRM_PartParser::Parse(const ferrox::Base_UTF16String& path,
                                                           const ferrox::Base_ProgressStatus& status,
                                                           CATRM_CallBack* observer)
{
    ferrox::Base_ProgressScope scope(status, -1);
    const CATRM_CompoundFile file = CATRM_CompoundFileBuilder::Build(path);

    const CATRM_StgStorage& partStorage = file.GetStorageByUserID("CATPart");
    const auto documentData = CATRM_FileHelper::GetStreamData(path, partStorage.GetStream("CATDocumentProperty"));
    auto model = std::make_unique<CATBase_PartModel>(CATRM_PropertyStreamReader::ReadDocumentProperty(documentData));

    const unsigned release = file.release;
    // Clearing the low two bits groups releases by four, so this holds for 20 to 23: 23 gives 20,
    // 24 stays 24.
    const bool brepGraphGroup = (release & ~3u) == 20;
    if (observer != nullptr) {
        observer->NotifyRelease(file.release);
        observer->NotifyBRepGraphRelease(brepGraphGroup);
    }

    CATRM_OSMContainerReader containers;
    // The drawing and its standards are optional: any failure leaves them out.
    bool drawingRead = false;
    // The success flag is set last, so a throw midway leaves it false even if some objects already
    // reached the list.
    try {
        const auto data = file.GetContainerData("CATDrwCont");
        containers.SetFlags(false, true, true);
        containers.Read(data, *model, model->drawingSpecObjects, observer);
        drawingRead = true;
    } catch (...) {
    }
    bool standards = false;
    // The standards are tried only after a complete drawing read that gave at least four objects.
    if (drawingRead && model->drawingSpecObjects.size() >= 4) {
        try {
            const auto data = file.GetContainerData("CATStdCont");
            CATRM_StdContainerReader::Read(data, model->pmiStorage);
            standards = true;
        } catch (...) {
        }
    }

    {
        const auto data = file.GetContainerData("CATPrtCont");
        // Release 21 without standards gives true, false, true; release 25 gives true, true, false
        // without them and false, true, true with them.
        containers.SetFlags(!standards, !brepGraphGroup, brepGraphGroup || standards);
        containers.Read(data, *model, model->partSpecObjects, observer);
    }
    {
        // Unlike the drawing, a failure in this container or the part's passes to the caller.
        const auto data = file.GetContainerData("CATProdCont");
        containers.SetFlags(true, true, false);
        containers.Read(data, *model, model->productSpecObjects, observer);
    }

    CATRM_ModelPropertyStorageParser::Parse(*model);

    {
        const auto data = file.GetContainerData("CGMGeom");
        CATRM_CGMStreamReader::Read(data, *model, status);
    }
    // A cancel during the geometry read ends the parse with null, before the remaining containers
    // are read.
    if (status.WasCanceled()) {
        return nullptr;
    }

    if (brepGraphGroup) {
        CATRM_MFBRPContainerReader::ReadBrpGraph(file.GetContainerData("CATMFBRP"), *model);
    }
    CATRM_SeeBodyContainerReader::ReadVisibleBodies(file.GetContainerData("CATSeeBodyCont"), *model);
    model->path = path; // the tessellation's warnings name the file
    CATRM_CGRStreamReader::Read(file.GetContainerData("CATCGRCont"), *model);
    // The PMI step depends on the storage that the standards read was given to fill.
    if (standards) {
        CATRM_PMIParser::Parse(*model);
    }
    model->path = path;
    return model;
}

} // namespace ferrox::internal
