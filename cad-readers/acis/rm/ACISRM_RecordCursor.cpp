/*
 * Hands out the fields of one record as typed values, walking an index through a range of a token
 * vector that it shares and does not own. Each typed reader checks the tag of the next token first
 * and moves on only when it fits, so a refused field leaves the index on the offending token,
 * which Fail then reports. Bound and Interval are built from the simpler readers, and their length
 * in tokens depends on the flags they meet.
 */
#include "ACISRM_RecordCursor.h"

#include "ACISRM_Error.h"

namespace ferrox::internal {

void ACISRM_RecordCursor::Fail(const std::string& what) const {
  // Past the last field there is no token of this record to point at, so the offset given at
  // construction stands in.
  const std::size_t offset = myIndex < myEnd ? myTokens[myIndex].Offset : myEndOffset;
  throw ACISRM_Error("ACIS data: record " + std::to_string(myNumber) + " (" + myClassName + "): expected " + what +
                     " at offset " + std::to_string(offset));
}

const ACISRM_Token& ACISRM_RecordCursor::Peek() const {
  if (AtEnd()) {
    Fail("more fields");
  }
  return myTokens[myIndex];
}

const ACISRM_Token& ACISRM_RecordCursor::Peek(std::size_t ahead) const {
  if (ahead >= Left()) {
    Fail("more fields");
  }
  return myTokens[myIndex + ahead];
}

const ACISRM_Token& ACISRM_RecordCursor::Take() {
  const ACISRM_Token& token = Peek();
  ++myIndex;
  return token;
}

ACISBase_Pointer ACISRM_RecordCursor::Pointer() {
  // Testing AtEnd first matters for the message: Peek on a finished record would complain of "more
  // fields" instead of a pointer. The other typed readers do the same.
  if (AtEnd() || Peek().Tag != ACISRM_Tag::Pointer) Fail("a pointer");
  ACISBase_Pointer pointer;
  pointer.Number = static_cast<std::int32_t>(Take().Integer);
  return pointer;
}

std::int32_t ACISRM_RecordCursor::Integer() {
  if (AtEnd()) Fail("an integer");
  const ACISRM_Tag tag = Peek().Tag;
  // Narrow integers and enumeration values are accepted too, since the lexer stores all four kinds
  // in the token's Integer field.
  if (tag != ACISRM_Tag::Integer && tag != ACISRM_Tag::Enumeration && tag != ACISRM_Tag::Char &&
      tag != ACISRM_Tag::Short) {
    Fail("an integer");
  }
  return static_cast<std::int32_t>(Take().Integer);
}

double ACISRM_RecordCursor::Double() {
  if (AtEnd()) Fail("a number");
  const ACISRM_Tag tag = Peek().Tag;
  if (tag != ACISRM_Tag::Double && tag != ACISRM_Tag::Float) Fail("a number");
  return Take().Values[0];
}

bool ACISRM_RecordCursor::Logical() {
  if (AtEnd()) Fail("a logical");
  const ACISRM_Tag tag = Peek().Tag;
  if (tag != ACISRM_Tag::True && tag != ACISRM_Tag::False) Fail("a logical");
  return Take().Tag == ACISRM_Tag::True;
}

gp_XYZ ACISRM_RecordCursor::Position() {
  if (AtEnd()) Fail("a position or vector");
  const ACISRM_Tag tag = Peek().Tag;
  if (tag != ACISRM_Tag::Position && tag != ACISRM_Tag::Vector) Fail("a position or vector");
  const ACISRM_Token& token = Take();
  return gp_XYZ(token.Values[0], token.Values[1], token.Values[2]);
}

std::string ACISRM_RecordCursor::String() {
  if (AtEnd()) Fail("a string");
  const ACISRM_Tag tag = Peek().Tag;
  if (tag != ACISRM_Tag::String1 && tag != ACISRM_Tag::String2 && tag != ACISRM_Tag::String4 &&
      tag != ACISRM_Tag::Text4) {
    Fail("a string");
  }
  // Copies the text, as the token only views the input data.
  return std::string(Take().Text);
}

ACISGeom_Bound ACISRM_RecordCursor::Bound() {
  ACISGeom_Bound bound;
  bound.Set = Logical();
  // The number is there only when the flag is true. The tokens False, True, 2.5 read as an
  // interval thus give an unset Low and a High of 2.5, three tokens in all.
  if (bound.Set) {
    bound.Value = Double();
  }
  return bound;
}

ACISGeom_Interval ACISRM_RecordCursor::Interval() {
  ACISGeom_Interval interval;
  interval.Low = Bound();
  interval.High = Bound();
  return interval;
}

}  // namespace ferrox::internal
