/*
 * Turns the bytes of a storage container into a tree of tessellation entities on a model. Both
 * stream overloads go through one helper, which extracts payload and version, pastes the records
 * into a local handle and assigns the target last. They differ in what an error costs: it ends the
 * read of a CGR model, while a part goes on without tessellation.
 */
#include "parse/CATRM_CGRReaders.h"

#include <string>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "cgr/CATRM_CGRDriverContext.h"
#include "cgr/CATRM_UVRExtractor.h"
#include "cgr/CATRM_UVRParser.h"
#include "cgr/CATRM_UVRSource.h"
#include "kit/Base/Base_ProgressScope.h"
#include "model/CATBase_Models.h"
#include "storage/CATRM_FileHelper.h"

namespace ferrox::internal {

namespace {

constexpr std::int32_t CatiaStreamKind = 2;

// Reads the container's records into the target; `offset` is where the
// read of the payload stopped. A failing payload leaves the target empty.
void ReadRecords(std::span<const unsigned char> data, CATCGRSchema_EntityHandle& target, std::size_t& offset)
{
    if (data.empty()) {
        return;
    }
    unsigned version = 0;
    const std::vector<unsigned char> payload = CATRM_UVRExtractor::Extract(data, version);
    // Finding nothing is no error at this level: a part stays without tessellation, and the CGR
    // parser raises on the null root.
    if (payload.empty() || version == 0) {
        return;
    }
    CATRM_UVRSource source(payload.data(), payload.size());
    CATRM_CGRDriverContext context(CatiaStreamKind, version);
    // Pasting into a local handle means a throw skips the assignment to the target below.
    CATCGRSchema_EntityHandle root = target;
    try {
        CATRM_UVRParser::DoPaste(source, root, context, nullptr);
    } catch (...) {
        // The source is gone once the exception leaves this function, so its position is saved
        // first.
        offset = source.Offset();
        throw;
    }
    context.WarnSkippedCodes();
    target = std::move(root);
}

} // namespace

void CATRM_CGRStreamReader::Read(std::span<const unsigned char> data, CATBase_CGRModel& model)
{
    std::size_t offset = 0;
    ReadRecords(data, model.root, offset);
}

void CATRM_CGRStreamReader::Read(std::span<const unsigned char> data, CATBase_PartModel& model)
{
    std::size_t offset = 0;
    try {
        ReadRecords(data, model.tessellationRoot, offset);
    } catch (const CATRM_InvalidSource& error) {
        model.tessellationRoot.reset();
        CATBase_Warn("Tessellation of " + model.path.ToUTF8().String() + " dropped at byte " +
                     std::to_string(offset) + ": " + error.what());
    }
}

std::unique_ptr<CATBase_BaseModel> CATRM_CGRParser::Parse(const ferrox::Base_UTF16String& path,
                                                          const ferrox::Base_ProgressStatus& status)
{
    // Cancellation is tested once, before the file is mapped.
    if (status.WasCanceled()) {
        return nullptr;
    }
    const ferrox::Base_ProgressScope scope(status);
    auto model = std::make_unique<CATBase_CGRModel>();
    model->path = path;
    const CATRM_MappedFile file = CATRM_FileHelper::Map(path);
    CATRM_CGRStreamReader::Read(file.Bytes(), *model);
    if (!model->root) {
        throw CATRM_InvalidSource();
    }
    return model;
}

} // namespace ferrox::internal
