#pragma once

// Action: one processing step inside a pipeline node (image conversion, pose
// estimation, a video source, ...). Actions are created by type name in the
// category "Action", usually while an expanded pipeline template is read, and
// are run in order by action pipes. An action works on the data set of an
// ActionScope: it reads its inputs and stores its outputs under data-set keys.
// Which keys it uses is not compiled in: every action declares key slots, each
// with a default key, and the template may replace the key of any slot.
//
// Calling order: construction (slots declared), configuration (name, flags,
// keys, attributes), added to a pipe, init before the first apply, apply once
// per frame, deinit when the scope's owner de-initialises the scope.
//
// An action has no lock: it is applied inside its pipe's lock; changes from
// other threads must be ordered by the caller.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Attributes/KRVAttributeManager.h"
#include "Base/KRVBase.h"
#include "Base/KRVExport.h"
#include "Base/KRVTypeFactory.h"

namespace KRV {

class ActionPipe;
class ActionScope;
class DataSet;
class XMLSupport;

class KW_EXPORT Action : public Base {
 public:
  enum KeyDirection : int32_t {
    KeyInOut = 0,
    KeyIn = 1,
    KeyOut = 2,
    KeyOutOptional = 3,
  };

  /// One slot of the key table.
  struct KeyEntry {
    std::string key;
    std::string description;  // by convention the data type and the direction
    std::string note;
    KeyDirection direction = KeyInOut;
  };

  Action();
  ~Action() override;

  /// "Action" for every action.
  const std::string getCategory() const override;

  /// Replaces the key of slot `index`; an index beyond the table logs an ERROR
  /// and changes nothing.
  virtual void setKey(std::size_t index, std::string key);
  virtual const std::string& getName() const;
  virtual bool isEnabled() const;
  virtual void setEnabled(bool enabled);
  virtual bool init(const ActionScope& scope) = 0;
  virtual bool apply(const ActionScope& scope) = 0;
  virtual void deinit(const ActionScope& scope);

  /// Non-virtual: the XML reader and the type factory name actions.
  void setName(const std::string& name) { name_ = name; }

  /// The key of slot `index`, or the undefined key ("undefKey") beyond the table.
  std::string& getKey(std::size_t index);
  const std::vector<KeyEntry>& getKeys() const { return keys_; }
  /// setKey(index, every element followed by ";").
  void setKeyList(std::size_t index, const std::vector<std::string>& keys);
  /// The part of `key` before its last dot ("" without a dot).
  static std::string getKeyPrefix(const std::string& key);

  bool getContinue() const { return continue_; }
  void setContinue(bool value) { continue_ = value; }

  AttributeManager& getAttributes() { return attributes_; }
  const AttributeManager& getAttributes() const { return attributes_; }

  /// The "Keys" child of the action's element (one "key" per slot, attribute "val").
  void writeKeys(XMLSupport& xml) const;
  /// Reads "Keys" only when it is the first child; empty "val"s keep their slot.
  void readKeys(XMLSupport& xml);

  // Timing, kept by the enclosing pipe: seconds of the most recent apply, their
  // sum, and the number of timed applies.
  double getLastApplyTime() const { return lastApplyTime_; }
  double getTotalApplyTime() const { return totalApplyTime_; }
  uint64_t getApplyCount() const { return applyCount_; }

  /// The registered type name, or "<unregistered>" for a class that is not.
  std::string getTypeName() const;

 protected:
  /// Declares or redeclares slot `index` (the table grows as needed). Returns 0.
  std::size_t initKey(std::size_t index, std::string key, std::string description, KeyDirection direction,
                      std::string note);

 private:
  friend class ActionPipe;

  std::string name_ = "Action";
  bool continue_ = false;
  bool enabled_ = true;
  std::vector<KeyEntry> keys_;
  std::string undefinedKey_ = "undefKey";
  double lastApplyTime_ = 0.0;
  double totalApplyTime_ = 0.0;
  uint64_t applyCount_ = 0;
  AttributeManager attributes_;
};

/// What a template-based node runs: its data set and its root action pipe.
/// Copies share both objects.
class KW_EXPORT ActionScope {
 public:
  ActionScope();
  ActionScope(const std::shared_ptr<DataSet>& dataSet, const std::shared_ptr<ActionPipe>& actionPipe);
  ActionScope(const ActionScope&);
  ActionScope(ActionScope&&) noexcept;
  ActionScope& operator=(const ActionScope&);
  ActionScope& operator=(ActionScope&&) noexcept;
  ~ActionScope();

  /// A new empty data set and a new empty root pipe (warnings when replacing).
  void create();
  bool isValid() const;
  /// Releases the data set, then the pipe.
  void reset();
  /// False for an incomplete scope, else the root pipe's init.
  bool init() const;
  /// True for an incomplete scope (nothing to do), else the root pipe's apply.
  bool apply() const;
  void deinit() const;

  std::shared_ptr<DataSet> dataSet;
  std::shared_ptr<ActionPipe> actionPipe;
};

/// The same pair held weakly (the condition parser keeps one).
class KW_EXPORT ActionScopeWeak {
 public:
  ActionScopeWeak() = default;
  explicit ActionScopeWeak(const ActionScope& scope);
  /// Each member locked on its own: one may come back empty while the other is set.
  ActionScope lock() const;

  std::weak_ptr<DataSet> dataSet;
  std::weak_ptr<ActionPipe> actionPipe;
};

namespace CategoryTraits {
template <>
KW_EXPORT const char* getCategory<Action>();
}  // namespace CategoryTraits

namespace TypeFactory {
/// TypeFactory::create() in the category "Action"; null also when the object
/// is no Action.
KW_EXPORT std::unique_ptr<Action> createAction(const std::string& typeName);
}  // namespace TypeFactory

}  // namespace KRV
