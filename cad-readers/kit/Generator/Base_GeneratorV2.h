#pragma once

#include <Message_Msg.hxx>

#include <memory>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_ProgressStatus.h"

namespace ferrox::internal {

class Base_GeneratorContext;
class Base_GeneratorImplV2;
class Base_RWInfo;

// A generator: turns the entities of a file (a reader's schema entities, or
// OpenCASCADE-counted ones) into geometry and topology, one driver call per
// entity, remembering every result (see Base_GeneratorImplV2). A handle:
// copies share one generator. An empty handle has no implementation.
class FERROX_EXPORT Base_GeneratorV2 {
public:
  Base_GeneratorV2() = default;

  // A new generator keeping the reader's setting flag, its two numeric
  // settings (the length-unit factor and the angle-unit coefficient), the
  // read/write information and the context; none of them changes how it
  // pastes.
  static Base_GeneratorV2 Create(bool setting, double firstValue, double secondValue,
                                 const std::shared_ptr<Base_RWInfo>& information,
                                 const std::shared_ptr<Base_GeneratorContext>& context);

  bool IsNull() const noexcept { return !myImpl; }
  Base_GeneratorImplV2* Impl() const noexcept { return myImpl.get(); }

  // The message of a key: its translation when OpenCASCADE's message table
  // (Message_MsgFile) holds the key, else the key itself, set so that Get()
  // gives the text as it is (a "%" stays a "%").
  Message_Msg tr(const char* key) const;

  // The context given at Create (empty for an empty handle).
  const std::shared_ptr<Base_GeneratorContext>& Context() const noexcept;

  // A cancelled status stops the generator: pastes answer false without
  // running drivers.
  Base_ProgressStatus ProgressStatus() const;
  void SetProgressStatus(const Base_ProgressStatus& status);

  bool operator==(const Base_GeneratorV2& other) const noexcept { return myImpl == other.myImpl; }

private:
  explicit Base_GeneratorV2(std::shared_ptr<Base_GeneratorImplV2> impl) noexcept : myImpl(std::move(impl)) {}
  friend class Base_GeneratorImplV2;

  std::shared_ptr<Base_GeneratorImplV2> myImpl;
};

}  // namespace ferrox::internal
