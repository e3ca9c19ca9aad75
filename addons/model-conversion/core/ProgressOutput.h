#pragma once
// Reading tsnx's console bar from its standard output: the output is split
// into pieces at carriage returns, and a piece whose fourth character is "%"
// carries the bar's whole percentage in its first three characters.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Splits output, handed over in blocks of any size, into the pieces between
// carriage returns (without them).
class ProgressPieces {
public:
  using PieceHandler = std::function<void(std::string_view)>;

  // Hands every piece the block completes to the handler. Returns false, and
  // hands over nothing more, once an empty piece was met.
  bool feed(std::string_view block, const PieceHandler& handler);
  // At the end of the output: hands over the last piece, when it is not empty.
  void finish(const PieceHandler& handler);

private:
  std::string myPending;
  bool myStopped = false;
};

// The rising-percentage rule: a piece of at least 6 characters whose fourth is
// "%" gives its first three characters as a decimal integer (leading blanks
// skipped); it is reported when it exceeds the highest value reported so far,
// which starts at 1. Throws std::runtime_error("invalid stoi argument") when
// those characters hold no number.
// Whether a text occurs in output handed over in blocks of any size (a
// line of tsnx's log that the caller reports, such as the warning that a
// decimation dropped texture coordinates).
class OutputSearch {
public:
  explicit OutputSearch(std::string text) : myText(std::move(text)) {}
  void feed(std::string_view block);
  bool found() const noexcept { return myFound; }

private:
  std::string myText;
  std::string myTail; // the last characters that may begin the text
  bool myFound = false;
};

class RisingPercentage {
public:
  std::optional<int> take(std::string_view piece);
  int highest() const noexcept { return myHighest; }

private:
  int myHighest = 1;
};

} // namespace orv
