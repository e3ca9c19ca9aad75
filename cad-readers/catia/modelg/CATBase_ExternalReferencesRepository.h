#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "kit/Base/Base_UTF16String.h"
#include "kit/Base/Base_UTF16StringHash.h"
#include "kit/Exchange/Base_ReaderSharedData.h"
#include "kit/ModelData/ModelData_SceneGraphElement.h"
#include "model/CATBase_Models.h"

namespace ferrox::internal {

// The documents one product transfer refers to: each referenced file parsed
// once, whatever number of instances names it, and the references that could
// not be found, recorded per instance into the reader's record of missing
// external references (which outlives the transfer).
class CATBase_ExternalReferencesRepository
{
public:
    explicit CATBase_ExternalReferencesRepository(Base_ReaderSharedData::MissingReferenceTable& missing);

    // The parsed model of the file at the resolved path, parsed on the first
    // request; null when the parser gave none (that answer is kept too). A
    // file that fails to parse is logged ("Failed to parse referenced file
    // <path> due to: <text>") and its exception passes to the caller.
    std::shared_ptr<CATBase_BaseModel> GetModel(const Base_UTF16String& path);

    // CATModelG_Helper::FindExternalRefPath, asked once per distinct reference
    // and referring document in a transfer; a file found under a part's or
    // product's name that holds no CATIA V5 container counts as not found,
    // with a warning.
    Base_UTF16String Locate(const CATSchema_SymbolPropertyFilePath& record, const CATBase_Model* productModel);

    // Opens the frame of an instance being converted.
    void RegisterParentSGEForMissingExtRefs(const ModelData_SceneGraphElement& element);
    // Notes a stored path below the innermost frame (nothing without one).
    void RecordMissingReference(const Base_UTF16String& storedPath);
    // Closes the innermost frame; its list goes to the record unless the
    // element has a list there already, which stays as it is.
    void FlushRecordedMissingExtRefs();

    // How many files were parsed (a test hook).
    std::size_t ParseCount() const noexcept { return myParseCount; }

private:
    struct Frame
    {
        ModelData_SceneGraphElement element;
        std::vector<Base_UTF16String> missing;
    };

    std::vector<Frame> myFrames;
    Base_ReaderSharedData::MissingReferenceTable& myMissing;
    std::unordered_map<Base_UTF16String, std::shared_ptr<CATBase_BaseModel>, Base_UTF16StringHash> myModels;
    std::map<std::tuple<std::uint32_t, std::string, const CATBase_Model*>, Base_UTF16String> myLocated;
    std::size_t myParseCount = 0;
};

} // namespace ferrox::internal
