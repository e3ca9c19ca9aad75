#pragma once

// Named output ports (getters) and input ports (setters) of a pipeline node.
// Every tracker and device node registers its ports when it is built; the
// pipeline graph, the pipeline setup and the command worker reach a node's data
// only through these names. A port value is a shared pointer to a data object
// and may be empty; ports copy pointers, never the objects.
//
// The maps are not locked: ports are registered while a node is built and are
// called by the thread that drives the graph, between levels.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

class DataBase;

namespace Pipeline {

class KW_EXPORT Node {
 public:
  using Getter = std::function<std::shared_ptr<DataBase>()>;
  using Setter = std::function<bool(std::shared_ptr<DataBase>)>;
  using IndexedGetter = std::function<std::shared_ptr<DataBase>(std::size_t)>;
  using IndexedSetter = std::function<bool(std::size_t, std::shared_ptr<DataBase>)>;

  virtual ~Node();
  virtual const std::string& getName() const = 0;
  virtual void setName(const std::string& name) = 0;

  // Queries and calls.
  bool hasGetter(const std::string& name) const;
  bool hasSetter(const std::string& name) const;
  /// All output (input) names, sorted byte-wise.
  std::vector<std::string> getGetterNames() const;
  std::vector<std::string> getSetterNames() const;
  /// Throws GraphExceptions::OutputNotFoundException (404) with the detail
  /// "<node> :: <port> :: <sorted,comma,list>" when there is no such output.
  void checkGetter(const std::string& name) const;
  /// Throws GraphExceptions::InputNotFoundException (403), detail as above.
  void checkSetter(const std::string& name) const;
  std::shared_ptr<DataBase> callGetter(const std::string& name) const;
  /// The setter's answer: false when it refused the value.
  bool callSetter(const std::string& name, std::shared_ptr<DataBase> value) const;

  /// "<prefix>_<index>", the name of an indexed port.
  static std::string indexedName(const std::string& prefix, std::size_t index);

 protected:
  // Registration, for the node itself. Adding a name that exists replaces it.
  void addGetter(const std::string& name, Getter getter);
  void addSetter(const std::string& name, Setter setter);
  /// Ports "<prefix>_i" for i in [first, end).
  void addIndexedGetters(const std::string& prefix, IndexedGetter getter, std::size_t first, std::size_t end);
  void addIndexedSetters(const std::string& prefix, IndexedSetter setter, std::size_t first, std::size_t end);
  void removeGetter(const std::string& name);
  void removeSetter(const std::string& name);
  void removeIndexedGetters(const std::string& prefix, std::size_t first, std::size_t end);
  void removeIndexedSetters(const std::string& prefix, std::size_t first, std::size_t end);

  // Port functions from member functions of a node class T for a data class U.
  // They capture the raw node pointer, so they live no longer than the node.

  template <typename T, typename U>
  static Getter makeGetter(T* node, std::shared_ptr<U> (T::*get)()) {
    return [node, get]() -> std::shared_ptr<DataBase> { return (node->*get)(); };
  }

  /// An empty value is accepted and ignored (the node keeps its value); a value
  /// that is not a U is refused.
  template <typename T, typename U>
  static Setter makeSetter(T* node, void (T::*set)(std::shared_ptr<U>)) {
    return [node, set](std::shared_ptr<DataBase> value) {
      if (!value) return true;
      std::shared_ptr<U> typed = std::dynamic_pointer_cast<U>(value);
      if (!typed) return false;
      (node->*set)(std::move(typed));
      return true;
    };
  }

  template <typename T, typename U>
  static IndexedGetter makeIndexedGetter(T* node, std::shared_ptr<U> (T::*get)(std::size_t)) {
    return [node, get](std::size_t index) -> std::shared_ptr<DataBase> { return (node->*get)(index); };
  }

  /// Unlike the plain setter, an empty value is refused.
  template <typename T, typename U>
  static IndexedSetter makeIndexedSetter(T* node, void (T::*set)(std::size_t, std::shared_ptr<U>)) {
    return [node, set](std::size_t index, std::shared_ptr<DataBase> value) {
      if (!value) return false;
      std::shared_ptr<U> typed = std::dynamic_pointer_cast<U>(value);
      if (!typed) return false;
      (node->*set)(index, std::move(typed));
      return true;
    };
  }

 private:
  std::map<std::string, Setter> setters_;
  std::map<std::string, Getter> getters_;
};

}  // namespace Pipeline
}  // namespace KRV
