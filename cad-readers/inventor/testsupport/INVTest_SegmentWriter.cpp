/*
 * Collects records and writes them as two matching sections. Add assigns each type code an index
 * at its first use; MSection then writes the record sizes and the type table, and BSection writes
 * the records themselves. Both walk the same list in the order of the Add calls, so the n-th size
 * belongs to the n-th record.
 */
#include "INVTest_SegmentWriter.h"

#include <algorithm>
#include <cstring>

namespace ferrox::internal {

void INVTest_SegmentWriter::U16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void INVTest_SegmentWriter::U32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

void INVTest_SegmentWriter::F64(Bytes& out, double value) {
  std::uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  out.insert(out.end(), bytes, bytes + 8);
}

INVTest_SegmentWriter::Bytes INVTest_SegmentWriter::EmptyAuxiliary() {
  Bytes out;
  U32(out, 0);
  U32(out, 0x0BADC0DE);
  U32(out, 0);
  return out;
}

std::uint32_t INVTest_SegmentWriter::Add(std::uint32_t typeCode, Bytes body, Bytes auxiliary) {
  auto found = std::find(myTypes.begin(), myTypes.end(), typeCode);
  if (found == myTypes.end()) {
    myTypes.push_back(typeCode);
    // The push may have moved the storage, so the iterator is taken anew.
    found = myTypes.end() - 1;
  }
  // The index is stored in one byte, so a segment can hold at most 256 distinct type codes.
  myRecords.push_back({static_cast<std::uint8_t>(found - myTypes.begin()), std::move(body), std::move(auxiliary)});
  return static_cast<std::uint32_t>(myRecords.size());
}

INVTest_SegmentWriter::Bytes INVTest_SegmentWriter::MSection() const {
  Bytes out(14, 0x4D);
  U32(out, static_cast<std::uint32_t>(myRecords.size()));
  for (const Record& record : myRecords) {
    // The size covers the body alone, without the four bytes before it or what follows it; a
    // 12-byte body gives 0x8000000C with the flag set.
    U32(out, static_cast<std::uint32_t>(record.body.size()) | (mySizeFlag ? 0x80000000u : 0u));
  }
  U32(out, 0);
  U32(out, 1);  // one A entry
  out.insert(out.end(), 10, 0xAA);
  U32(out, 0);
  U32(out, 1);  // one B entry
  out.insert(out.end(), 28, 0xBB);
  U32(out, 0);
  U32(out, static_cast<std::uint32_t>(myTypes.size()));
  for (std::uint32_t code : myTypes) {
    U32(out, code);
    out.insert(out.end(), 24, 0xCC);
  }
  U32(out, 0);
  return out;
}

INVTest_SegmentWriter::Bytes INVTest_SegmentWriter::BSection() const {
  Bytes out;
  for (const Record& record : myRecords) {
    out.push_back(record.typeIndex);
    out.insert(out.end(), {0x11, 0x22, 0x33});
    out.insert(out.end(), record.body.begin(), record.body.end());
    U32(out, 0xDDDDDDDD);
    // Tells whether auxiliary bytes follow. EmptyAuxiliary still counts as present, since it is 12
    // bytes long.
    out.push_back(record.auxiliary.empty() ? 0 : 1);
    out.insert(out.end(), record.auxiliary.begin(), record.auxiliary.end());
  }
  return out;
}

}  // namespace ferrox::internal
