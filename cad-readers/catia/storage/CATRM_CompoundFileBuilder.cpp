/*
 * Opens a file in a fixed order: storage tree, release check, then the map from user ids to
 * storages. The map is filled by a visitor that walks the tree and reads every storage-property
 * stream it meets. An unsupported release therefore stops the build before any storage property is
 * parsed.
 */
#include "storage/CATRM_CompoundFileBuilder.h"

#include <vector>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "storage/CATRM_CATIAVersionChecker.h"
#include "storage/CATRM_FileHelper.h"
#include "storage/CATRM_PropertyStreamReader.h"
#include "storage/CATRM_StgObjectVisitor.h"
#include "storage/CATRM_StgStream.h"
#include "storage/CATRM_StgTreeReader.h"
#include "storage/CATSchema_MarshalledObjects.h"

namespace ferrox::internal {

namespace {

// Maps each storage-property stream's user id to the storage holding it; the
// first storage met in the walk keeps an id.
class StoragesMapper : public CATRM_StgObjectVisitor
{
public:
    StoragesMapper(CATRM_CompoundFile& file, std::span<const unsigned char> bytes) : myFile(file), myBytes(bytes) {}

    bool EnterStorage(const CATRM_StgStorage& storage) override
    {
        // The top of the stack is the storage whose streams are being visited, so each entry must
        // be matched by the pop in LeaveStorage.
        myStack.push_back(&storage);
        return true;
    }
    void LeaveStorage(const CATRM_StgStorage&) override { myStack.pop_back(); }
    void VisitStream(const CATRM_StgStream& stream) override
    {
        if (stream.Name() != CATRM_CompoundFileBuilder::StoragePropertyStream || myStack.empty()) {
            return;
        }
        const auto data = CATRM_FileHelper::GetStreamData(myBytes, stream);
        const auto object = CATRM_PropertyStreamReader::ReadStorageProperty(data);
        const auto* property = dynamic_cast<const CATSchema_StorageProperty*>(object.get());
        if (property == nullptr) {
            // An unreadable property costs only this storage its user id; the walk goes on.
            CATBase_Warn("Storage " + myStack.back()->Name() + " has a storage property stream without a storage "
                         "property; it gets no user id");
            return;
        }
        // emplace leaves an existing entry alone, which is what makes the first storage with an id
        // win.
        myFile.storagesByUserId.emplace(property->userId, myStack.back());
    }

private:
    CATRM_CompoundFile& myFile;
    std::span<const unsigned char> myBytes;
    std::vector<const CATRM_StgStorage*> myStack;
};

} // namespace

CATRM_CompoundFile CATRM_CompoundFileBuilder::Build(const ferrox::Base_UTF16String& path)
{
    // Must outlive the call below, which reads from its bytes.
    const CATRM_MappedFile mapped = CATRM_FileHelper::Map(path);
    return Build(path, mapped.Bytes());
}

CATRM_CompoundFile CATRM_CompoundFileBuilder::Build(const ferrox::Base_UTF16String& path,
                                                    std::span<const unsigned char> bytes)
{
    CATRM_CompoundFile file;
    file.root = CATRM_StgTreeReader::Read(bytes);
    if (file.root == nullptr) {
        RaiseInvalidSource("No Stg root");
    }
    file.path = path;
    // Check follows file.root, so the null test has to come first.
    file.release = CATRM_CATIAVersionChecker::Check(file, bytes);
    file.storagesByUserId.max_load_factor(1.0f);
    StoragesMapper mapper(file, bytes);
    file.root->Accept(mapper);
    // The mapped pointers stay good when the file is moved, because root owns the storages on the
    // heap.
    return file;
}

} // namespace ferrox::internal
