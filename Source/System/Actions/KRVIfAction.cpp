/*
 * Turns the result of a condition text into the enabled flags of the first two members, then hands
 * over to the inherited pipe run. The parser is built from the scope of the first apply and kept,
 * while the text is parsed again on each apply, so a new condition counts from the next one. A
 * text that doesn't parse fails the apply before any flag changes.
 */
#include "Actions/KRVIfAction.h"

#include "Actions/KRVKWConditionParser.h"
#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {
namespace {
constexpr const char* kSource = "Source/System/Actions/KRVIfAction";
}  // namespace

IfAction::IfAction() {
  setName("IfAction");
  getAttributes().addPointerAttribute<std::string>("Condition", &condition_, "");
  getAttributes().addPointerAttribute<bool>("ReinitActionsOnSwitch", &reinitOnSwitch_, "");
}

IfAction::~IfAction() = default;

bool IfAction::apply(const ActionScope& scope) {
  if (!parser_) parser_ = std::make_shared<KWConditionParser>(scope);
  if (!parser_->parse(condition_)) {
    KRV_LOG(LOG_ERROR, kSource, "IfAction couldn't parse the condition %s \n", condition_.c_str());
    return false;
  }
  const bool value = parser_->evaluate();
  // lastValue_ starts as true, so with the option on, a first result of false already counts as a
  // switch and initialises member 1, while a first result of true initialises nothing.
  const bool switched = reinitOnSwitch_ && value != lastValue_;
  lastValue_ = value;
  if (!members_.empty() && members_[0]) members_[0]->setEnabled(value);
  if (members_.size() > 1 && members_[1]) members_[1]->setEnabled(!value);
  if (switched) {
    const std::size_t chosen = value ? 0 : 1;
    // A failed init ends the apply before the pipe runs, but the flags and lastValue_ are already
    // updated, so the next apply with the same result doesn't try the init again.
    if (chosen < members_.size() && members_[chosen] && !members_[chosen]->init(scope)) return false;
  }
  return ActionPipe::apply(scope);
}

void IfAction::write(XMLSupport& xml) const {
  const TypeDescriptor& type = getType();
  xml.addChild(type.getName());
  xml.setAttribute("category", type.getCategory());
  xml.setAttribute("name", getName());
  xml.setAttributeValue<bool>("enabled", isEnabled());
  if (!getKeys().empty()) writeKeys(xml);
  if (getAttributes().size() > 0) getAttributes().writeAttributes(xml);
  writeSub(xml);
  xml.leaveElement();
}

void IfAction::read(XMLSupport& xml) {
  clear();
  if (!getKeys().empty()) readKeys(xml);
  if (getAttributes().size() > 0) getAttributes().readAttributes(xml);
  ActionPipe::read(xml);
}

}  // namespace KRV
