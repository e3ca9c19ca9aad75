#include "kit/ModelG/ModelG_PartFeeder.h"

#include <exception>

#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"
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
  FeedProperties(assembly);
  return true;
}

bool ModelG_PartFeeder::VisitEnter(const ModelData_Instance& instance) {
  if (!myFed.insert(instance).second) {
    return false;
  }
  FeedProperties(instance);
  return true;
}

void ModelG_PartFeeder::operator()(const ModelData_Part& part) {
  if (!myFed.insert(part).second) {
    return;
  }
  FeedProperties(part);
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
