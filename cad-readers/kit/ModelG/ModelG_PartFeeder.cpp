#include "kit/ModelG/ModelG_PartFeeder.h"

#include <exception>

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

void ModelG_PartFeeder::Finish() {
  struct Fed {
    std::vector<Base_LoggerCapture::Line> log;
    std::exception_ptr failure;  // what the serial feed lets out: std::bad_alloc
  };
  std::vector<Fed> fed(myNoted.size());
  Base_Threads::ForEach(myNoted.size(), [this, &fed](std::size_t i) {
    Base_LoggerCapture capture;
    try {
      FeedProperties(myNoted[i].first);
      if (myNoted[i].second) FeedRepresentations(ModelData_Part(myNoted[i].first));
    } catch (...) {
      fed[i].failure = std::current_exception();
    }
    fed[i].log = capture.Take();
  });
  myNoted.clear();
  for (const Fed& element : fed) {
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
