/*
 * Picks progress out of text that arrives in blocks cut at arbitrary points. ProgressPieces and
 * OutputSearch carry unfinished text over to the next block, and RisingPercentage reads a number
 * from one piece.
 */
#include "ProgressOutput.h"

#include <algorithm>
#include <stdexcept>

namespace orv {

bool ProgressPieces::feed(std::string_view block, const PieceHandler& handler) {
  if (myStopped) return false;
  std::size_t begin = 0;
  for (std::size_t end = block.find('\r'); end != std::string_view::npos; end = block.find('\r', begin)) {
    std::string_view piece = block.substr(begin, end - begin);
    if (!myPending.empty()) {
      myPending.append(piece);
      // The piece now views myPending, so that buffer is cleared only after the handler returns.
      piece = myPending;
    }
    begin = end + 1;
    // Two carriage returns in a row end the splitting for good.
    if (piece.empty()) {
      myStopped = true;
      myPending.clear();
      return false;
    }
    handler(piece);
    myPending.clear();
  }
  myPending.append(block.substr(begin));
  return true;
}

void ProgressPieces::finish(const PieceHandler& handler) {
  if (!myStopped && !myPending.empty()) handler(myPending);
  myPending.clear();
  myStopped = true;
}

void OutputSearch::feed(std::string_view block) {
  if (myFound || myText.empty()) return;
  std::string joined = myTail;
  joined.append(block);
  if (joined.find(myText) != std::string::npos) {
    myFound = true;
    myTail.clear();
    return;
  }
  // One character less than the text is enough to find a match split across blocks.
  const std::size_t keep = std::min(joined.size(), myText.size() - 1);
  myTail = joined.substr(joined.size() - keep);
}

std::optional<int> RisingPercentage::take(std::string_view piece) {
  // The percentage fills three columns: " 42%  " gives 42.
  if (piece.size() < 6 || piece[3] != '%') return std::nullopt;
  int value = 0;
  try {
    value = std::stoi(std::string(piece.substr(0, 3)));
  } catch (const std::invalid_argument&) {
    // libstdc++ says only "stoi"; callers see one message.
    throw std::runtime_error("invalid stoi argument");
  }
  if (value <= myHighest) return std::nullopt;
  myHighest = value;
  return value;
}

} // namespace orv
