/*
 * Copies point correspondences from a container into the current frame of a frame history. For
 * each accepted correspondence it finds or creates an entity feature, links it to the frame by a
 * relation feature, and fills that relation from the correspondence. Feature classes are chosen by
 * name at run time, so creation can fail, which is detected by comparing with end positions.
 */
#include "Actions/KRVCorrespondencyContainerToSFHAction.h"

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KRV {

namespace {
const char* const kSource = "Source/SparseFrameHistory/Actions/KRVCorrespondencyContainerToSFHAction";
}

// The lambdas capture this and the pointer attributes hold member addresses, so they are valid
// only while this object stays in place.
CorrespondencyContainerToSFHAction::CorrespondencyContainerToSFHAction() {
  AttributeManager& a = getAttributes();
  a.addFunctionAttribute<std::string>(
      "EntityFeatureTypeName", [this] { return getEntityFeatureTypeName(); },
      [this](std::string name) { setEntityFeatureTypeName(name); },
      "<string> KRVTypeDescriptor-name of entity features to insert into SparseFrameHistory");
  a.addFunctionAttribute<std::string>(
      "RelationFeatureTypeName", [this] { return getRelationFeatureTypeName(); },
      [this](std::string name) { setRelationFeatureTypeName(name); },
      "<string> KRVTypeDescriptor-name of relation features to insert into SparseFrameHistory");
  a.addPointerAttribute<std::string>(
      "CorrespondencyTypeName", &correspondencyTypeName_,
      "<string> KRVTypeDescriptor-name of Correspondecy (leave blank for skipping the check)");
  a.addPointerAttribute<bool>("UseCorrespondencyID", &useCorrespondencyId_,
                              "<bool> Create SFH-feature using the id of the Correspondency (false => every "
                              "sfh-feature gets an individual id)");
  initKey(0, "FrameHistory", "SparseFrameHistory, out", KeyOut, "");
  initKey(1, "SFHCorrespondencyContainer", "CorrespondencyContainer, in", KeyIn, "");
}

CorrespondencyContainerToSFHAction::~CorrespondencyContainerToSFHAction() = default;

bool CorrespondencyContainerToSFHAction::init(const ActionScope&) { return true; }

bool CorrespondencyContainerToSFHAction::apply(const ActionScope& scope) {
  DataSet& data = *scope.dataSet;
  // Fetched before the history is created, so a missing container throws without leaving a new
  // empty history in the data set.
  auto container = data.getOrThrow<CorrespondencyContainerT<HomgPointsCovCorrespondency>>(getKey(1));
  auto history = data.getOrCreate<SparseFrameHistory>(getKey(0));
  const int32_t entityType = TypeIDResolver::getContainerItemTypeID(entityFeatureTypeName_);
  SparseFrameHistory::FramePosition frame;
  // This action creates features but no frames, so a current frame of camera 0 has to exist
  // already.
  if (!history->getCurrentFrame(frame, 0)) throw InternalError("No current frame");
  const int32_t relationBase = TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>();
  bool added = false;
  for (const HomgPointsCovCorrespondency& c : *container) {
    if (!correspondencyTypeName_.empty() && c.getType().getName() != correspondencyTypeName_) continue;
    // Without correspondence ids the greatest id is read again in each round, so features made
    // earlier in the loop count: after 41 comes 42, then 43. With ids, a known id leads to the
    // existing entity.
    const int32_t id = useCorrespondencyId_ ? static_cast<int32_t>(c.getID())
                                            : history->getEntityFeatures().getGreatestID(entityType) + 1;
    SparseFrameHistory::EntityPosition entity = history->findEntityFeature(entityType, id);
    if (entity == history->entityFeaturesEnd(entityType)) {
      entity = history->createEntityFeature(id, entityFeatureTypeName_);
      // A failed creation is reported as the end position of the base entity class, not of the
      // class looked up above.
      if (entity == history->entityFeaturesEnd(TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>())) {
        KRV_LOG(LOG_WARNING, kSource, "CorrespondencyContainerToSFHAction: could not create EntityFeature of type %s\n",
                entityFeatureTypeName_.c_str());
        // Ends the whole loop, not just this round: later correspondences are skipped, features
        // already added stay, and the action still reports success.
        return true;
      }
      // Runs only for a new entity; one found by id keeps its data, and only its new relation
      // feature receives the correspondence.
      entity->second.item->copyFromCorrespondency(c);
    }
    auto links = history->createRelationFeature(frame, entity, relationFeatureTypeName_);
    if (links.second == entity->second.relationMap->end(relationBase)) {
      KRV_LOG(LOG_WARNING, kSource,
              "CorrespondencyContainerToSFHAction: could not create RelationFeature of type %s\n",
              relationFeatureTypeName_.c_str());
      return true;
    }
    links.second->second.relationFeature->copyFromCorrespondency(c);
    // Set after the copy, so the copy cannot overwrite it.
    links.second->second.relationFeature->MatchingState = 2;
    added = true;
  }
  // Only a type filter that let nothing through is reported; without a filter, an empty container
  // ends silently.
  if (!added && !correspondencyTypeName_.empty())
    KRV_LOG(LOG_WARNING, kSource, "CorrespondencyContainerToSFHAction: no Correspondency of Type %s found in CC\n",
            correspondencyTypeName_.c_str());
  return true;
}

}  // namespace KRV
