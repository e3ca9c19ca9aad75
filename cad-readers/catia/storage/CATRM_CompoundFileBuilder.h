#pragma once

#include <span>

#include "storage/CATRM_CompoundFile.h"

namespace ferrox::internal {

class CATRM_CompoundFileBuilder
{
public:
    // The stream every storage carries its storage property in.
    static constexpr const char* StoragePropertyStream = "CATStorageProperty";

    // Maps the file, reads its storage tree, checks its release and maps the
    // storages' user ids.
    static CATRM_CompoundFile Build(const ferrox::Base_UTF16String& path);
    // The same over bytes already at hand (the mapped file).
    static CATRM_CompoundFile Build(const ferrox::Base_UTF16String& path, std::span<const unsigned char> file);
};

} // namespace ferrox::internal
