#pragma once

#include <cstddef>
#include <vector>

#include "ACISRM_RecordCursor.h"
#include "entities/ACISGeom_Subtype.h"

namespace ferrox::internal {

// Reads the subtype blocks ("{" subtype name … "}") of spline surfaces and
// intcurves, over all the records of one read. Every block that is not a
// "ref" gets the next block number, in the order of its opening brace,
// nested blocks included; "ref <n>" stands for block n.
// - An intcurve's curve is the first "nubs" (polynomial) or "nurbs"
//   (rational) B-spline at its block's own level.
// - A spline surface's surface is the last one at its block's own level.
// Nested blocks are read as blocks of the same kind and numbered, and
// otherwise stepped over; "nullbs" stands for no B-spline. A block without a
// readable B-spline gives none (the conversion leaves its face out). Blocks
// nest at most 64 deep; counts are checked against the tokens left before
// anything is reserved, and degrees above 25 are refused.
class ACISRM_SubtypeReader {
public:
  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxDegree = 25;

  enum class Kind { Curve, Surface };

  ACISGeom_Subtype ReadBlock(ACISRM_RecordCursor& cursor, Kind kind) { return Read(cursor, kind, 1); }
  // Numbers the blocks among the rest of a record's tokens (those of
  // classes the reader does not read, pcurves, attributes), so that later
  // refs name the right blocks; they give no B-spline.
  void Skim(ACISRM_RecordCursor& cursor);
  std::size_t BlockCount() const noexcept { return myBlocks.size(); }

  // B-spline data after its "nubs"/"nurbs" name; false (cursor unchanged)
  // when it does not read.
  static bool ReadCurve(ACISRM_RecordCursor& cursor, bool rational, ACISGeom_BSplineCurve& curve);
  static bool ReadSurface(ACISRM_RecordCursor& cursor, bool rational, ACISGeom_BSplineSurface& surface);

private:
  ACISGeom_Subtype Read(ACISRM_RecordCursor& cursor, Kind kind, int depth);

  std::vector<ACISGeom_Subtype> myBlocks;
};

}  // namespace ferrox::internal
