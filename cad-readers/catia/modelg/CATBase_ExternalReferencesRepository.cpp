/*
 * Resolves the external references of a product and keeps the answers for later instances. Locate
 * turns a stored reference into a file path, or an empty string when there is no usable file, and
 * GetModel parses the file at a path. Separately, a stack of frames gathers the missing paths of
 * the instance being converted; each frame opened by a register call has to be closed by one
 * flush, which moves its list into the caller's table.
 */
#include "modelg/CATBase_ExternalReferencesRepository.h"

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "modelg/CATModelG_ExternalRefPath.h"
#include "base/CATBase_Helper.h"
#include "base/CATBase_Warnings.h"
#include "kit/Base/Base_FileSystemHelper.h"
#include "parse/CATRM_Parser.h"
#include "storage/CATRM_StgTreeReader.h"

#include <array>
#include <fstream>

namespace ferrox::internal {

namespace {

// Whether a file named as a part or product holds a CATIA V5 container, by
// its first bytes; other kinds are left to their parsers.
bool HoldsWhatItsNameSays(const Base_UTF16String& path)
{
    const int type = CATBase_Helper::GetFileTypeFromPath(path);
    if (type != CATBase_Helper::Part && type != CATBase_Helper::Product) {
        return true;
    }
    std::array<unsigned char, 8> head{};
    std::ifstream file(Base_FileSystemHelper::ToBoostPath(path).string(), std::ios::binary);
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // gcount is the number of bytes really read, 0 when the file could not be opened, so a short
    // file is judged only by what it holds.
    return CATRM_StgTreeReader::HasSignature(std::span<const unsigned char>(head.data(), static_cast<std::size_t>(file.gcount())));
}

} // namespace

CATBase_ExternalReferencesRepository::CATBase_ExternalReferencesRepository(
    Base_ReaderSharedData::MissingReferenceTable& missing)
    : myMissing(missing)
{
}

std::shared_ptr<CATBase_BaseModel> CATBase_ExternalReferencesRepository::GetModel(const Base_UTF16String& path)
{
    // The test is for the entry and not for the pointer, so a stored null model is also a hit and
    // is not parsed again.
    if (const auto known = myModels.find(path); known != myModels.end()) {
        return known->second;
    }
    // Counted before the attempt, so a parse that throws counts too.
    ++myParseCount;
    std::shared_ptr<CATBase_BaseModel> model;
    try {
        // A status of its own: the reader's belongs to the reading of the
        // product file.
        const Base_ProgressStatus status;
        model = CATRM_Parser::Parse(path, status);
    } catch (const Base_Exception& error) {
        Base_Logger& logger = Base_Logger::GlobalInstance();
        if (logger.CanAccept(Base_Logger::Error)) {
            logger.ForcedLog(Base_Logger::Error,
                             Base_UTF16String("Failed to parse referenced file ") + path +
                                 Base_UTF16String(" due to: ") + error.What(),
                             {__FILE__, __func__, __LINE__});
        }
        // Leaving here skips the emplace below, so a failed file is not remembered and the next
        // request parses it again.
        throw;
    }
    myModels.emplace(path, model);
    return model;
}

Base_UTF16String CATBase_ExternalReferencesRepository::Locate(const CATSchema_SymbolPropertyFilePath& record,
                                                               const CATBase_Model* productModel)
{
    // The referring model is compared by address: the same stored path asked for by another
    // document is searched anew.
    auto key = std::make_tuple(record.locationKind, record.path, productModel);
    if (const auto known = myLocated.find(key); known != myLocated.end()) {
        return known->second;
    }
    Base_UTF16String found = CATModelG_Helper::FindExternalRefPath(record, productModel);
    // A file of the name that holds something else (another program's file,
    // a placeholder) is no part: it counts as missing.
    if (found.Length() != 0 && !HoldsWhatItsNameSays(found)) {
        CATBase_Warn("Referenced file " + found.ToUTF8().String() +
                     " is not a CATIA V5 file; the reference counts as missing");
        found = Base_UTF16String();
    }
    // An empty result is stored as well, so a missing file is searched for, and a rejected one
    // warned about, once per key.
    myLocated.emplace(std::move(key), found);
    return found;
}

void CATBase_ExternalReferencesRepository::RegisterParentSGEForMissingExtRefs(const ModelData_SceneGraphElement& element)
{
    // Frames nest: with A registered and then B, a recorded path goes to B alone, and after one
    // flush the next goes to A.
    myFrames.push_back({element, {}});
}

void CATBase_ExternalReferencesRepository::RecordMissingReference(const Base_UTF16String& storedPath)
{
    if (!myFrames.empty()) {
        myFrames.back().missing.push_back(storedPath);
    }
}

void CATBase_ExternalReferencesRepository::FlushRecordedMissingExtRefs()
{
    if (myFrames.empty()) {
        return;
    }
    Frame& frame = myFrames.back();
    // An instance with nothing missing gets no entry, but its frame is still popped below so that
    // the enclosing one becomes current again.
    if (!frame.missing.empty()) {
        // An element with a list keeps it.
        myMissing.emplace(frame.element, std::move(frame.missing));
    }
    myFrames.pop_back();
}

} // namespace ferrox::internal
