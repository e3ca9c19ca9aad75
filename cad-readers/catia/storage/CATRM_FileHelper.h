#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Base/Base_UTF16String.h"
#include "storage/CATRM_MappedFile.h"
#include "storage/CATRM_StgObjectDataInfo.h"

namespace ferrox::internal {

class CATRM_StgStorage;
class CATRM_StgStream;

// File access of the storage container: the file is mapped, never read as a
// whole, and a stream's chunks are gathered into one buffer when it is needed.
class CATRM_FileHelper
{
public:
    // Window of a mapping that starts at a multiple of the platform's
    // alignment: where the mapping starts, how long it is, and where the
    // requested bytes start in it.
    struct Window
    {
        std::uint64_t mapOffset = 0;
        std::uint64_t mapLength = 0;
        std::uint64_t viewOffset = 0;
    };
    static Window MappingWindow(std::uint64_t offset, std::uint64_t length, std::uint64_t alignment);

    // The whole file; an empty or unreadable file raises "Cannot map file".
    static CATRM_MappedFile Map(const ferrox::Base_UTF16String& path);
    // length bytes from offset on, mapped from the aligned offset below.
    static CATRM_MappedFile Map(const ferrox::Base_UTF16String& path, std::uint64_t offset, std::uint64_t length);

    // The object's chunks, gathered in list order from the file's bytes. The
    // total and every chunk are checked against the file before anything is
    // reserved; what names the object in messages.
    static std::vector<unsigned char> GetStgObjectData(std::span<const unsigned char> file,
                                                       const CATRM_StgObjectDataInfo& info,
                                                       std::string_view what = "stream");
    static std::vector<unsigned char> GetStreamData(std::span<const unsigned char> file,
                                                    const CATRM_StgStream& stream);
    // Maps the file up to the end of the stream's last-ending chunk only.
    static std::vector<unsigned char> GetStreamData(const ferrox::Base_UTF16String& path,
                                                    const CATRM_StgStream& stream);
    // The storage's stream "Cont_" + its name.
    static std::vector<unsigned char> GetContainerData(const ferrox::Base_UTF16String& path,
                                                       const CATRM_StgStorage& storage);

    static std::string ContainerStreamName(std::string_view storageName) { return "Cont_" + std::string(storageName); }
};

} // namespace ferrox::internal
