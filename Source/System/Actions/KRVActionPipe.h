#pragma once

// An action whose work is to run other actions: an ordered list of members,
// initialised, applied and de-initialised in list order. Pipes nest, so a
// node's actions form a tree whose root is the pipe of its ActionScope. Besides
// running its members, a pipe times each member's apply, finds members by name
// or path, logs its member tree, reads and writes itself as XML and exports
// itself as a Graphviz graph.
//
// Locking: each pipe has its own non-recursive mutex. init, apply,
// printActions, add, insert, remove and clear hold it for their whole run,
// and init/apply/printActions hold it while they call into members (outer pipe
// before inner). A member's init or apply must therefore never call add,
// insert, remove, clear or printActions on an enclosing pipe: that waits for
// ever. The other operations take no lock and must not run while another
// thread changes the list. A pipe must never be its own member.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "Actions/KRVAction.h"

namespace KRV {

class KW_EXPORT ActionPipe : public Action {
 public:
  ActionPipe();
  /// A default action part, the same (shared) members, its own mutex.
  ActionPipe(const ActionPipe& other);
  /// Copies the member list (shared pointers) only.
  ActionPipe& operator=(const ActionPipe& other);
  ~ActionPipe() override;

  void write(XMLSupport& xml) const override;
  /// Appends the members read from the pipe element (existing ones stay).
  void read(XMLSupport& xml) override;
  void setEnabled(bool enabled) override;
  bool init(const ActionScope& scope) override;
  bool apply(const ActionScope& scope) override;
  void deinit(const ActionScope& scope) override;

  virtual void add(std::shared_ptr<Action> action);
  /// Before position `index`; at or beyond the end appends.
  virtual void insert(uint32_t index, std::shared_ptr<Action> action);
  /// Erases the first entry holding the same object.
  virtual void remove(std::shared_ptr<Action> action);
  virtual void remove(Action* action);
  virtual void clear();
  virtual int32_t indexOf(std::shared_ptr<Action> action);
  /// Depth first: a member's own name before its nested members.
  virtual std::shared_ptr<Action> find(std::string name);
  /// Whether a direct member has the registered type name and/or instance name
  /// given (null skips that part; both null gives false).
  virtual bool contains(const char* typeName, const char* instanceName);

  uint64_t size() const { return members_.size(); }
  std::shared_ptr<Action>& at(uint64_t index) { return members_.at(index); }
  const std::shared_ptr<Action>& at(uint64_t index) const { return members_.at(index); }
  /// A dotted path of instance names, resolved level by level.
  std::shared_ptr<Action> get(const std::string& path);
  /// One DEBUG line per member, descending into member pipes.
  void printActions();

  // XML form of members.
  void writeSub(XMLSupport& xml) const;
  /// Creates one member from the current element, named `elementName`.
  void readSub(XMLSupport& xml, const std::string& elementName);
  /// "SubActionConfig": every attribute of the member tree under its path prefix.
  void writeSubAttributes(XMLSupport& xml) const;
  void readSubAttributes(XMLSupport& xml);
  /// Applies and then empties what readSubAttributes stored.
  void setSubAttributes();
  const std::map<std::string, std::string>& getSubActionConfig() const { return subActionConfig_; }

  // Graphviz DOT exports. The file forms write a plain file-system path; a
  // file that cannot be opened is silently left alone.
  void writeDataFlowGraph(std::ostream& out) const;
  void writeDataFlowGraph(const std::string& path) const;
  void writeControlFlowGraph(std::ostream& out) const;
  void writeControlFlowGraph(const std::string& path) const;

 protected:
  std::vector<std::shared_ptr<Action>> members_;

 private:
  std::map<std::string, std::string> subActionConfig_;
  std::mutex mutex_;
};

/// Walks the tree of actions below a pipe: enter in pre-order, leave in
/// post-order, members in list order. Takes no lock.
class KW_EXPORT ActionPipeTraverser {
 public:
  ActionPipeTraverser();
  virtual ~ActionPipeTraverser();
  virtual void enter(std::shared_ptr<Action> action) = 0;
  virtual void leave(std::shared_ptr<Action> action) = 0;

  void traverse(const std::shared_ptr<Action>& action);
  void traverseChildren(std::shared_ptr<ActionPipe> pipe);

  /// When false, the walk does not descend into the members of pipes.
  bool recursive = true;
};

}  // namespace KRV
