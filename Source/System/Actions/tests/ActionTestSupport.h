#pragma once

// Small fixtures shared by the action tests: a log capture and a configurable
// action type registered with the type factory.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Actions/KRVAction.h"
#include "Actions/KRVActionPipe.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeDescriptor.h"
#include "Base/KRVTypeFactory.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV::ActionTest {

/// Collects every log line (all levels) while it lives.
class LogCapture {
 public:
  LogCapture() {
    previousLevel_ = Log::the().getLogLevel();
    Log::the().setLogLevel(LOG_DEBUG);
    Log::the().setListener([this](const char* text, int) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.emplace_back(text);
    });
  }
  ~LogCapture() {
    Log::the().removeListener();
    Log::the().setLogLevel(previousLevel_);
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  bool contains(const std::string& text) {
    for (const std::string& line : lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  int count(const std::string& text) {
    int n = 0;
    for (const std::string& line : lines())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  int previousLevel_ = LOG_WARNING;
};

/// An action whose init/apply results are set by the test; records its calls
/// in a shared journal. Two key slots ("image", "camera").
class ProbeAction : public Action {
 public:
  ProbeAction() {
    initKey(0, "image", "image live, Image*, in", KeyIn, "");
    initKey(1, "camera", "current Camera, out", KeyOut, "");
  }
  bool init(const ActionScope&) override {
    ++inits;
    record("init");
    return initResult;
  }
  bool apply(const ActionScope&) override {
    ++applies;
    record("apply");
    return applyResult;
  }
  void deinit(const ActionScope&) override { record("deinit"); }

  void record(const std::string& what) {
    if (journal) journal->push_back(what + " " + getName());
  }
  static std::shared_ptr<ProbeAction> named(const std::string& name, std::vector<std::string>* journal = nullptr) {
    auto a = std::make_shared<ProbeAction>();
    a->setName(name);
    a->journal = journal;
    return a;
  }

  bool initResult = true;
  bool applyResult = true;
  std::atomic<int> inits{0};
  std::atomic<int> applies{0};
  std::vector<std::string>* journal = nullptr;
};

/// An action without key slots.
class PlainAction : public Action {
 public:
  bool init(const ActionScope&) override { return true; }
  bool apply(const ActionScope&) override { return true; }
};

inline void registerTestTypes() {
  static const bool done = [] {
    TypeFactory::registerType(makeTypeDescriptor<ProbeAction>("ProbeAction", "Action"));
    TypeFactory::registerType(makeTypeDescriptor<PlainAction>("PlainTestType", "Action"));
    return true;
  }();
  (void)done;
}

/// The XML text of what `write` produces under the document root.
template <typename Write>
std::string writeXml(Write write) {
  std::ostringstream out;
  XMLSupport xml;
  xml.openWriteStream(&out);
  write(xml);
  xml.close();
  return out.str();
}

class GraphTypeA : public PlainAction {};
class GraphTypeB : public PlainAction {};
class GraphTimerProbe : public ProbeAction {};

// Registers the action types the graph exports name and renders both graphs.
struct GraphExportFixture : ::testing::Test {
  void SetUp() override {
    registerTestTypes();
    TypeFactory::registerType(makeTypeDescriptor<GraphTypeA>("A", "Action"));
    TypeFactory::registerType(makeTypeDescriptor<GraphTypeB>("B", "Action"));
    TypeFactory::registerType(makeTypeDescriptor<GraphTimerProbe>("FrameTimerAction", "Action"));
  }
  template <typename T>
  static std::shared_ptr<T> make(const std::string& name) {
    auto a = std::make_shared<T>();
    a->setName(name);
    return a;
  }
  static std::string dataFlow(const ActionPipe& pipe) {
    std::ostringstream out;
    pipe.writeDataFlowGraph(out);
    return out.str();
  }
  static std::string controlFlow(const ActionPipe& pipe) {
    std::ostringstream out;
    pipe.writeControlFlowGraph(out);
    return out.str();
  }
};

}  // namespace KRV::ActionTest
