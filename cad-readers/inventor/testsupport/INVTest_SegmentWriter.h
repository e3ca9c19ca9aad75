#pragma once

#include <cstdint>
#include <vector>

namespace ferrox::internal {

// Builds a segment's M and B sections (uncompressed) from records: each
// record names its type code, which gets an index in the type table, and
// carries its body and, optionally, auxiliary data after it.
class INVTest_SegmentWriter {
public:
  using Bytes = std::vector<std::uint8_t>;

  // Returns the record's number in the B section (from 1).
  std::uint32_t Add(std::uint32_t typeCode, Bytes body, Bytes auxiliary = {});
  // The records added so far; the next one gets the number Count() + 1.
  std::uint32_t Count() const { return static_cast<std::uint32_t>(myRecords.size()); }
  // Sets bit 31 of every record-size word, as real files do.
  void SetSizeFlag(bool flag) { mySizeFlag = flag; }

  Bytes MSection() const;
  Bytes BSection() const;

  // Little-endian pieces for record bodies.
  static void U8(Bytes& out, std::uint8_t value) { out.push_back(value); }
  static void U16(Bytes& out, std::uint16_t value);
  static void U32(Bytes& out, std::uint32_t value);
  static void F64(Bytes& out, double value);
  // Auxiliary data with no items: an empty pair list, a type code and no
  // references.
  static Bytes EmptyAuxiliary();

private:
  struct Record {
    std::uint8_t typeIndex;
    Bytes body;
    Bytes auxiliary;
  };
  std::vector<std::uint32_t> myTypes;
  std::vector<Record> myRecords;
  bool mySizeFlag = true;
};

}  // namespace ferrox::internal
