#include "kit/ModelG/ModelG_PartFeeder.h"

#include <exception>

#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"

namespace ferrox {

void ModelG_PartFeeder::operator()(const ModelData_Part& part) {
  if (!myFed.insert(part).second) {
    return;
  }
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
      Base_Logger& logger = Base_Logger::GlobalInstance();
      if (logger.CanAccept(Base_Logger::Error)) {
        Base_LoggerMessageBuffer buffer;
        buffer << "Failed to read the content of " << part.Name() << ": " << error.what();
        logger.ForcedLog(Base_Logger::Error, buffer.Text(), {__FILE__, __func__, __LINE__});
      }
    }
  }
}

}  // namespace ferrox
