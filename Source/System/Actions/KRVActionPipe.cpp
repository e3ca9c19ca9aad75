/*
 * Runs a list of actions in order, and reads, writes and searches that list, whose members may be
 * pipes themselves and so form a tree. init reaches all members and collects their failures,
 * whereas apply stops at the first failing member that doesn't have its continue flag set. The
 * mutex covers init, apply, printing and changes to the list; lookups, deinit and the XML methods
 * run without it, so callers must keep them apart from changes. Attributes of nested actions take
 * a path of their own: readSubAttributes stores them, and setSubAttributes distributes them once
 * the tree exists.
 */
#include "Actions/KRVActionPipe.h"

#include <chrono>
#include <deque>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/Actions/KRVActionPipe";

// Pipes nest as deep as the XML they are read from; beyond this depth reading
// fails instead of exhausting the stack.
constexpr int kMaxReadDepth = 64;
// Counted per thread, so documents read in parallel don't use up each other's depth.
thread_local int readDepth = 0;

// The check comes before the increment because a constructor that throws gets no destructor call.
// 64 nested levels pass and the 65th throws; unwinding then takes the counter back down.
struct ReadDepthGuard {
  ReadDepthGuard() {
    if (readDepth >= kMaxReadDepth)
      throw RuntimeException("ActionPipe::readSub: actions nested deeper than " + std::to_string(kMaxReadDepth) +
                             " levels");
    ++readDepth;
  }
  ~ReadDepthGuard() { --readDepth; }
};

ActionPipe* asPipe(Action* action) { return dynamic_cast<ActionPipe*>(action); }

// Visits every action of a tree with its path prefix ("_" + name, nested
// "_outer_inner"); `visit` receives the action and its prefix.
template <typename Visit>
class PrefixTraverser : public ActionPipeTraverser {
 public:
  // The empty first entry gives enter() a parent prefix for the outermost actions.
  explicit PrefixTraverser(Visit visit) : visit_(std::move(visit)) { prefixes_.push_back(""); }
  void enter(std::shared_ptr<Action> action) override {
    prefixes_.push_back(prefixes_.back() + "_" + action->getName());
    visit_(*action, prefixes_.back());
  }
  // Each leave matches one enter, so it removes just that action's prefix and the next sibling
  // builds on the parent's again.
  void leave(std::shared_ptr<Action>) override { prefixes_.pop_back(); }

 private:
  Visit visit_;
  std::deque<std::string> prefixes_;
};

template <typename Visit>
void walkWithPrefixes(const std::vector<std::shared_ptr<Action>>& members, Visit visit) {
  // The walk starts at the members, so the name of the pipe that owns them is not part of any
  // prefix.
  PrefixTraverser<Visit> traverser(std::move(visit));
  for (const std::shared_ptr<Action>& member : members) traverser.traverse(member);
}

}  // namespace

ActionPipe::ActionPipe() = default;

// Copies share the actions themselves. The base part is built anew, so name, flags, keys,
// attributes and timing start at their defaults, and the copy gets its own mutex.
ActionPipe::ActionPipe(const ActionPipe& other) : Action(), members_(other.members_) {}

ActionPipe& ActionPipe::operator=(const ActionPipe& other) {
  if (this != &other) members_ = other.members_;
  return *this;
}

// A vector doesn't promise an order for destroying its elements, so the loop fixes it. An action
// that is also held elsewhere lives on.
ActionPipe::~ActionPipe() {
  while (!members_.empty()) members_.pop_back();  // last to first
}

void ActionPipe::setEnabled(bool enabled) { Action::setEnabled(enabled); }

bool ActionPipe::init(const ActionScope& scope) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool result = true;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    Action* member = members_[i].get();
    if (!member) continue;
    // A failure doesn't end the loop, so later members are still initialised. Disabled members are
    // included: isEnabled() is asked only in apply.
    if (!member->init(scope)) {
      KRV_LOG(LOG_WARNING, kSource, "ActionPipe[%s]::init: Action (%d) \"%s\" returned FALSE.\n", getName().c_str(),
              static_cast<int>(i), member->getName().c_str());
      result = false;
    }
  }
  return result;
}

