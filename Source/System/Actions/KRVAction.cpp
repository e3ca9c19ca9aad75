/*
 * Implements what actions have in common: the table of data-set keys, default naming, creation by
 * type name, and the scope that joins a data set to its root pipe. A derived class declares its
 * slots with initKey; configuration then replaces keys through setKey, be it directly, from a list
 * or from XML, and the running action fetches them with getKey. The naming hook is installed by
 * the constructor as well as by createAction, so it is in place by the time an action exists.
 * ActionScope passes init, apply and deinit on to its pipe, with itself as the argument, and does
 * so only when both pointers are set.
 */
#include "Actions/KRVAction.h"

#include "Actions/KRVActionPipe.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"
#include "Base/KRVTypeFactory.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/Actions/KRVAction";

// The type factory's default naming: an action that still carries the name
// "Action" is named after its type, minus a final "Action", when the type name
// has at least 7 characters ("SmartImageResizeAction" gives "SmartImageResize").
void nameDefaultAction(Base& object, const std::string& typeName) {
  Action* action = dynamic_cast<Action*>(&object);
  // The length test also protects the subtraction below: with at least 7 characters, removing the
  // 6 of "Action" can't wrap around and leaves a name that isn't empty. A name chosen in an
  // action's constructor is kept.
  if (!action || action->getName() != "Action" || typeName.size() < 7) return;
  static const std::string suffix = "Action";
  std::string name = typeName;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) name.resize(name.size() - suffix.size());
  action->setName(name);
}

void installDefaultNaming() {
  // A function-local static is initialised once, even with several threads arriving together, so
  // later calls don't set the hook again.
  static const bool installed = [] {
    TypeFactory::Detail::setCreatedObjectHook(&nameDefaultAction);
    return true;
  }();
  (void)installed;
}

}  // namespace

template <>
const char* CategoryTraits::getCategory<Action>() {
  return "Action";
}

namespace TypeFactory {
std::unique_ptr<Action> createAction(const std::string& typeName) {
  installDefaultNaming();
  std::unique_ptr<Base> object = create(CategoryTraits::getCategory<Action>(), typeName);
  // Ownership moves only after the cast has succeeded. An object that is no Action stays with
  // `object` and is destroyed when null is returned.
  if (Action* action = dynamic_cast<Action*>(object.get())) {
    object.release();
    return std::unique_ptr<Action>(action);
  }
  return nullptr;
}
}  // namespace TypeFactory

Action::Action() : attributes_("ActionConfig") {
  installDefaultNaming();
  // The attribute is bound to the address of continue_, so a value set through the attributes is
  // what ActionPipe::apply sees in getContinue().
  attributes_.addPointerAttribute<bool>(
      "Continue", &continue_, "if this flag is set by an action, which returns false, actionpipe::apply does a continue");
}

Action::~Action() = default;

const std::string Action::getCategory() const { return CategoryTraits::getCategory<Action>(); }

std::string Action::getTypeName() const {
  try {
    // getType() throws for an unregistered class. Catching that here lets the log messages below
    // name any action.
    return getType().getName();
  } catch (const RuntimeException&) {
    return "<unregistered>";
  }
}

std::size_t Action::initKey(std::size_t index, std::string key, std::string description, KeyDirection direction,
                            std::string note) {
  // Declaring slot 3 in an empty table creates slots 0 to 3, the skipped ones with empty texts and
  // KeyInOut. Growing may move the entries, so references obtained from getKey() don't survive it.
  if (keys_.size() < index + 1) keys_.resize(index + 1);
  KeyEntry& entry = keys_[index];
  entry.key = std::move(key);
  entry.description = std::move(description);
  entry.direction = direction;
  entry.note = std::move(note);
  return 0;
}

