// Loads arbitrary solver stores: the bytes describe a sequence of entries
// (level prefix, key, kind, shape, elements) put into a Serializer, which is
// then loaded into a hierarchy and an optimizer state. A store that loads is
// swept once per level and field, so every index the load accepted is used.
#include "remesher/Optimizer.h"
#include "remesher/Serializer.h"
#include "remesher/Smoothing.h"

#include <cstring>
#include <iostream>
#include <stdexcept>

using namespace instantMeshes;

namespace {

// Reading past the end yields zeros instead of failing, so an entry cut off by the end of the
// input is still completed, with zero bytes for the rest.
class Reader {
public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Assembles the bytes low first whatever the host's byte order: 1, 2, 0, 0 gives 513.
  uint32_t word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= uint32_t(byte()) << (8 * i);
    return w;
  }
  // Takes the word's bits as a float, so NaN, infinities and denormals can reach the store.
  float number() {
    const uint32_t w = word();
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Input bytes pick a key by position modulo the table's length, so inserting or reordering names
// changes what saved inputs mean.
const char* const kKeys[] = {"levels", "iterations_O", "iterations_Q", "totalSize", "scale", "F", "E2E", "frozenO",
                             "frozenQ", "V", "N", "A", "O", "Q", "toLower", "toUpper", "CQ", "CQw", "CO", "COw",
                             "phases", "adj_id", "adj_ivar", "adj_weight", "running", "optimizeOrientations",
                             "optimizePositions", "hierarchical", "progress", "extrinsic", "levelIterations", "rosy",
                             "posy", "lastUpdate", "level"};

// Shapes are small (at most 15 x 63) so that every input stays cheap.
void addEntry(Reader& in, Serializer& store) {
  const uint8_t level = in.byte();
  const std::string key = kKeys[in.byte() % (sizeof kKeys / sizeof *kKeys)];
  const uint8_t kind = in.byte() % 8;
  // Levels 0 to 3 nest the entry under that prefix; 4 to 255 leave it at the top. The pop at the
  // end must test the same condition.
  if (level < 4) store.push(std::to_string(level));
  // Either extent can be 0, so empty matrices are stored too.
  const Eigen::Index rows = in.byte() % 16, cols = in.byte() % 64;
  switch (kind) {
  case 0: store.set(key, bool(in.byte() & 1)); break;
  case 1: store.set(key, in.word()); break;
  case 2: store.set(key, in.number()); break;
  case 3: store.set(key, double(in.number())); break;
  case 4: {
    MatrixXu m(rows, cols);
    // The first byte is only a test: 255 stores INVALID and uses one byte, while 7 then 9 stores 9
    // and uses two.
    for (Eigen::Index i = 0; i < m.size(); ++i) m.data()[i] = in.byte() == 255 ? INVALID : in.byte();
    store.set(key, m);
    break;
  }
  case 5: {
    MatrixXf m(rows, cols);
    // Signed quarter steps from -32 to 31.75; byte 200 becomes -56 and is stored as -14.
    for (Eigen::Index i = 0; i < m.size(); ++i) m.data()[i] = float(int8_t(in.byte())) * 0.25f;
    store.set(key, m);
    break;
  }
  case 6: {
    Serializer::IndexLists lists(size_t(cols % 32));
    for (auto& l : lists) {
      l.resize(in.byte() % 8);
      for (auto& v : l) v = in.byte();
    }
    store.set(key, lists);
    break;
  }
  default: {
    Serializer::FloatLists lists(size_t(cols % 32));
    for (auto& l : lists) {
      l.resize(in.byte() % 8);
      for (auto& v : l) v = float(in.byte()) * 0.125f;
    }
    store.set(key, lists);
    break;
  }
  }
  if (level < 4) store.pop();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  Serializer store(in.byte() & 1);
  // The cap bounds the work for long inputs.
  for (int entries = 0; entries < 200 && !in.empty(); ++entries) addEntry(in, store);
  std::cerr.setstate(std::ios::failbit); // the tolerant store's warnings
  MultiResolutionHierarchy h;
  try {
    h.load(store);
  } catch (const std::runtime_error&) {
    return 0;
  }
  const SmoothingProgress ignore = [](uint32_t) {};
  for (int l = 0; l < h.levels(); ++l) {
    // The level's parity is passed as the flag, so a hierarchy of two or more levels runs both
    // settings.
    optimize_orientations(h, l, l & 1, 4, ignore);
    optimize_positions(h, l, l & 1, 4, ignore);
    freeze_ivars_orientations(h, l, true, 4);
    freeze_ivars_positions(h, l, false, 4);
  }
  if (h.levels() > 0) {
    h.propagateSolution(6);
    Optimizer opt(h);
    try {
      // A refused load does not end the run: the solve below goes on with whatever state the
      // optimizer then has.
      opt.load(store);
    } catch (const std::runtime_error&) {
    }
    // Assigned after the load so that stored values of these two cannot replace them.
    opt.rosy = 4;
    opt.posy = 3;
    opt.optimizePositions(-1);
    opt.notify();
    try {
      opt.wait();
    } catch (const std::runtime_error&) {
    }
    opt.shutdown();
  }
  return 0;
}
