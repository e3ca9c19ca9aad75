/*
 * Builds a product model from two streams of the product storage: the document properties create
 * the model, and the "Data" stream supplies the specification container. The first container
 * record found is read into the model's objects, and the property step then runs on the filled
 * model.
 */
#include "base/CATRM_InvalidSource.h"
#include "model/CATBase_Models.h"
#include "model/CATRM_ModelPropertyStorageParser.h"
#include "osm/CATRM_OSMContainerReader.h"
#include "parse/CATRM_DataStreamReader.h"
#include "parse/CATRM_Parser.h"
#include "storage/CATRM_CompoundFileBuilder.h"
#include "storage/CATRM_FileHelper.h"
#include "storage/CATRM_PropertyStreamReader.h"

namespace ferrox::internal {

std::unique_ptr<CATBase_ProductModel> CATRM_ProductParser::Parse(const ferrox::Base_UTF16String& path,
                                                                 CATRM_CallBack* observer)
{
    const CATRM_CompoundFile file = CATRM_CompoundFileBuilder::Build(path);
    const CATRM_StgStorage& productStorage = file.GetStorageByUserID("CATProduct");
    const auto documentData =
        CATRM_FileHelper::GetStreamData(path, productStorage.GetStream("CATDocumentProperty"));
    auto model =
        std::make_unique<CATBase_ProductModel>(CATRM_PropertyStreamReader::ReadDocumentProperty(documentData));

    // These bytes and the blocks must outlive the container read: the pointer refers to a record
    // in the blocks, whose data is a view of these bytes.
    const auto data = CATRM_FileHelper::GetStreamData(path, productStorage.GetStream("Data"));
    const auto blocks = CATRM_DataStreamReader::Read(data);
    const CATDBSchema_ObjectSpecsModellerContainer* container = nullptr;
    for (const auto& block : blocks) {
        for (const auto& record : block.records) {
            // The cast overwrites the pointer with null for any other record type. Both breaks are
            // needed, or a later record would replace the first hit.
            container = dynamic_cast<const CATDBSchema_ObjectSpecsModellerContainer*>(record.get());
            if (container != nullptr) {
                break;
            }
        }
        if (container != nullptr) {
            break;
        }
    }
    if (container == nullptr) {
        RaiseInvalidSource("No specification container in the Data stream");
    }
    CATRM_OSMContainerReader reader;
    reader.SetFlags(false, false, true);
    // A product's objects go into the same list that a part uses for its own.
    reader.Read(container->data, *model, model->partSpecObjects, observer);
    CATRM_ModelPropertyStorageParser::Parse(*model);
    model->path = path;
    return model;
}

} // namespace ferrox::internal
