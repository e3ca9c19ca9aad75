#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/Base/Base_UTF16String.h"
#include "storage/CATRM_StgStorage.h"

namespace ferrox::internal {

// An opened CATIA V5 file: its release, its storage tree, its path, and the
// storages by the user id their storage property gives them.
class CATRM_CompoundFile
{
public:
    std::uint8_t release = 0;
    std::unique_ptr<CATRM_StgStorage> root;
    ferrox::Base_UTF16String path;
    std::unordered_map<std::string, const CATRM_StgStorage*> storagesByUserId;

    // Raises "No storage with user id <id>" when no storage carries it.
    const CATRM_StgStorage& GetStorageByUserID(std::string_view userId) const;
    bool HasStorage(std::string_view userId) const;
    // The stream "Cont_" + the storage's name of that id's storage, read from
    // the file anew.
    std::vector<unsigned char> GetContainerData(std::string_view userId) const;
};

} // namespace ferrox::internal
