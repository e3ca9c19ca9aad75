/*
 * Looks up two child storages by name, first for the version and then for the payload bytes, and
 * turns a CATRM_InvalidSource raised on the way into an empty result.
 */
#include "cgr/CATRM_UVRExtractor.h"

#include <memory>
#include <string_view>

#include "base/CATRM_InvalidSource.h"
#include "storage/CATRM_FileHelper.h"
#include "storage/CATRM_StgStorage.h"
#include "storage/CATRM_StgTreeReader.h"

namespace ferrox::internal {

namespace {

constexpr std::string_view MainStream = "MainDataStream";

// The reference points into the tree owned by the root, so the root must outlive its use.
const CATRM_StgStorage& ChildStorage(const CATRM_StgStorage& root, std::string_view name)
{
    for (const auto& child : root.Children()) {
        if (child->Name() == name) {
            if (const auto* storage = dynamic_cast<const CATRM_StgStorage*>(child.get())) {
                return *storage;
            }
            // The first child of that name decides: if it is not a storage, the search ends and
            // raises.
            break;
        }
    }
    throw CATRM_InvalidSource();
}

} // namespace

std::vector<unsigned char> CATRM_UVRExtractor::Extract(std::span<const unsigned char> file, unsigned& version)
{
    try {
        const std::unique_ptr<CATRM_StgStorage> root = CATRM_StgTreeReader::Read(file);
        if (!root) {
            return {};
        }
        const auto describe =
            CATRM_FileHelper::GetStreamData(file, ChildStorage(*root, "Describe").GetStream(MainStream));
        if (describe.size() < 4) {
            return {};
        }
        // Little-endian: bytes 1, 2, 0, 0 give 513. This is assigned before the payload lookup, so
        // a missing "SceneGraph" returns an empty result with the version already set.
        version = static_cast<unsigned>(describe[0]) | static_cast<unsigned>(describe[1]) << 8 |
                  static_cast<unsigned>(describe[2]) << 16 | static_cast<unsigned>(describe[3]) << 24;
        return CATRM_FileHelper::GetStreamData(file, ChildStorage(*root, "SceneGraph").GetStream(MainStream));
    } catch (const CATRM_InvalidSource&) {
        return {};
    }
}

} // namespace ferrox::internal
