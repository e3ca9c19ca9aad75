#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Base/KRVException.h"
#include "Pipelines/KRVGraph.h"
#include "Base/KRVLog.h"

using namespace KRV;
using namespace KRV::Pipeline;

namespace {

// Records every port call in a shared journal. Values are empty pointers: what
// matters here is who is called when.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> entries;
  void add(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(text);
  }
};

class TestNode : public Node {
 public:
  TestNode(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
  const std::string& getName() const override { return name_; }
  void setName(const std::string& name) override { name_ = name; }

  void output(const std::string& port) {
    addGetter(port, [this, port]() {
      journal_.add("get " + name_ + "." + port);
      return std::shared_ptr<DataBase>();
    });
  }
  void input(const std::string& port, bool accept = true) {
    addSetter(port, [this, port, accept](std::shared_ptr<DataBase>) {
      journal_.add("set " + name_ + "." + port);
      return accept;
    });
  }

 private:
  std::string name_;
  Journal& journal_;
};

struct GraphFixture : ::testing::Test {
  Journal journal;
  std::shared_ptr<TestNode> node(const std::string& name) {
    auto n = std::make_shared<TestNode>(name, journal);
    n->output("out");
    n->input("in");
    return n;
  }
  static std::vector<std::vector<std::string>> names(const Graph& graph) {
    std::vector<std::vector<std::string>> levels;
    for (const auto& level : graph.getOrder()) {
      levels.emplace_back();
      for (const auto& n : level) levels.back().push_back(n->getName());
    }
    return levels;
  }
  using Levels = std::vector<std::vector<std::string>>;
};

TEST_F(GraphFixture, LevelOrders) {
  auto a = node("A"), b = node("B"), c = node("C"), d = node("D");
  {
    Graph g;
    g.computeOrder({});
    EXPECT_TRUE(g.getOrder().empty());
    int calls = 0;
    g.execute([&](const Graph::NodePtr&) { ++calls; }, true);
    EXPECT_EQ(calls, 0);
  }
  {
    Graph chain;
    chain.addEdge(a, "out", b, "in");
    chain.addEdge(b, "out", c, "in");
    chain.computeOrder({c, b, a});
    EXPECT_EQ(names(chain), (Levels{{"A"}, {"B"}, {"C"}}));
  }
  {
    Graph diamond;
    diamond.addEdge(a, "out", b, "in");
    diamond.addEdge(a, "out", c, "in");
    diamond.addEdge(b, "out", d, "in");
    diamond.addEdge(c, "out", d, "in");
    diamond.computeOrder({d, c, b, a});
    EXPECT_EQ(names(diamond), (Levels{{"A"}, {"C", "B"}, {"D"}}));
  }
  {
    // A node lands right after the highest level of its sources.
    Graph skip;
    skip.addEdge(a, "out", b, "in");
    skip.addEdge(b, "out", c, "in");
    skip.addEdge(a, "out", c, "in");
    skip.addEdge(d, "out", c, "in");
    skip.computeOrder({a, b, c, d});
    EXPECT_EQ(names(skip), (Levels{{"A", "D"}, {"B"}, {"C"}}));
  }
}

TEST_F(GraphFixture, IsolatedNodesFormOneLevelAndAreLoggedOnce) {
  std::vector<std::string> lines;
  Log::the().setLogLevel(LOG_DEBUG);
  Log::the().setListener([&](const char* text, int) { lines.emplace_back(text); });
  auto x = node("X"), y = node("Y"), z = node("Z");
  Graph g;
  g.computeOrder({x, y, z});
  Log::the().removeListener();
  Log::the().setLogLevel(LOG_WARNING);
  EXPECT_EQ(names(g), (Levels{{"X", "Y", "Z"}}));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "DEBUG: Graph::computeOrder: Node X is not connected to any other node\n");
}

