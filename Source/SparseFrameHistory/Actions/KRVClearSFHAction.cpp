/*
 * Empties an existing frame history in the data set together with its pools, as one step under a
 * single lock.
 */
#include "Actions/KRVClearSFHAction.h"

#include "DataBases/KRVDataSet.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

ClearSFHAction::ClearSFHAction() { initKey(0, "FrameHistory", "SparseFrameHistory, in/out", KeyInOut, ""); }
ClearSFHAction::~ClearSFHAction() = default;

bool ClearSFHAction::init(const ActionScope&) { return true; }

bool ClearSFHAction::apply(const ActionScope& scope) {
  auto history = scope.dataSet->getOrThrow<SparseFrameHistory>(getKey(0));
  // Held until the function returns, so both clearing calls run under the same lock.
  DataBase::ScopedWriteLock lock(*history);
  history->clear();
  history->clearPools();
  return true;
}

}  // namespace KRV