// Never grows the table; only initKey does. setKeyList and readKeys also come through this virtual
// method, so an override sees their keys too.
void Action::setKey(std::size_t index, std::string key) {
  if (index < keys_.size()) {
    keys_[index].key = std::move(key);
    return;
  }
  // The empty table has its own message because keys_.size() - 1 would wrap around for it.
  if (!keys_.empty())
    KRV_LOG(LOG_ERROR, kSource,
            "%s::setKey: failed to set key \"%s\" at index %zu because max allowed index is %zu (_vKeys.size()=%zu)\n",
            getTypeName().c_str(), key.c_str(), index, keys_.size() - 1, keys_.size());
  else
    KRV_LOG(LOG_ERROR, kSource, "%s::setKey: failed to set key \"%s\" at index %zu because Action has no keys\n",
            getTypeName().c_str(), key.c_str(), index);
}

const std::string& Action::getName() const { return name_; }
bool Action::isEnabled() const { return enabled_; }
void Action::setEnabled(bool enabled) { enabled_ = enabled; }
void Action::deinit(const ActionScope&) {}

std::string& Action::getKey(std::size_t index) { return index < keys_.size() ? keys_[index].key : undefinedKey_; }

void Action::setKeyList(std::size_t index, const std::vector<std::string>& keys) {
  std::string joined;
  // The separator also follows the last element: "a" and "b" give "a;b;", and an empty list gives
  // an empty key.
  for (const std::string& key : keys) joined += key + ";";
  setKey(index, joined);
}

std::string Action::getKeyPrefix(const std::string& key) {
  // "cam.left.image" gives "cam.left".
  const std::size_t dot = key.rfind('.');
  return dot == std::string::npos ? std::string() : key.substr(0, dot);
}

void Action::writeKeys(XMLSupport& xml) const {
  xml.addChild("Keys");
  // Slots are written without gaps, even those with an empty key, because readKeys assigns them by
  // position.
  for (const KeyEntry& entry : keys_) {
    xml.addChild("key");
    xml.setAttribute("val", entry.key);
    xml.leaveElement();
  }
  xml.leaveElement();
}

void Action::readKeys(XMLSupport& xml) {
  if (!xml.hasChildren()) return;
  std::string name;
  // The cursor must be back on the action's element on every way out, as the attributes and the
  // action's own content are read from there next.
  if (!xml.nextElement(name) || name != "Keys") {
    xml.leaveElement();
    return;
  }
  if (!xml.hasChildren()) {
    xml.leaveElement();
    return;
  }
  std::size_t slot = 0;
  while (xml.nextElement(name)) {
    std::string value;
    if (xml.getAttribute("val", value) && !value.empty()) setKey(slot, value);
    // Counts elements without a usable "val" too, so the third element always belongs to slot 2.
    ++slot;
  }
  xml.leaveElement();  // back on "Keys"
  xml.leaveElement();  // back on the action's element
}

// ActionScope ---------------------------------------------------------------

ActionScope::ActionScope() = default;
ActionScope::ActionScope(const std::shared_ptr<DataSet>& set, const std::shared_ptr<ActionPipe>& pipe)
    : dataSet(set), actionPipe(pipe) {}
ActionScope::ActionScope(const ActionScope&) = default;
ActionScope::ActionScope(ActionScope&&) noexcept = default;
ActionScope& ActionScope::operator=(const ActionScope&) = default;
ActionScope& ActionScope::operator=(ActionScope&&) noexcept = default;
ActionScope::~ActionScope() = default;

bool ActionScope::isValid() const { return dataSet && actionPipe; }

void ActionScope::reset() {
  dataSet.reset();
  actionPipe.reset();
}

bool ActionScope::init() const { return isValid() ? actionPipe->init(*this) : false; }
bool ActionScope::apply() const { return isValid() ? actionPipe->apply(*this) : true; }
void ActionScope::deinit() const {
  if (isValid()) actionPipe->deinit(*this);
}

ActionScopeWeak::ActionScopeWeak(const ActionScope& scope) : dataSet(scope.dataSet), actionPipe(scope.actionPipe) {}

// The result holds strong references, so whatever was still alive stays so while the caller keeps
// it. Check isValid() before using the members directly.
ActionScope ActionScopeWeak::lock() const { return ActionScope(dataSet.lock(), actionPipe.lock()); }

}  // namespace KRV