TEST_F(GraphFixture, CyclesGiveError405AndKeepThePartialOrder) {
  auto a = node("A"), b = node("B"), c = node("C"), free = node("F");
  struct Case {
    const char* what;
    std::vector<std::pair<Graph::NodePtr, Graph::NodePtr>> edges;
    Levels partial;
  } cases[] = {
      {"self edge", {{a, a}}, {{"B", "C", "F"}}},
      {"two nodes", {{a, b}, {b, a}}, {{"C", "F"}}},
      {"cycle behind a chain", {{c, a}, {a, b}, {b, a}}, {{"C", "F"}}},
  };
  for (const Case& k : cases) {
    Graph g;
    for (const auto& [s, t] : k.edges) g.addEdge(s, "out", t, "in");
    try {
      g.computeOrder({a, b, c, free});
      ADD_FAILURE() << k.what;
    } catch (const GraphExceptions::CyclesInGraphException& e) {
      EXPECT_EQ(e.code, 405);
      EXPECT_EQ(e.message, "GraphExceptions::CyclesInGraphException");
      EXPECT_EQ(e.info, "");
    }
    EXPECT_EQ(names(g), k.partial) << k.what;
  }
  // A dependency on a node missing from the list cannot be scheduled either.
  Graph g;
  g.addEdge(a, "out", b, "in");
  EXPECT_THROW(g.computeOrder({b}), GraphExceptions::CyclesInGraphException);
}

TEST_F(GraphFixture, AddEdgeChecksOutputThenInputAndAddsNothingOnFailure) {
  auto a = node("A"), b = node("B");
  Graph g;
  try {
    g.addEdge(a, "missing", b, "missing");
    FAIL();
  } catch (const GraphExceptions::OutputNotFoundException& e) {
    EXPECT_EQ(e.code, 404);
    EXPECT_EQ(e.info, "A :: missing :: out");
  }
  try {
    g.addEdge(a, "out", b, "nope");
    FAIL();
  } catch (const GraphExceptions::InputNotFoundException& e) {
    EXPECT_EQ(e.code, 403);
    EXPECT_EQ(e.info, "B :: nope :: in");
  }
  EXPECT_TRUE(g.getEdges().empty());
}

TEST_F(GraphFixture, PropagationOrder) {
  // Two devices feed one tracker input; the earlier node in the list is
  // propagated first. An edge added twice is propagated twice; an output with
  // two edges is read once per edge.
  auto d1 = node("d1"), d2 = node("d2"), t = node("t"), u = node("u");
  Graph g;
  g.addEdge(d2, "out", t, "in");
  g.addEdge(d1, "out", t, "in");
  g.addEdge(d1, "out", u, "in");
  g.addEdge(d1, "out", u, "in");
  g.computeOrder({d1, d2, t, u});
  EXPECT_EQ(names(g), (Levels{{"d1", "d2"}, {"t", "u"}}));
  g.execute([&](const Graph::NodePtr& n) { journal.add("run " + n->getName()); }, true);
  const std::vector<std::string> expected = {
      "run d1",      "run d2",      "get d1.out", "set t.in", "get d1.out", "set u.in",
      "get d1.out",  "set u.in",    "get d2.out", "set t.in", "run t",      "run u",
  };
  EXPECT_EQ(journal.entries, expected);

  journal.entries.clear();
  g.execute([&](const Graph::NodePtr& n) { journal.add("run " + n->getName()); }, false);
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"run d1", "run d2", "run t", "run u"}));
}

TEST_F(GraphFixture, RefusedValueStopsTheFrameWithEdgePropagationException) {
  auto s = node("s"), t = std::make_shared<TestNode>("t", journal), later = node("later");
  t->input("in", false);
  t->output("out");
  Graph g;
  g.addEdge(s, "out", t, "in");
  g.addEdge(t, "out", later, "in");
  g.computeOrder({s, t, later});
  try {
    g.execute([&](const Graph::NodePtr& n) { journal.add("run " + n->getName()); }, true);
    FAIL();
  } catch (const GraphExceptions::EdgePropagationException& e) {
    EXPECT_STREQ(e.what(), "GraphExceptions::EdgePropagationException: t.in = s.out");
  }
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"run s", "get s.out", "set t.in"}));
}

