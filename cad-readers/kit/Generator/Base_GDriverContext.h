#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Generator/Base_GeneratorV2.h"

namespace ferrox::internal {

// What one paste hands to the driver it runs: the generator doing the paste
// (set by the generator before the driver runs), through which the driver
// pastes what it depends on and records its messages. Readers derive
// contexts that carry more for one kind of paste.
class FERROX_EXPORT Base_GDriverContext {
public:
  Base_GDriverContext() = default;
  explicit Base_GDriverContext(const Base_GeneratorV2& generator) : myGenerator(generator) {}
  virtual ~Base_GDriverContext();

  const Base_GeneratorV2& Generator() const noexcept { return myGenerator; }
  void SetGenerator(const Base_GeneratorV2& generator) { myGenerator = generator; }

private:
  Base_GeneratorV2 myGenerator;
};

}  // namespace ferrox::internal
