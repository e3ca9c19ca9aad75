/*
 * Runs the driver of an entity, remembers the outcome under the entity's address and records
 * messages. The public Paste overloads pick the mapper of the handle kind and meet in PasteEntity,
 * which answers from a record if there is one. A driver may paste further entities through the
 * context's generator, so PasteEntity is re-entered, and all levels share the record map and the
 * depth count.
 */
#include "kit/Generator/Base_GeneratorImplV2.h"

#include <Standard_Failure.hxx>

#include <exception>
#include <functional>
#include <new>

#include "kit/Base/Base_Logger.h"
#include "kit/Generator/Base_GDriverContext.h"

namespace ferrox::internal {

namespace {

// Identity is the address: two objects with equal content are two entities. Both handle kinds
// share one map.
const void* EntityKey(const Base_HandledEntity& entity) noexcept { return entity.get(); }
const void* EntityKey(const Base_TransientEntity& entity) noexcept { return entity.get(); }

// Forgets a paste that an exception left running, and keeps the depth.
class RunningPasteGuard {
public:
  RunningPasteGuard(int& depth, std::function<void()> forget) : myDepth(depth), myForget(std::move(forget)) {
    ++myDepth;
  }
  // Runs on every way out. The depth always drops by one; the record is forgotten only if Release
  // was not called.
  ~RunningPasteGuard() {
    --myDepth;
    if (myForget) myForget();
  }
  void Release() noexcept { myForget = nullptr; }

private:
  int& myDepth;
  std::function<void()> myForget;
};

Base_UTF16String PasteFailureText(const Standard_Failure& failure) {
  // A failure may carry no text; its type name then keeps the message from ending in nothing.
  const char* text = failure.GetMessageString();
  return Base_UTF16String(text != nullptr && *text != '\0' ? text : failure.DynamicType()->Name());
}

}  // namespace

Base_GeneratorImplV2::Base_GeneratorImplV2(bool setting, double firstValue, double secondValue,
                                           const std::shared_ptr<Base_RWInfo>& information,
                                           const std::shared_ptr<Base_GeneratorContext>& context)
    : mySetting(setting),
      myFirstValue(firstValue),
      mySecondValue(secondValue),
      myInformation(information),
      myContext(context) {}

Base_GeneratorImplV2::~Base_GeneratorImplV2() = default;

void Base_GeneratorImplV2::AddHandledObjectMapper(
    const boost::shared_ptr<Base_GDriverApplier<Base_HandledEntity>>& applier,
    const boost::shared_ptr<Base_MessageContextProviderV2<Base_HandledEntity>>& provider) {
  myHandledMapper = {applier, provider};
}

void Base_GeneratorImplV2::AddHandledObjectMapper(
    const boost::shared_ptr<Base_GDriverApplier<Base_TransientEntity>>& applier,
    const boost::shared_ptr<Base_MessageContextProviderV2<Base_TransientEntity>>& provider) {
  myTransientMapper = {applier, provider};
}

bool Base_GeneratorImplV2::Paste(const Base_HandledEntity& entity, Handle(Standard_Transient)& result,
                                 boost::intrusive_ptr<Base_Binder>& binder, Base_GDriverContext& context, bool) {
  return PasteEntity(entity, myHandledMapper, result, binder, context);
}

bool Base_GeneratorImplV2::Paste(const Base_TransientEntity& entity, Handle(Standard_Transient)& result,
                                 boost::intrusive_ptr<Base_Binder>& binder, Base_GDriverContext& context, bool) {
  return PasteEntity(entity, myTransientMapper, result, binder, context);
}

template <class Entity>
bool Base_GeneratorImplV2::PasteEntity(const Entity& entity, const Mapper<Entity>& mapper,
                                       Handle(Standard_Transient)& result, boost::intrusive_ptr<Base_Binder>& binder,
                                       Base_GDriverContext& context) {
  // Cancellation is tested before the lookup, so after it even an entity already pasted answers
  // false.
  if (!entity || myProgressStatus.WasCanceled()) {
    return false;
  }
  const void* key = EntityKey(entity);
  if (const auto found = myPastes.find(key); found != myPastes.end()) {
    switch (found->second.State) {
      // The entity's own driver is still on the stack: if A pastes B and B pastes A, the inner
      // paste of A ends here and B's driver carries on with false.
      case PasteState::Running:
        AddOwnMessage(entity, mapper, "cyclic reference");
        return false;
      case PasteState::Failed:
        return false;
      case PasteState::Done:
        result = found->second.Result;
        binder = found->second.Binder;
        return true;
    }
  }
  // No record is made, so a mapper added later still gets its turn with this entity.
  if (!mapper.Applier) {
    return false;
  }
  // The outermost paste sees depth 0, so the 1000th nested one sees 999 and runs, and the next is
  // refused. That leaves no record, so the entity can still be pasted from a shallower level.
  if (myDepth >= MaxDepth) {
    AddOwnMessage(entity, mapper, "entity graph deeper than 1000 levels");
    return false;
  }
  // The new record starts as Running. Nested pastes add to the map while this reference is held,
  // which is sound because a rehash of std::unordered_map does not move its elements.
  PasteRecord& record = myPastes[key];
  record.Entity = entity;
  // Without the erase, an exception that passes through would leave the record Running, and a
  // later paste would be reported as a cycle.
  RunningPasteGuard guard(myDepth, [this, key] { myPastes.erase(key); });

  // The driver writes to a local handle, so a failure leaves the caller's result untouched.
  Handle(Standard_Transient) built;
  // shared_from_this needs a generator that a shared_ptr owns, as Create makes it.
  context.SetGenerator(Base_GeneratorV2(shared_from_this()));
  try {
    (*mapper.Applier)(entity, built, context);
  } catch (const std::bad_alloc&) {
    // Must come before the std::exception handler, which would otherwise turn it into a message.
    throw;
  } catch (const Standard_Failure& failure) {
    // The driver may have set the handle before it threw; a half-built object must not count as a
    // result.
    built.Nullify();
    AddOwnMessage(entity, mapper, Base_UTF16String("Failed to convert entity: ") + PasteFailureText(failure));
  } catch (const std::exception& error) {
    built.Nullify();
    AddOwnMessage(entity, mapper, Base_UTF16String("Failed to convert entity: ") + Base_UTF16String(error.what()));
  }
  // The outcome is now known and the record stays; the guard only has the depth left to restore.
  guard.Release();
  // A driver that returns without an object fails as well, but no message is added for it here.
  if (built.IsNull()) {
    record.State = PasteState::Failed;
    return false;
  }
  record.State = PasteState::Done;
  record.Result = built;
  // Made after the driver has returned, so it starts empty and fills through those who receive it
  // from a paste.
  record.Binder = new Base_Binder();
  result = record.Result;
  binder = record.Binder;
  return true;
}

Handle(Standard_Transient) Base_GeneratorImplV2::ResultOf(const void* key) const {
  const auto found = myPastes.find(key);
  return found != myPastes.end() && found->second.State == PasteState::Done ? found->second.Result
                                                                             : Handle(Standard_Transient)();
}

Handle(Standard_Transient) Base_GeneratorImplV2::PastedResult(const Base_HandledEntity& entity) const {
  return ResultOf(EntityKey(entity));
}

Handle(Standard_Transient) Base_GeneratorImplV2::PastedResult(const Base_TransientEntity& entity) const {
  return ResultOf(EntityKey(entity));
}

void Base_GeneratorImplV2::AddMessage(const Base_HandledEntity& entity, Message_Gravity gravity,
                                      const TCollection_ExtendedString& text) {
  AddEntityMessage(entity, myHandledMapper, gravity, text);
}

void Base_GeneratorImplV2::AddMessage(const Base_TransientEntity& entity, Message_Gravity gravity,
                                      const TCollection_ExtendedString& text) {
  AddEntityMessage(entity, myTransientMapper, gravity, text);
}

template <class Entity>
void Base_GeneratorImplV2::AddOwnMessage(const Entity& entity, const Mapper<Entity>& mapper,
                                         const Base_UTF16String& text) {
  // Counted here because AddMessage leaves counting to the drivers. Relaxed order is enough for a
  // plain count.
  myMessageCounter.fetch_add(1, std::memory_order_relaxed);
  AddEntityMessage(entity, mapper, Message_Fail, text.ToExtendedString());
}

template <class Entity>
void Base_GeneratorImplV2::AddEntityMessage(const Entity& entity, const Mapper<Entity>& mapper,
                                            Message_Gravity gravity, const TCollection_ExtendedString& text) {
  Base_GeneratorMessage message;
  // Only the address is kept: the message does not hold the entity alive.
  message.Entity = EntityKey(entity);
  message.Gravity = gravity;
  message.Text = Base_UTF16String(text);
  // Without a provider the context stays empty, and the log line below leaves out the separator.
  if (mapper.Provider) {
    message.Context = Base_UTF16String(mapper.Provider->ContextText(entity));
  }
  Base_Logger& logger = Base_Logger::GlobalInstance();
  // Asking first saves joining the texts when the level is off.
  if (logger.CanAccept(Base_Logger::Warning)) {
    logger.ForcedLog(Base_Logger::Warning,
                     message.Context.IsEmpty() ? message.Text : message.Context + Base_UTF16String(": ") + message.Text,
                     {__FILE__, __func__, __LINE__});
  }
  // The message is moved from here, so this must follow the logging that reads its texts.
  myMessages.push_back(std::move(message));
}

}  // namespace ferrox::internal
