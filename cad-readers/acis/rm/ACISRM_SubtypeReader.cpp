#include "ACISRM_SubtypeReader.h"

#include <memory>

#include "ACISRM_Error.h"

namespace ferrox::internal {

namespace {

bool IsTag(const ACISRM_RecordCursor& cursor, ACISRM_Tag tag) { return !cursor.AtEnd() && cursor.Peek().Tag == tag; }

bool TakeInteger(ACISRM_RecordCursor& cursor, std::int32_t& value) {
  if (IsTag(cursor, ACISRM_Tag::Integer) || IsTag(cursor, ACISRM_Tag::Enumeration)) {
    value = static_cast<std::int32_t>(cursor.Take().Integer);
    return true;
  }
  return false;
}

bool TakeDouble(ACISRM_RecordCursor& cursor, double& value) {
  if (IsTag(cursor, ACISRM_Tag::Double) || IsTag(cursor, ACISRM_Tag::Float)) {
    value = cursor.Take().Values[0];
    return true;
  }
  return false;
}

// count (knot, multiplicity) pairs; the sum of the multiplicities.
bool TakeKnots(ACISRM_RecordCursor& cursor, std::int32_t count, std::vector<double>& knots, std::vector<int>& mults,
               long long& sum) {
  if (count < 2 || cursor.Left() / 2 < static_cast<std::size_t>(count)) {
    return false;
  }
  knots.reserve(count);
  mults.reserve(count);
  sum = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    double knot;
    std::int32_t mult;
    if (!TakeDouble(cursor, knot) || !TakeInteger(cursor, mult) || mult < 1 || (i > 0 && !(knot > knots.back()))) {
      return false;
    }
    knots.push_back(knot);
    mults.push_back(mult);
    sum += mult;
  }
  return true;
}

// count poles of three coordinates, or of two (u, v) for a curve in a
// surface's parameters, each followed by its weight when rational.
bool TakePoles(ACISRM_RecordCursor& cursor, long long count, bool rational, std::vector<gp_XYZ>& poles,
               std::vector<double>& weights, int dimension = 3) {
  const std::size_t per = static_cast<std::size_t>(dimension) + (rational ? 1 : 0);
  if (count < 2 || static_cast<unsigned long long>(count) > cursor.Left() / per) {
    return false;
  }
  poles.reserve(static_cast<std::size_t>(count));
  if (rational) weights.reserve(static_cast<std::size_t>(count));
  for (long long i = 0; i < count; ++i) {
    double x, y, z = 0.0;
    if (!TakeDouble(cursor, x) || !TakeDouble(cursor, y) || (dimension == 3 && !TakeDouble(cursor, z))) return false;
    poles.emplace_back(x, y, z);
    if (rational) {
      double w;
      if (!TakeDouble(cursor, w) || !(w > 0.0)) return false;
      weights.push_back(w);
    }
  }
  return true;
}

// A rational surface names the directions it is rational in ("both", "u"
// or "v") before its closures; its poles all carry weights either way.
bool TakeRationality(ACISRM_RecordCursor& cursor) {
  if (!cursor.AtEnd() && (cursor.Peek().IsText("both") || cursor.Peek().IsText("u") || cursor.Peek().IsText("v"))) {
    cursor.Take();
  }
  return true;
}

bool DegreeFits(std::int32_t degree) { return degree >= 1 && degree <= ACISRM_SubtypeReader::kMaxDegree; }

bool IsSurfaceData(const ACISRM_RecordCursor& cursor) {
  return cursor.Left() >= 2 && cursor.Peek().Tag == ACISRM_Tag::Integer && cursor.Peek(1).Tag == ACISRM_Tag::Integer;
}

bool TakeVector(ACISRM_RecordCursor& cursor, gp_XYZ& value) {
  if (IsTag(cursor, ACISRM_Tag::Position) || IsTag(cursor, ACISRM_Tag::Vector)) {
    const ACISRM_Token& token = cursor.Take();
    value.SetCoord(token.Values[0], token.Values[1], token.Values[2]);
    return true;
  }
  return false;
}

bool TakeBound(ACISRM_RecordCursor& cursor, double& value) {
  return IsTag(cursor, ACISRM_Tag::True) && (cursor.Take(), TakeDouble(cursor, value));
}

// A helix block's fields after its name: a version number, the parameter
// range as two set bounds, the centre, the two radius vectors, the pitch
// vector, the taper and the axis; false (cursor unchanged) when they do not
// read.
bool TakeHelix(ACISRM_RecordCursor& cursor, ACISGeom_Helix& helix) {
  const std::size_t start = cursor.Index();
  std::int32_t version = 0;
  const bool ok = TakeInteger(cursor, version) && TakeBound(cursor, helix.Low) && TakeBound(cursor, helix.High) &&
                  TakeVector(cursor, helix.Centre) && TakeVector(cursor, helix.Major) &&
                  TakeVector(cursor, helix.Minor) && TakeVector(cursor, helix.Pitch) &&
                  TakeDouble(cursor, helix.Taper) && TakeVector(cursor, helix.Axis);
  if (!ok) cursor.Seek(start);
  return ok;
}

}  // namespace