bool ActionPipe::apply(const ActionScope& scope) {
  using Clock = std::chrono::steady_clock;
  // Held for the whole run, so changes from other threads wait until it ends. The mutex isn't
  // recursive: a member must not call add, insert, remove or clear on this pipe from its own
  // apply.
  std::lock_guard<std::mutex> lock(mutex_);
  // The pipe's own figures start over with each apply, while those of a plain member grow from
  // frame to frame. Members taking 0.002 s and 0.003 s leave 0.005 s here.
  lastApplyTime_ = 0.0;
  totalApplyTime_ = 0.0;
  applyCount_ = 0;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    Action* member = members_[i].get();
    if (!member) continue;
    if (!member->isEnabled()) {
      // A disabled member shows no time for this run but keeps its total and count, and it doesn't
      // stop the pipe.
      member->lastApplyTime_ = 0.0;
      continue;
    }
    // The steady clock never runs backwards, so a change of the system time can't produce a
    // negative duration.
    const Clock::time_point start = Clock::now();
    const bool ok = member->apply(scope);
    const double seconds =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) / 1e9;
    member->lastApplyTime_ = seconds;
    member->totalApplyTime_ += seconds;
    ++member->applyCount_;
    lastApplyTime_ += seconds;
    totalApplyTime_ += seconds;
    // Tested after the timing is stored, so the failing member's time is counted. With the
    // continue flag set, the failure is forgotten: the next member runs and the pipe may still
    // return true.
    if (!ok && !member->getContinue()) {
      KRV_LOG(LOG_DEBUG, kSource, "ActionPipe[%s]::apply: Action %d \"%s\" returned FALSE -> end\n",
              getName().c_str(), static_cast<int>(i), member->getName().c_str());
      return false;
    }
  }
  return true;
}

void ActionPipe::deinit(const ActionScope& scope) {
  for (const std::shared_ptr<Action>& member : members_)
    if (member) member->deinit(scope);
}

// Null is accepted and takes up a position; the loops over members_ skip or report such entries.
void ActionPipe::add(std::shared_ptr<Action> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  members_.push_back(std::move(action));
}

void ActionPipe::insert(uint32_t index, std::shared_ptr<Action> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With three members, index 3 and index 10 both append.
  if (index >= members_.size())
    members_.push_back(std::move(action));
  else
    members_.insert(members_.begin() + index, std::move(action));
}

void ActionPipe::remove(std::shared_ptr<Action> action) { remove(action.get()); }

void ActionPipe::remove(Action* action) {
  // Locals are destroyed in reverse order, so this one must be declared before the lock. The
  // action's destructor can then use this pipe without blocking on its mutex.
  std::shared_ptr<Action> released;  // destroyed after the lock is released
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    // Only the first match goes, so an action added twice stays once. A null argument removes the
    // first empty entry.
    if (it->get() == action) {
      released = std::move(*it);
      members_.erase(it);
      return;
    }
  }
}

void ActionPipe::clear() {
  // Declared before the lock for the same reason as in remove().
  std::vector<std::shared_ptr<Action>> released;
  std::lock_guard<std::mutex> lock(mutex_);
  released.swap(members_);
}

// Compares addresses among the direct members only; nested pipes are not searched.
int32_t ActionPipe::indexOf(std::shared_ptr<Action> action) {
  for (std::size_t i = 0; i < members_.size(); ++i)
    if (members_[i].get() == action.get()) return static_cast<int32_t>(i);
  return -1;
}

// Searches depth first: the contents of an earlier pipe come before later siblings. With members P
// (containing "x") and "x", the one inside P is returned.
std::shared_ptr<Action> ActionPipe::find(std::string name) {
  for (const std::shared_ptr<Action>& member : members_) {
    if (!member) continue;
    if (member->getName() == name) return member;
    if (ActionPipe* pipe = asPipe(member.get()))
      if (std::shared_ptr<Action> found = pipe->find(name)) return found;
  }
  return nullptr;
}

