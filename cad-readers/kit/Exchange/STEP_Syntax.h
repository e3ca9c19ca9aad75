#pragma once

#include <istream>
#include <string>

namespace ferrox {

// The syntax of the data sections of a STEP file, checked before
// OpenCASCADE's parser sees them: each statement is "#id = NAME(...);" or a
// complex instance "#id = (NAME(...) NAME(...));", each parameter a value
// ($, *, a number, a string, a binary, an enumeration, a reference), a list
// of them or a typed value ("LENGTH_MEASURE(1.)"); outside the data
// sections each statement is a keyword or a header entity with its
// parameters. OpenCASCADE's parser
// takes up the text after a syntax error as best it can, and on some broken
// statements added a null entity to its model, on which its loading
// crashed. The text is read as STEP_FileScan reads it (the scan runs first
// and bounds the nesting of the lists).
class STEP_Syntax {
public:
  // The largest id (of an instance or in a reference) OpenCASCADE reads.
  static constexpr long long kMaxId = 2147483647;

  // Why the stream's text breaks the syntax ("#139: a string at line 5
  // where '(' belongs"), or empty.
  static std::string Fault(std::istream& in);
};

}  // namespace ferrox
