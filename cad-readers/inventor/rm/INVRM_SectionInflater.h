#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ferrox::internal {

// Finds a section's zlib stream in an entry and inflates it.
class INVRM_SectionInflater {
public:
  // Sections inflate to at most 2 GiB.
  static constexpr std::size_t kDefaultLimit = std::size_t(1) << 31;

  // The first position p where the bytes are 0x78 0x5E and the byte at
  // p + 6 is not 0; size when there is none.
  static std::size_t FindZlibStart(const std::uint8_t* data, std::size_t size);

  // Inflates the zlib stream (header included) at the start of the bytes up
  // to its end; bytes after it are ignored. Damaged or truncated data, or
  // none, throws boost::iostreams::zlib_error; output beyond limit or beyond
  // 1032 times the input plus 64 bytes throws INVRM_InflationError.
  static std::vector<std::uint8_t> Inflate(const std::uint8_t* data, std::size_t size,
                                           std::size_t limit = kDefaultLimit);

  // Candidate starts of the stream tried at most, in order.
  static constexpr int kMaxStarts = 16;

  // Inflate from the first position FindZlibStart gives from which a whole
  // stream inflates: a section's head may hold the two bytes itself (in an
  // identifier), so a start whose data does not inflate is passed over for
  // the next, up to kMaxStarts of them. Where none inflates, the first
  // start's error is thrown.
  static std::vector<std::uint8_t> InflateSection(const std::vector<std::uint8_t>& entry,
                                                  std::size_t limit = kDefaultLimit);
};

}  // namespace ferrox::internal