bool ACISRM_SubtypeReader::ReadCurve(ACISRM_RecordCursor& cursor, bool rational, ACISGeom_BSplineCurve& curve,
                                     int dimension) {
  const std::size_t start = cursor.Index();
  ACISGeom_BSplineCurve read;
  read.Rational = rational;
  std::int32_t degree, count;
  long long sum = 0;
  const bool ok = TakeInteger(cursor, degree) && DegreeFits(degree) && TakeInteger(cursor, read.Closure) &&
                  TakeInteger(cursor, count) && TakeKnots(cursor, count, read.Knots, read.Multiplicities, sum) &&
                  TakePoles(cursor, sum - degree + 1, rational, read.Poles, read.Weights, dimension) &&
                  (TakeDouble(cursor, read.FitTolerance) || dimension == 2);
  if (!ok) {
    cursor.Seek(start);
    return false;
  }
  read.Degree = degree;
  curve = std::move(read);
  return true;
}

bool ACISRM_SubtypeReader::ReadSurface(ACISRM_RecordCursor& cursor, bool rational, ACISGeom_BSplineSurface& surface) {
  const std::size_t start = cursor.Index();
  ACISGeom_BSplineSurface read;
  read.Rational = rational;
  std::int32_t uDegree, vDegree, uCount, vCount;
  long long uSum = 0, vSum = 0;
  bool ok = TakeInteger(cursor, uDegree) && DegreeFits(uDegree) && TakeInteger(cursor, vDegree) &&
            DegreeFits(vDegree) && (!rational || TakeRationality(cursor)) && TakeInteger(cursor, read.UClosure) && TakeInteger(cursor, read.VClosure) &&
            TakeInteger(cursor, read.USingularity) && TakeInteger(cursor, read.VSingularity) &&
            TakeInteger(cursor, uCount) && TakeInteger(cursor, vCount) &&
            TakeKnots(cursor, uCount, read.UKnots, read.UMultiplicities, uSum) &&
            TakeKnots(cursor, vCount, read.VKnots, read.VMultiplicities, vSum);
  if (ok) {
    const long long nu = uSum - uDegree + 1, nv = vSum - vDegree + 1;
    // The product is checked against the tokens left before it is formed in
    // full: each factor is at most the token count.
    ok = nu >= 2 && nv >= 2 && static_cast<unsigned long long>(nu) <= cursor.Left() &&
         static_cast<unsigned long long>(nv) <= cursor.Left() &&
         TakePoles(cursor, nu * nv, rational, read.Poles, read.Weights) && TakeDouble(cursor, read.FitTolerance);
    read.UCount = static_cast<int>(nu);
    read.VCount = static_cast<int>(nv);
  }
  if (!ok) {
    cursor.Seek(start);
    return false;
  }
  read.UDegree = uDegree;
  read.VDegree = vDegree;
  surface = std::move(read);
  return true;
}

bool ACISRM_SubtypeReader::TryReadBlock(ACISRM_RecordCursor& cursor, ACISGeom_Subtype& block) {
  const std::size_t at = cursor.Index();
  const std::size_t blocks = myBlocks.size();
  try {
    block = Read(cursor, 1);
    return true;
  } catch (const ACISRM_Error&) {
    myBlocks.resize(blocks);
    cursor.Seek(at);
    return false;
  }
}

void ACISRM_SubtypeReader::Skim(ACISRM_RecordCursor& cursor) {
  int depth = 0;
  while (!cursor.AtEnd()) {
    const std::size_t at = cursor.Index();
    const ACISRM_Token& token = cursor.Take();
    if (token.Tag == ACISRM_Tag::Close) {
      depth = depth > 0 ? depth - 1 : 0;
      continue;
    }
    if (token.Tag != ACISRM_Tag::Open) continue;
    if (depth + 1 > kMaxDepth) {
      throw ACISRM_Error("ACIS data: subtype blocks nest deeper than " + std::to_string(kMaxDepth) +
                         " levels at offset " + std::to_string(token.Offset));
    }
    // A whole block here (a pcurve's, a tolerant coedge's) is read as any
    // other, so that the curve and surface it holds are there for the refs
    // that later records make to it.
    const std::size_t blocks = myBlocks.size();
    cursor.Seek(at);
    try {
      Read(cursor, depth + 1);
      continue;
    } catch (const ACISRM_Error&) {
      myBlocks.resize(blocks);
      cursor.Seek(at + 1);
    }
    // A block that does not read as one (no name, no end within the
    // record, a ref to no block) is numbered by its braces alone.
    ++depth;
    if (cursor.AtEnd() || !cursor.Peek().IsText("ref")) {
      ACISGeom_Subtype block;
      if (!cursor.AtEnd() && cursor.Peek().IsName()) block.Name = std::string(cursor.Peek().Text);
      myBlocks.push_back(std::move(block));
    }
  }
}

