#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gp_XYZ.hxx>

#include "ACISRM_Token.h"
#include "base/ACISBase_Pointer.h"
#include "entities/ACISGeom_Interval.h"

namespace ferrox::internal {

// Reads one record's fields from its tokens, in order. A field of another
// kind than expected, or a record that ends before it, throws ACISRM_Error
// "ACIS data: record <n> (<class>): expected <what> at offset <o>". Fields
// after those a class reads are ignored.
class ACISRM_RecordCursor {
public:
  ACISRM_RecordCursor(const std::vector<ACISRM_Token>& tokens, std::size_t begin, std::size_t end, std::int32_t number,
                      const std::string& className, std::size_t endOffset)
      : myTokens(tokens), myIndex(begin), myEnd(end), myNumber(number), myClassName(className), myEndOffset(endOffset) {}

  bool AtEnd() const noexcept { return myIndex >= myEnd; }
  std::size_t Index() const noexcept { return myIndex; }
  std::size_t End() const noexcept { return myEnd; }
  void Seek(std::size_t index) noexcept { myIndex = index; }
  std::size_t Left() const noexcept { return myEnd - myIndex; }
  const ACISRM_Token& Peek() const;
  // The token `ahead` places after the next one (0: the next one).
  const ACISRM_Token& Peek(std::size_t ahead) const;
  const ACISRM_Token& Take();

  ACISBase_Pointer Pointer();
  std::int32_t Integer();  // an integer or an enumeration value
  double Double();
  bool Logical();
  gp_XYZ Position();  // a position or a vector
  gp_XYZ Vector() { return Position(); }
  std::string String();
  ACISGeom_Bound Bound();
  ACISGeom_Interval Interval();

  [[noreturn]] void Fail(const std::string& what) const;
  std::int32_t Number() const noexcept { return myNumber; }
  const std::string& ClassName() const noexcept { return myClassName; }

private:
  const std::vector<ACISRM_Token>& myTokens;
  std::size_t myIndex;
  std::size_t myEnd;
  std::int32_t myNumber;
  const std::string& myClassName;
  std::size_t myEndOffset;
};

}  // namespace ferrox::internal
