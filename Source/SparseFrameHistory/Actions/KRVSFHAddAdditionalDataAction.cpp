/*
 * Attaches a data object to the frame at which a history currently stands, looking up both by key,
 * then finding or making the frame and adding the object under the history's write lock.
 */
#include "Actions/KRVSFHAddAdditionalDataAction.h"

#include "DataBases/KRVDataSet.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

SFHAddAdditionalDataAction::SFHAddAdditionalDataAction() {
  initKey(0, "FrameHistory", "SparseFrameHistory, in", KeyInOut, "");
  initKey(1, "", "Any DataBase object, which should be attached to current Frame, in", KeyIn, "");
  getAttributes().addPointerAttribute<std::string>("AdditionalDataKey", &additionalDataKey_,
                                                   "String identifier (key) for the attached data-base object");
}
SFHAddAdditionalDataAction::~SFHAddAdditionalDataAction() = default;

bool SFHAddAdditionalDataAction::init(const ActionScope& scope) {
  // A null data set is tolerated here but not in apply, which dereferences it at once.
  if (scope.dataSet) scope.dataSet->getOrCreate<SparseFrameHistory>(getKey(0));
  return true;
}

bool SFHAddAdditionalDataAction::apply(const ActionScope& scope) {
  auto history = scope.dataSet->getOrCreate<SparseFrameHistory>(getKey(0));
  auto object = scope.dataSet->getOrThrow<DataBase>(getKey(1));
  // Taken after both lookups, so a throw for a missing object happens before the history is
  // locked.
  DataBase::ScopedWriteLock lock(*history);
  SparseFrameHistory::FramePosition frame;
  if (!history->getCurrentFrame(frame, 0)) frame = history->createFrame<SFHFrame>(history->getCurrentFrameID(0));
  const std::string name = additionalDataKey_.empty() ? object->getType().getName() : additionalDataKey_;
  frame->second.addData(name, *object);
  return true;
}

}  // namespace KRV
