/*
 * Parses the bytes into a storage tree, then uses the tree's stream entry to fetch that one
 * stream's content from the same bytes.
 */
#include "rm/DS3DXMLRM_SkeletonExtractor.h"

#include <memory>
#include <span>

#include "base/CATRM_InvalidSource.h"
#include "storage/CATRM_FileHelper.h"
#include "storage/CATRM_StgStorage.h"
#include "storage/CATRM_StgTreeReader.h"

namespace ferrox::internal {

std::vector<std::uint8_t> DS3DXMLRM_SkeletonExtractor::Extract(const Base_ByteView& bytes) {
  const std::span<const unsigned char> file(bytes.cursor, bytes.end);
  try {
    const std::unique_ptr<CATRM_StgStorage> root = CATRM_StgTreeReader::Read(file);
    // No tree gives the same empty result as an invalid container, so callers need only test for
    // empty.
    if (!root) return {};
    const std::vector<unsigned char> data = CATRM_FileHelper::GetStreamData(file, root->GetStream("Skeleton"));
    return std::vector<std::uint8_t>(data.begin(), data.end());
  } catch (const CATRM_InvalidSource&) {
    return {};
  }
}

}  // namespace ferrox::internal