bool ActionPipe::contains(const char* typeName, const char* instanceName) {
  // A null argument means "any", but two nulls match nothing. When both are given, one and the
  // same direct member has to satisfy both.
  if (!typeName && !instanceName) return false;
  for (const std::shared_ptr<Action>& member : members_) {
    if (!member) continue;
    if (typeName && member->getTypeName() != typeName) continue;
    if (instanceName && member->getName() != instanceName) continue;
    return true;
  }
  return false;
}

std::shared_ptr<Action> ActionPipe::get(const std::string& path) {
  // "left.blur.core" splits into the head "left", looked up here, and "blur.core", passed to that
  // pipe. An action whose own name contains a dot can't be reached this way.
  const std::size_t dot = path.find('.');
  const std::string head = dot == std::string::npos ? path : path.substr(0, dot);
  const std::string rest = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  std::shared_ptr<Action> result;
  for (const std::shared_ptr<Action>& member : members_) {
    if (!member || member->getName() != head) continue;
    // The first result wins, and later members of the same name only cause a warning.
    if (result) {
      KRV_LOG(LOG_WARNING, kSource, "ActionPipe::get(): multiple Actions with name %s found in %s\n", head.c_str(),
              getName().c_str());
    } else if (rest.empty()) {
      result = member;
    } else if (ActionPipe* pipe = asPipe(member.get())) {
      result = pipe->get(rest);
    } else {
      KRV_LOG(LOG_WARNING, kSource, "ActionPipe::get(): Action with name %s in %s is not an ActionPipe\n",
              head.c_str(), getName().c_str());
    }
  }
  return result;
}

void ActionPipe::printActions() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < members_.size(); ++i) {
    Action* member = members_[i].get();
    if (!member) {
      KRV_LOG(LOG_WARNING, kSource,
              "ActionPipe's Action number %d is NULL (probably ActionFalse not set in an IfAction)!!!\n",
              static_cast<int>(i));
      continue;
    }
    KRV_LOG(LOG_DEBUG, kSource, "  [%d]: type %s, name %s (enabled=%d)\n", static_cast<int>(i),
            member->getTypeName().c_str(), member->getName().c_str(), member->isEnabled() ? 1 : 0);
    // The nested pipe takes its own lock while this one is held. init and apply lock in the same
    // order, from the outside in.
    if (ActionPipe* pipe = asPipe(member)) pipe->printActions();
  }
}

// XML ----------------------------------------------------------------------

void ActionPipe::write(XMLSupport& xml) const {
  xml.addChild("ActionPipe");
  xml.setAttribute("category", getType().getCategory());
  xml.setAttribute("name", getName());
  xml.setAttributeValue<bool>("enabled", isEnabled());
  writeSub(xml);
  xml.leaveElement();
}

void ActionPipe::writeSub(XMLSupport& xml) const {
  for (const std::shared_ptr<Action>& member : members_) {
    if (!member) {
      KRV_LOG(LOG_WARNING, kSource, "ActionPipe::writeSub - NULL ptr in %s.\n", getName().c_str());
      continue;
    }
    // A pipe opens its own element in write(), so wrapping it here would nest it twice. For other
    // actions the element is opened here and their write() adds only the content.
    if (asPipe(member.get())) {
      member->write(xml);
      continue;
    }
    const TypeDescriptor& type = member->getType();
    xml.addChild(type.getName());
    xml.setAttribute("category", type.getCategory());
    xml.setAttribute("name", member->getName());
    xml.setAttributeValue<bool>("enabled", member->isEnabled());
    // Keys must be written before the attributes, because readKeys accepts "Keys" only as the
    // first child.
    if (!member->getKeys().empty()) member->writeKeys(xml);
    if (member->getAttributes().size() > 0) member->getAttributes().writeAttributes(xml);
    member->write(xml);
    xml.leaveElement();
  }
}

void ActionPipe::read(XMLSupport& xml) {
  if (!xml.hasChildren()) return;
  std::string name;
  while (xml.nextElement(name)) {
    // readSub has already taken these two from the same element before calling read(). Without the
    // skip they would be treated as type names of actions.
    if (name == "Keys" || name == "ActionConfig") continue;
    readSub(xml, name);
  }
  xml.leaveElement();
}