TEST_F(GraphFixture, NodeExceptionsStopTheFrameInlineAndOnThePool) {
  for (auto type : {Threading::SingleThreaded, Threading::MultiThreaded}) {
    auto a = node("a"), b = node("b"), c = node("c");
    Graph g;
    g.setThreadPoolType(type);
    g.addEdge(a, "out", c, "in");
    g.computeOrder({a, b, c});  // [a, b], [c]
    std::atomic<int> ranB{0}, ranC{0};
    auto fn = [&](const Graph::NodePtr& n) {
      if (n->getName() == "a") throw std::runtime_error("node a failed");
      if (n->getName() == "b") ++ranB;
      if (n->getName() == "c") ++ranC;
    };
    try {
      g.execute(fn, true);
      FAIL();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "node a failed");
    }
    EXPECT_EQ(ranC.load(), 0);
    // Inline, nodes after the failing one in its level do not run; on the
    // pool, every task of the level has finished.
    EXPECT_EQ(ranB.load(), type == Threading::SingleThreaded ? 0 : 1);
    // The graph stays usable.
    g.execute([&](const Graph::NodePtr&) {}, true);
  }
}

TEST_F(GraphFixture, PoolTypeSwitchAndClear) {
  Graph g;
  Threading::ThreadPoolBase* first = &g.getThreadPool();
  g.setThreadPoolType(Threading::SingleThreaded);
  EXPECT_EQ(&g.getThreadPool(), first);
  g.setThreadPoolType(Threading::MultiThreaded);
  EXPECT_EQ(g.getThreadPool().getType(), Threading::MultiThreaded);
  Threading::ThreadPoolBase* multi = &g.getThreadPool();
  g.setThreadPoolType(Threading::MultiThreaded);
  EXPECT_EQ(&g.getThreadPool(), multi);

  auto a = node("a"), b = node("b"), c = node("c");
  g.addEdge(a, "out", b, "in");
  g.computeOrder({a, b});
  g.clear();
  EXPECT_TRUE(g.getEdges().empty());
  EXPECT_TRUE(g.getOrder().empty());
  g.addEdge(c, "out", b, "in");
  g.computeOrder({b, c});
  EXPECT_EQ(names(g), (Levels{{"c"}, {"b"}}));
  EXPECT_EQ(&g.getThreadPool(), multi);
  g.setThreadPoolType(Threading::SingleThreaded);
  EXPECT_EQ(g.getThreadPool().getType(), Threading::SingleThreaded);
}

TEST_F(GraphFixture, WideLevelsRunConcurrentlyOnThePool) {
  // Ten independent sources into one sink, many frames; TSan checks that the
  // level's tasks and the propagation between levels do not race.
  Graph g;
  g.setThreadPoolType(Threading::MultiThreaded);
  std::vector<Graph::NodePtr> nodes;
  auto sink = std::make_shared<TestNode>("sink", journal);
  for (int i = 0; i < 10; ++i) {
    auto n = std::make_shared<TestNode>("n" + std::to_string(i), journal);
    n->output("out");
    sink->input("in" + std::to_string(i));
    nodes.push_back(n);
  }
  for (int i = 0; i < 10; ++i) g.addEdge(nodes[i], "out", sink, "in" + std::to_string(i));
  nodes.push_back(sink);
  g.computeOrder(nodes);
  ASSERT_EQ(g.getOrder().size(), 2u);
  std::vector<int> perNode(11, 0);  // each task writes only its own slot
  for (int frame = 0; frame < 50; ++frame)
    g.execute(
        [&](const Graph::NodePtr& n) {
          const std::string& name = n->getName();
          perNode[name == "sink" ? 10 : std::stoi(name.substr(1))]++;
        },
        true);
  for (int count : perNode) EXPECT_EQ(count, 50);
  EXPECT_EQ(journal.entries.size(), 50u * 20u);
}

}  // namespace
