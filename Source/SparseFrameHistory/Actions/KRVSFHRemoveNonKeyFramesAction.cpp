/*
 * Prunes the history in place by calling four of its clean-up methods under one write lock, each
 * working on what the one before left, and returns true with nothing changed when there is no
 * frame.
 */
#include "Actions/KRVSFHRemoveNonKeyFramesAction.h"

#include "DataBases/KRVDataSet.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

SFHRemoveNonKeyFramesAction::SFHRemoveNonKeyFramesAction() {
  initKey(0, "FrameHistory", "SparseFrameHistory, in/out", KeyInOut, "");
  getAttributes().addPointerAttribute<std::string>("EntityFeatureType", &entityFeatureType_,
                                                   "Only clean up features that extend this type.");
}
SFHRemoveNonKeyFramesAction::~SFHRemoveNonKeyFramesAction() = default;

bool SFHRemoveNonKeyFramesAction::init(const ActionScope&) { return true; }

bool SFHRemoveNonKeyFramesAction::apply(const ActionScope& scope) {
  auto history = scope.dataSet->getOrThrow<SparseFrameHistory>(getKey(0));
  DataBase::ScopedWriteLock lock(*history);
  SparseFrameHistory::FramePosition last;
  if (!history->getLastFrame(last, 0)) return true;
  // Comes first, so that frames and entity features that lose their last relation here are still
  // caught by the two erase calls below.
  history->removeRejectedRelationFeatures();
  history->removeNonKeyFrames(entityFeatureType_);
  history->eraseFramesWithoutRelations(true);
  history->eraseEntityFeaturesWithoutRelations(entityFeatureType_, true);
  return true;
}

}  // namespace KRV