// Turns one element into one member. If that member is a pipe, its read() comes back here for each
// child, and the guard counts those levels.
void ActionPipe::readSub(XMLSupport& xml, const std::string& elementName) {
  const ReadDepthGuard depth;
  // An unregistered type name throws out of here: reading stops.
  std::shared_ptr<Action> action(TypeFactory::createAction(elementName));
  // A registered type that isn't an Action is passed over, and reading goes on with the next
  // element.
  if (!action) return;
  std::string name;
  // Without the attribute, the name given at creation stays; likewise, a missing "enabled" leaves
  // the action's own setting alone.
  if (xml.getAttribute("name", name)) action->setName(name);
  bool enabled = true;
  if (xml.getAttributeValue<bool>("enabled", enabled)) action->setEnabled(enabled);
  if (!action->getKeys().empty()) action->readKeys(xml);
  if (action->getAttributes().size() > 0) action->getAttributes().readAttributes(xml);
  action->read(xml);
  // Added last, so an exception while reading leaves no half-read action in the pipe. Members
  // added earlier stay.
  add(action);
}

void ActionPipe::writeSubAttributes(XMLSupport& xml) const {
  xml.addChild("SubActionConfig");
  walkWithPrefixes(members_, [&xml](Action& action, const std::string& prefix) {
    // Flattens the tree into one element: attribute "Continue" of action "blur" in pipe "left"
    // becomes "_left_blur_Continue".
    for (const auto& [name, attribute] : action.getAttributes())
      xml.setAttribute(prefix + "_" + name, attribute->getValue());
  });
  xml.leaveElement();
}

// Only stores the values; no action is touched yet. Reading again adds to the stored ones and
// replaces those of the same name.
void ActionPipe::readSubAttributes(XMLSupport& xml) {
  if (!xml.enterChild("SubActionConfig")) return;
  for (const std::string& name : xml.getAttributeNames()) {
    std::string value;
    if (xml.getAttribute(name, value)) subActionConfig_[name] = value;
  }
  xml.leaveElement();
}

// Call this after the members have been read, since it looks up the stored values by rebuilding
// the same prefixes that writeSubAttributes uses.
void ActionPipe::setSubAttributes() {
  walkWithPrefixes(members_, [this](Action& action, const std::string& prefix) {
    for (const auto& [name, attribute] : action.getAttributes()) {
      const auto it = subActionConfig_.find(prefix + "_" + name);
      if (it != subActionConfig_.end()) attribute->setValue(it->second);
    }
  });
  // Values that matched no action are dropped as well, so a second call changes nothing until new
  // ones are read.
  subActionConfig_.clear();
}

// Traverser ----------------------------------------------------------------

ActionPipeTraverser::ActionPipeTraverser() = default;
ActionPipeTraverser::~ActionPipeTraverser() = default;

// The children are visited between an action's enter and leave, and a null action gets neither
// call.
void ActionPipeTraverser::traverse(const std::shared_ptr<Action>& action) {
  if (!action) return;
  enter(action);
  if (std::shared_ptr<ActionPipe> pipe = std::dynamic_pointer_cast<ActionPipe>(action)) traverseChildren(pipe);
  leave(action);
}

void ActionPipeTraverser::traverseChildren(std::shared_ptr<ActionPipe> pipe) {
  // With `recursive` off, only the action passed to traverse() is visited.
  if (!recursive || !pipe || pipe->size() == 0) return;
  for (uint64_t i = 0; i < pipe->size(); ++i) {
    // This copy keeps the entry alive until its leave call, even if a visitor removes it from the
    // pipe.
    const std::shared_ptr<Action> entry = pipe->at(i);
    if (!entry) continue;
    enter(entry);
    if (std::shared_ptr<ActionPipe> nested = std::dynamic_pointer_cast<ActionPipe>(entry)) traverseChildren(nested);
    leave(entry);
  }
}

}  // namespace KRV
