#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Model.h"

namespace ferrox {

// The last step of every transfer.
class FERROX_EXPORT ModelG_ReaderHelper {
public:
  // Unless delayed, feeds every representation of the model's parts before
  // it returns. A failing Feed is logged at level 4 ("Failed to read the
  // content of <element name>: <text>") and the walk goes on. With
  // concurrentFeeds the parts are fed on the kit's threads, one task per
  // element, for readers whose providers of different elements share no
  // state; the content and the log are the same.
  static void FinalizeImport(const ModelData_Model& model, bool delayedConversion, bool concurrentFeeds = false);
};

}  // namespace ferrox
