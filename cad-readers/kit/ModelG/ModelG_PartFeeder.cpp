/*
 * Fills the tables and representations of the elements a walk reaches, each element once. The
 * visitor methods either feed at once or, in a concurrent feeder, append to a list that Finish
 * works off after the walk. Finish groups elements with shared content into tasks, runs the tasks
 * on threads, and then replays the captured logs in walk order.
 */
#include "kit/ModelG/ModelG_PartFeeder.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <unordered_map>

#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerCapture.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"
#include "kit/Base/Base_Threads.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"

namespace ferrox {

namespace {

void LogFailure(const ModelData_SceneGraphElement& element, const std::exception& error) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Error)) {
    Base_LoggerMessageBuffer buffer;
    buffer << "Failed to read the content of " << element.Name() << ": " << error.what();
    logger.ForcedLog(Base_Logger::Error, buffer.Text(), {__FILE__, __func__, __LINE__});
  }
}

}  // namespace

void ModelG_PartFeeder::FeedProperties(const ModelData_SceneGraphElement& element) {
  for (const ModelData_PropertyTable& table : element.Properties()) {
    try {
      table.Feed();
    } catch (const std::bad_alloc&) {
      // std::bad_alloc derives from std::exception, so its clause has to come first. Running out
      // of memory then ends the feed and is not logged as one more unreadable table.
      throw;
    } catch (const std::exception& error) {
      LogFailure(element, error);
    }
  }
  for (const ModelData_PMITable& table : element.PMI()) {
    try {
      table.Feed();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& error) {
      LogFailure(element, error);
    }
  }
}

// A shared assembly or instance is entered once: everything below it was fed
// the first time, so the walk covers the instance graph, not every path.
bool ModelG_PartFeeder::VisitEnter(const ModelData_Assembly& assembly) {
  if (!myFed.insert(assembly).second) {
    return false;
  }
  if (myConcurrent) {
    // The flag false tells Finish that there are no representations to feed.
    myNoted.emplace_back(assembly, false);
  } else {
    FeedProperties(assembly);
  }
  return true;
}

bool ModelG_PartFeeder::VisitEnter(const ModelData_Instance& instance) {
  if (!myFed.insert(instance).second) {
    return false;
  }
  if (myConcurrent) {
    myNoted.emplace_back(instance, false);
  } else {
    FeedProperties(instance);
  }
  return true;
}

void ModelG_PartFeeder::operator()(const ModelData_Part& part) {
  // The part is marked before it is fed, so a part used by many instances is fed on the first
  // visit only.
  if (!myFed.insert(part).second) {
    return;
  }
  if (myConcurrent) {
    myNoted.emplace_back(part, true);
    return;
  }
  FeedProperties(part);
  FeedRepresentations(part);
}

namespace {

// The tables and representations an element's feed fills.
std::vector<Base_Handle> Contents(const ModelData_SceneGraphElement& element, bool isPart) {
  std::vector<Base_Handle> contents;
  for (const ModelData_PropertyTable& table : element.Properties()) contents.push_back(table);
  for (const ModelData_PMITable& table : element.PMI()) contents.push_back(table);
  if (isPart) {
    const ModelData_Part part(element);
    for (ModelData_Part::RepresentationIterator it(part); it.HasNext();) {
      contents.push_back(it.Next());
    }
  }
  return contents;
}

}  // namespace

void ModelG_PartFeeder::Finish() {
  // Elements that share a table or a representation are fed by one task,
  // in the walk's order, so the first of them feeds it, as on one thread.
  std::vector<std::size_t> parent(myNoted.size());
  // A union-find over the noted elements: each starts as its own group, and root shortens the
  // chains as it follows them.
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  const auto root = [&parent](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  {
    std::unordered_map<Base_Handle, std::size_t, Base_HandleHash> owner;
    for (std::size_t i = 0; i < myNoted.size(); ++i) {
      for (const Base_Handle& content : Contents(myNoted[i].first, myNoted[i].second)) {
        const auto [found, added] = owner.emplace(content, i);
        if (added) continue;
        const std::size_t a = root(found->second), b = root(i);
        // The smaller index becomes the root, so a group is named by its earliest element. If 0
        // and 2 share a table, and 2 and 3 a representation, then 2 joins 0, and 3 finds owner 2
        // with root 0. The tasks are {0, 2, 3} and {1}.
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      }
    }
  }
  std::vector<std::vector<std::size_t>> tasks;
  {
    std::unordered_map<std::size_t, std::size_t> taskOf;
    for (std::size_t i = 0; i < myNoted.size(); ++i) {
      const auto [found, added] = taskOf.emplace(root(i), tasks.size());
      if (added) tasks.emplace_back();
      // Indices are added in rising order, which keeps the walk's order within each task.
      tasks[found->second].push_back(i);
    }
  }
  struct Fed {
    std::vector<Base_LoggerCapture::Line> log;
    std::exception_ptr failure;  // what the serial feed lets out: std::bad_alloc
  };
  // There is one slot per element, allocated before the threads start. Each index belongs to a
  // single task, so the slots are written without a lock.
  std::vector<Fed> fed(myNoted.size());
  Base_Threads::ForEach(tasks.size(), [this, &fed, &tasks](std::size_t task) {
    for (const std::size_t i : tasks[task]) {
      Base_LoggerCapture capture;
      try {
        FeedProperties(myNoted[i].first);
        if (myNoted[i].second) FeedRepresentations(ModelData_Part(myNoted[i].first));
      } catch (...) {
        // The exception is held in the element's slot, and the task goes on with its remaining
        // elements.
        fed[i].failure = std::current_exception();
      }
      fed[i].log = capture.Take();
    }
  });
  // The list is emptied before a failure can be rethrown, so a later Finish does not feed these
  // elements again.
  myNoted.clear();
  for (const Fed& element : fed) {
    // The log goes out before the rethrow, so the lines leading up to a failure are kept. Lines of
    // later elements are dropped, as a serial feed would not have got that far.
    Base_LoggerCapture::Replay(element.log);
    if (element.failure) std::rethrow_exception(element.failure);
  }
}

void ModelG_PartFeeder::FeedRepresentations(const ModelData_Part& part) {
  for (ModelData_Part::RepresentationIterator it(part); it.HasNext();) {
    const ModelData_Representation& representation = it.Next();
    try {
      if (const ModelData_BRepRepresentation brep(representation); !brep.IsNull()) {
        brep.Feed();
      } else if (const ModelData_PolyRepresentation poly(representation); !poly.IsNull()) {
        poly.Feed();
      }
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& error) {
      LogFailure(part, error);
    }
  }
}

}  // namespace ferrox
