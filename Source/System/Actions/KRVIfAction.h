#pragma once

// A pipe that decides on every apply which of its first two members runs:
// member 0 while the condition text evaluates to true, member 1 while it is
// false. Members from position 2 on are ordinary pipe members. Templates use
// it to run a sub-pipe only while a pose is valid, e.g. "[Extrinsic:isValid]==1".
//
// Attributes: "Condition" (default "1") and "ReinitActionsOnSwitch" (default
// off: when set, the branch that becomes active is initialised again).

#include <memory>
#include <string>

#include "Actions/KRVActionPipe.h"

namespace KRV {

class KWConditionParser;

class KW_EXPORT IfAction : public ActionPipe {
 public:
  IfAction();
  ~IfAction() override;

  bool apply(const ActionScope& scope) override;
  /// Element named by the registered type, with keys, attributes and members.
  void write(XMLSupport& xml) const override;
  /// Replaces the members with those of the element.
  void read(XMLSupport& xml) override;

  const std::string& getCondition() const { return condition_; }
  void setCondition(const std::string& condition) { condition_ = condition; }

 private:
  std::string condition_ = "1";
  std::shared_ptr<KWConditionParser> parser_;
  bool lastValue_ = true;
  bool reinitOnSwitch_ = false;
};

}  // namespace KRV
