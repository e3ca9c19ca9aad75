#pragma once

#include <cstddef>
#include <vector>

#include "ACISRM_RecordCursor.h"
#include "entities/ACISGeom_Subtype.h"

namespace ferrox::internal {

// Reads the subtype blocks ("{" subtype name … "}") over all the records of
// one read, wherever they are written: in spline surfaces and intcurves, in
// pcurves and tolerant coedges, nested in other blocks. Every block that is
// not a "ref" gets the next block number, in the order of its opening
// brace, nested blocks included; "ref <n>" stands for block n, with the
// curve and surface block n holds.
// - A block's curve is the first "nubs" (polynomial) or "nurbs" (rational)
//   curve in space at its own level (a degree then a closure); blocks of
//   curves in parameter space ("…par_cur") hold none, but their first
//   polynomial curve, of poles (u, v), as their curve in the parameters.
//   After a block's curve in space, the next two curves at its level
//   ("nubs" or "nullbs") are its curves in its two surfaces' parameters.
// - A block's surface is the last B-spline surface at its own level (two
//   degrees).
// - A "helix_int_cur" block gives its helix (its fields after the name).
// Nested blocks are blocks of their own, read alike; "nullbs" stands for no
// B-spline. A block without a readable B-spline gives none (the conversion
// leaves its face out). Blocks nest at most 64 deep; counts are checked
// against the tokens left before anything is reserved, and degrees above 25
// are refused.
class ACISRM_SubtypeReader {
public:
  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxDegree = 25;

  ACISGeom_Subtype ReadBlock(ACISRM_RecordCursor& cursor) { return Read(cursor, 1); }
  // ReadBlock where a block need not read: false, with the cursor and the
  // numbering as they were, when it does not.
  bool TryReadBlock(ACISRM_RecordCursor& cursor, ACISGeom_Subtype& block);
  // Reads the blocks among the rest of a record's tokens (those of classes
  // the reader does not read, pcurves, tolerant coedges, attributes), so
  // that later refs find them; a block that does not read as one is
  // numbered by its braces alone and holds nothing.
  void Skim(ACISRM_RecordCursor& cursor);
  std::size_t BlockCount() const noexcept { return myBlocks.size(); }

  // B-spline data after its "nubs"/"nurbs" name; false (cursor unchanged)
  // when it does not read. A curve of dimension 2 has poles (u, v), kept
  // with a Z of 0, and its fit tolerance only where a number follows (an
  // intcurve's curves in its surfaces' parameters have none).
  static bool ReadCurve(ACISRM_RecordCursor& cursor, bool rational, ACISGeom_BSplineCurve& curve, int dimension = 3);
  static bool ReadSurface(ACISRM_RecordCursor& cursor, bool rational, ACISGeom_BSplineSurface& surface);

private:
  ACISGeom_Subtype Read(ACISRM_RecordCursor& cursor, int depth);

  std::vector<ACISGeom_Subtype> myBlocks;
};

}  // namespace ferrox::internal
