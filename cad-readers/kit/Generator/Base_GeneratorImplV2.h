#pragma once

#include <Message_Gravity.hxx>
#include <Standard_Transient.hxx>
#include <TCollection_ExtendedString.hxx>

#include <atomic>
#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <memory>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandledObject.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/Generator/Base_Binder.h"
#include "kit/Generator/Base_GDriverApplier.h"
#include "kit/Generator/Base_GeneratorV2.h"
#include "kit/Generator/Base_MessageContextProviderV2.h"

namespace ferrox::internal {

class Base_GDriverContext;
class Base_GeneratorContext;
class Base_RWInfo;

// The two kinds of entity handle a generator pastes: the kit's counted
// objects (the readers' schema entities) and OpenCASCADE-counted objects.
using Base_HandledEntity = boost::intrusive_ptr<Base_HandledObject>;
using Base_TransientEntity = Handle(Standard_Transient);

// A message recorded on an entity (by identity; empty for none), with the
// context text of the mapper of its kind.
struct Base_GeneratorMessage {
  const void* Entity = nullptr;
  Message_Gravity Gravity = Message_Info;
  Base_UTF16String Text;
  Base_UTF16String Context;
};

// The working of a generator.
//
// Paste runs the applier of the entity's handle kind once per entity (by
// identity) and remembers the outcome:
// - a second paste of an entity answers the very object of the first (and
//   the same binder);
// - a failed paste (the driver built nothing) answers false again, without
//   running the driver a second time and without a second message;
// - a paste of an entity whose paste is still running (a cycle in the
//   file's graph) answers false with "cyclic reference", and pastes nest at
//   most 1000 deep (beyond, false with "entity graph deeper than 1000
//   levels"), so no graph from a file can overflow the stack;
// - an OpenCASCADE exception, or a standard exception other than
//   std::bad_alloc, that leaves a driver becomes the message "Failed to
//   convert entity: <text>" of gravity Message_Fail on the entity, with no
//   result; std::bad_alloc and other exceptions pass;
// - with a cancelled progress status, pastes answer false without running
//   drivers;
// - an empty entity, or one of a kind without a mapper, answers false.
// Messages are kept in order and each is logged once at the warning level,
// after its context text. One generator serves one thread.
class FERROX_EXPORT Base_GeneratorImplV2 : public std::enable_shared_from_this<Base_GeneratorImplV2> {
public:
  Base_GeneratorImplV2(bool setting, double firstValue, double secondValue,
                       const std::shared_ptr<Base_RWInfo>& information,
                       const std::shared_ptr<Base_GeneratorContext>& context);
  Base_GeneratorImplV2(const Base_GeneratorImplV2&) = delete;
  Base_GeneratorImplV2& operator=(const Base_GeneratorImplV2&) = delete;
  ~Base_GeneratorImplV2();

  // From now on, entities of the kind reach the applier, and messages on
  // them carry the provider's context text. A later mapper of a kind
  // replaces the earlier one.
  void AddHandledObjectMapper(const boost::shared_ptr<Base_GDriverApplier<Base_HandledEntity>>& applier,
                              const boost::shared_ptr<Base_MessageContextProviderV2<Base_HandledEntity>>& provider);
  void AddHandledObjectMapper(const boost::shared_ptr<Base_GDriverApplier<Base_TransientEntity>>& applier,
                              const boost::shared_ptr<Base_MessageContextProviderV2<Base_TransientEntity>>& provider);

  // True with the entity's object in result and its binder in binder; false
  // leaves both as they were. The context's generator is set to this one
  // before its driver runs. Every paste is remembered; the flag is accepted
  // for the drivers' sake and changes nothing.
  bool Paste(const Base_HandledEntity& entity, Handle(Standard_Transient)& result,
             boost::intrusive_ptr<Base_Binder>& binder, Base_GDriverContext& context, bool flag);
  bool Paste(const Base_TransientEntity& entity, Handle(Standard_Transient)& result,
             boost::intrusive_ptr<Base_Binder>& binder, Base_GDriverContext& context, bool flag);

  // The object a finished paste gave the entity; empty when it failed, is
  // running or never ran.
  Handle(Standard_Transient) PastedResult(const Base_HandledEntity& entity) const;
  Handle(Standard_Transient) PastedResult(const Base_TransientEntity& entity) const;

  void AddMessage(const Base_HandledEntity& entity, Message_Gravity gravity, const TCollection_ExtendedString& text);
  void AddMessage(const Base_TransientEntity& entity, Message_Gravity gravity,
                  const TCollection_ExtendedString& text);
  const std::vector<Base_GeneratorMessage>& Messages() const noexcept { return myMessages; }
  // Drivers count their messages here before they add them; the
  // generator's own messages count too.
  std::atomic<int>& MessageCounter() noexcept { return myMessageCounter; }

  bool Setting() const noexcept { return mySetting; }
  double FirstValue() const noexcept { return myFirstValue; }
  double SecondValue() const noexcept { return mySecondValue; }
  const std::shared_ptr<Base_RWInfo>& Information() const noexcept { return myInformation; }
  const std::shared_ptr<Base_GeneratorContext>& Context() const noexcept { return myContext; }

  Base_ProgressStatus& ProgressStatus() noexcept { return myProgressStatus; }

  static constexpr int MaxDepth = 1000;

private:
  enum class PasteState { Running, Done, Failed };
  struct PasteRecord {
    PasteState State = PasteState::Running;
    Handle(Standard_Transient) Result;
    boost::intrusive_ptr<Base_Binder> Binder;
    // Holds the entity, so that its address names it while it is remembered.
    std::variant<Base_HandledEntity, Base_TransientEntity> Entity;
  };
  template <class Entity>
  struct Mapper {
    boost::shared_ptr<Base_GDriverApplier<Entity>> Applier;
    boost::shared_ptr<Base_MessageContextProviderV2<Entity>> Provider;
  };

  template <class Entity>
  bool PasteEntity(const Entity& entity, const Mapper<Entity>& mapper, Handle(Standard_Transient)& result,
                   boost::intrusive_ptr<Base_Binder>& binder, Base_GDriverContext& context);
  template <class Entity>
  void AddEntityMessage(const Entity& entity, const Mapper<Entity>& mapper, Message_Gravity gravity,
                        const TCollection_ExtendedString& text);
  template <class Entity>
  void AddOwnMessage(const Entity& entity, const Mapper<Entity>& mapper, const Base_UTF16String& text);
  Handle(Standard_Transient) ResultOf(const void* key) const;

  bool mySetting;
  double myFirstValue;
  double mySecondValue;
  std::shared_ptr<Base_RWInfo> myInformation;
  std::shared_ptr<Base_GeneratorContext> myContext;
  Base_ProgressStatus myProgressStatus;
  Mapper<Base_HandledEntity> myHandledMapper;
  Mapper<Base_TransientEntity> myTransientMapper;
  std::unordered_map<const void*, PasteRecord> myPastes;
  int myDepth = 0;
  std::vector<Base_GeneratorMessage> myMessages;
  std::atomic<int> myMessageCounter{0};
};

}  // namespace ferrox::internal
