#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include "base/ACISBase_Model.h"

namespace ferrox::internal {

// Reads binary ACIS data with 4-byte integers (from "ASM BinaryFile4" on),
// versions 22000 to 22999, into a model of its live entities: the records
// before the history section ("Begin-of-ASM-History-Data"), or before the
// end marker ("End-of-ASM-data") when there is none. The history section
// holds old states of the model and is not read into it. Attribute records,
// "asmheader" and "wcs" are stepped over silently; records of other classes
// the reader does not read are kept as placeholders, with one warning per
// class ("ACIS: <n> records of class '<name>' not read").
//
// ReadFile refuses, with an error logged at level 4 ("ACIS data: …") and
// false: data that does not start with the marker, another version, an
// unknown tag, data ending before the end marker, a record field of the
// wrong kind, and a pointer outside the live entities or to a record of a
// class its field does not take. Every read is bounded by the data, counts
// are checked before anything is reserved, and subtype blocks nest at most
// 64 deep. The reader holds no global state; readers on several threads do
// not share anything.
class ACIS_Reader_Private {
public:
  ACIS_Reader_Private() = default;

  bool ReadFile(std::istream& stream);
  std::shared_ptr<ACISBase_Model> Model() const { return myModel; }

  // The reading itself, which throws ACISRM_Error.
  static std::shared_ptr<ACISBase_Model> Read(const std::uint8_t* data, std::size_t size);

  // Whether the data holds any live record besides its "asmheader": false
  // only for readable data whose live records end there (the history
  // section or the end marker follows). Reads the stream's first 64 KiB at
  // most; data it cannot tell from them counts as holding records.
  static bool HoldsRecords(std::istream& stream);

private:
  std::shared_ptr<ACISBase_Model> myModel;
};

}  // namespace ferrox::internal
