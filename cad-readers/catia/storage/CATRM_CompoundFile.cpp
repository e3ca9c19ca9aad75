/*
 * Looks storages up by user id in a map filled beforehand; GetContainerData then rereads the
 * container from the file at path.
 */
#include "storage/CATRM_CompoundFile.h"

#include "base/CATRM_InvalidSource.h"
#include "storage/CATRM_FileHelper.h"

namespace ferrox::internal {

const CATRM_StgStorage& CATRM_CompoundFile::GetStorageByUserID(std::string_view userId) const
{
    // The map is keyed by std::string and has no lookup by view, hence the temporary string.
    const auto found = storagesByUserId.find(std::string(userId));
    if (found == storagesByUserId.end()) {
        RaiseInvalidSource("No storage with user id " + std::string(userId));
    }
    return *found->second;
}

bool CATRM_CompoundFile::HasStorage(std::string_view userId) const
{
    return storagesByUserId.find(std::string(userId)) != storagesByUserId.end();
}

std::vector<unsigned char> CATRM_CompoundFile::GetContainerData(std::string_view userId) const
{
    return CATRM_FileHelper::GetContainerData(path, GetStorageByUserID(userId));
}

} // namespace ferrox::internal
