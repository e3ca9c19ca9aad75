/*
 * Runs the import's feeding in its required order: the walk first, then Finish, which does the
 * feeding that a concurrent walk has only noted.
 */
#include "kit/ModelG/ModelG_ReaderHelper.h"

#include <exception>

#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelG/ModelG_PartFeeder.h"

namespace ferrox {

void ModelG_ReaderHelper::FinalizeImport(const ModelData_Model& model, bool delayedConversion, bool concurrentFeeds) {
  if (delayedConversion) {
    return;
  }
  ModelG_PartFeeder feeder(concurrentFeeds);
  model.Accept(feeder);
  feeder.Finish();
}

}  // namespace ferrox