ACISGeom_Subtype ACISRM_SubtypeReader::Read(ACISRM_RecordCursor& cursor, int depth) {
  if (!IsTag(cursor, ACISRM_Tag::Open)) {
    cursor.Fail("a subtype block");
  }
  const std::size_t openOffset = cursor.Take().Offset;
  if (depth > kMaxDepth) {
    throw ACISRM_Error("ACIS data: subtype blocks nest deeper than " + std::to_string(kMaxDepth) + " levels at offset " +
                       std::to_string(openOffset));
  }
  if (cursor.AtEnd() || !cursor.Peek().IsName()) {
    cursor.Fail("a subtype name");
  }
  ACISGeom_Subtype result;
  result.Name = std::string(cursor.Take().Text);
  if (result.Name == "ref") {
    const std::int32_t number = cursor.Integer();
    if (number < 0 || static_cast<std::size_t>(number) >= myBlocks.size()) {
      throw ACISRM_Error("ACIS data: record " + std::to_string(cursor.Number()) + " (" + cursor.ClassName() +
                         "): ref " + std::to_string(number) + " names none of the " + std::to_string(myBlocks.size()) +
                         " blocks before it");
    }
    if (!IsTag(cursor, ACISRM_Tag::Close)) cursor.Fail("the end of a subtype block");
    cursor.Take();
    return myBlocks[static_cast<std::size_t>(number)];
  }
  // Curves in parameter space ("…par_cur" blocks) have two coordinates per
  // pole: they give no curve in space but their curve in the parameters.
  const bool planar = result.Name.size() >= 7 && result.Name.compare(result.Name.size() - 7, 7, "par_cur") == 0;
  const std::size_t number = myBlocks.size();
  myBlocks.emplace_back();
  myBlocks.back().Name = result.Name;
  if (result.Name == "helix_int_cur") {
    ACISGeom_Helix helix;
    if (TakeHelix(cursor, helix)) result.Helix = std::make_shared<const ACISGeom_Helix>(helix);
  }
  std::size_t surfaceCurves = 0;  // of an intcurve block, after its curve in space
  while (!IsTag(cursor, ACISRM_Tag::Close)) {
    if (cursor.AtEnd()) {
      cursor.Fail("the end of a subtype block");
    }
    if (IsTag(cursor, ACISRM_Tag::Open)) {
      Read(cursor, depth + 1);
      continue;
    }
    const ACISRM_Token& token = cursor.Take();
    if (token.IsText("nullbs") && result.Curve && surfaceCurves < 2) {
      ++surfaceCurves;
      continue;
    }
    if (!token.IsText("nubs") && !token.IsText("nurbs")) {
      continue;
    }
    const bool rational = token.Text == "nurbs";
    // A curve's degree is followed by its closure (an enumeration), a
    // surface's by its second degree (an integer).
    if (IsSurfaceData(cursor)) {
      ACISGeom_BSplineSurface surface;
      if (ReadSurface(cursor, rational, surface)) {
        result.Surface = std::make_shared<const ACISGeom_BSplineSurface>(std::move(surface));
      }
    } else if (!planar && !result.Curve) {
      ACISGeom_BSplineCurve curve;
      if (ReadCurve(cursor, rational, curve)) {
        result.Curve = std::make_shared<const ACISGeom_BSplineCurve>(std::move(curve));
      }
    } else if (!planar && surfaceCurves < 2) {
      // A rational one's layout is not known from the files: it gives none.
      const std::size_t slot = surfaceCurves++;
      ACISGeom_BSplineCurve curve;
      if (!rational && ReadCurve(cursor, false, curve, 2)) {
        result.SurfaceCurves[slot] = std::make_shared<const ACISGeom_BSplineCurve>(std::move(curve));
      }
    } else if (planar && !rational && !result.Curve2d) {
      // The layout of a rational curve in the parameters is not known from
      // the files; such a block gives no curve.
      ACISGeom_BSplineCurve curve;
      if (ReadCurve(cursor, false, curve, 2)) {
        result.Curve2d = std::make_shared<const ACISGeom_BSplineCurve>(std::move(curve));
      }
    }
  }
  cursor.Take();
  myBlocks[number] = result;
  return result;
}

}  // namespace ferrox::internal
