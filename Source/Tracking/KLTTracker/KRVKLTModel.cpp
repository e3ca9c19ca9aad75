/*
 * Manages the life of KLT features: entries are handed out, marked deleted, counted, and saved or
 * loaded as XML or binary. Deletion leaves the entry in place and queues its index, which
 * obtainCorrespondency takes up again. The counts scan the storage itself, while
 * getTrackingQuality and getValidThreeDCorrespondences use the pointer lists and are only as
 * current as the last updateLists. Loading therefore ends by rebuilding first the free indices and
 * then the lists.
 */
#include "KLTTracker/KRVKLTModel.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/Camera/KRVCamera.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Tracking/KLTTracker/KRVKLTModel";
constexpr const char* kContainerName = "KLTCorrespondencyContainer";
}  // namespace

KLTModel::KLTModel() {
  // The getters capture this and compute their value when called, so they must not be used after
  // the model is gone.
  attributes.addGetter<unsigned long>(
      "NewCorrespondences", [this] { return static_cast<unsigned long>(getNewCorrespondences()); }, "");
  attributes.addGetter<unsigned long>(
      "ValidThreeDCorrespondences", [this] { return static_cast<unsigned long>(getValidThreeDCorrespondencesCount()); },
      "");
  attributes.addGetter<unsigned long>(
      "ValidCorrespondences", [this] { return static_cast<unsigned long>(getValidCorrespondences()); }, "");
  attributes.addGetter<unsigned long>(
      "TotalThreeDCorrespondences", [this] { return static_cast<unsigned long>(getTotalThreeDCorrespondences()); },
      "");
  attributes.addGetter<double>(
      "TrackingQuality", [this] { return getTrackingQuality(); }, "Quality of the last tracking result.");
}

KLTModel::~KLTModel() { clear(); }

// An estimate that adds four bytes per feature for each count it appears in: a tracked feature
// with state 3 is in three of the four counts and adds 12 bytes.
int KLTModel::getMemUsage() const {
  const uint64_t counts = getNewCorrespondences() + getValidThreeDCorrespondencesCount() + getValidCorrespondences() +
                          getTotalThreeDCorrespondences();
  return static_cast<int>(static_cast<uint32_t>(sizeof(KLTModel) + 4 * counts) +
                          static_cast<uint32_t>(correspondences_.getMemUsage()));
}

// Takes tracked features with any nonzero state, whereas getValidThreeDCorrespondencesCount
// requires state 3, so the two sizes can differ.
std::vector<std::reference_wrapper<KLTCorrespondency>> KLTModel::getValidThreeDCorrespondences() const {
  std::vector<std::reference_wrapper<KLTCorrespondency>> result;
  result.reserve(trackedThreeDList_.size());
  for (KLTCorrespondency* c : trackedThreeDList_) result.emplace_back(*c);
  return result;
}

// Ids can repeat, because removeNonPersistent restarts the counter while persistent features stay;
// the first match in storage order wins.
KLTCorrespondency* KLTModel::findById(uint32_t id) {
  for (KLTCorrespondency& c : correspondences_)
    if (c.kltState != KLTCorrespondency::DELETED && c.getID() == id) return &c;
  return nullptr;
}

uint64_t KLTModel::getNewCorrespondences() const {
  uint64_t n = 0;
  for (const KLTCorrespondency& c : correspondences_) n += c.kltState == KLTCorrespondency::NEW;
  return n;
}

uint64_t KLTModel::getValidThreeDCorrespondencesCount() const {
  uint64_t n = 0;
  for (const KLTCorrespondency& c : correspondences_) n += c.kltState == KLTCorrespondency::TRACKED && c.getState() == 3;
  return n;
}

uint64_t KLTModel::getValidCorrespondences() const {
  uint64_t n = 0;
  for (const KLTCorrespondency& c : correspondences_) n += c.kltState == KLTCorrespondency::TRACKED;
  return n;
}

// Counts new and lost features too, unlike the count of valid ones, as long as their state is
// nonzero.
uint64_t KLTModel::getTotalThreeDCorrespondences() const {
  uint64_t n = 0;
  for (const KLTCorrespondency& c : correspondences_) n += c.kltState != KLTCorrespondency::DELETED && c.getState() != 0;
  return n;
}

// New features enter neither sum: 30 tracked, 10 lost and 5 new give 30 / 40 = 0.75.
double KLTModel::getTrackingQuality() const {
  double tracked = 0.0, lost = 0.0;
  for (const KLTCorrespondency* c : liveList_) {
    if (c->kltState == KLTCorrespondency::TRACKED) tracked += 1.0;
    if (c->kltState == KLTCorrespondency::LOST) lost += 1.0;
  }
  return tracked + lost == 0.0 ? 0.0 : tracked / (tracked + lost);
}

KLTCorrespondency& KLTModel::obtainCorrespondency() {
  if (!freeList_.empty()) {
    const std::size_t index = freeList_.back();
    freeList_.pop_back();
    KLTCorrespondency& recycled = correspondences_[index];
    // Clears what the deleted feature left behind before the entry is handed out again.
    recycled.reset();
    return recycled;
  }
  // Growing may move the whole storage, after which the pointers in the lists dangle until
  // updateLists runs.
  correspondences_.elements().emplace_back();
  return correspondences_.elements().back();
}

KLTCorrespondency& KLTModel::newCorrespondency() {
  KLTCorrespondency& c = obtainCorrespondency();
  // The id keeps only the low 32 bits of the 64-bit counter, so counter 4294967296 yields id 0
  // again.
  c.setID(static_cast<uint32_t>(nextFeatureId_));
  ++nextFeatureId_;
  return c;
}

void KLTModel::deleteKLTCorrespondency(KLTCorrespondency& c) {
  // Leaving here keeps an index from entering the free list twice, which would hand one entry to
  // two features.
  if (c.kltState == KLTCorrespondency::DELETED) {
    KRV_LOG(LOG_WARNING, kSource, "KLTCorrespondency has already DELETED state!\n");
    return;
  }
  if (c.persistent) {
    KRV_LOG(LOG_ERROR, kSource, "KLTModel::deleteKLTCorrespondency Persistent Correspondency\n");
    return;
  }
  c.setInlier(false);
  c.kltState = KLTCorrespondency::DELETED;
  c.setDeleted(true);
  auto& storage = correspondences_.elements();
  // The index is the distance from the start of the storage. A correspondence held elsewhere is
  // marked deleted but has no entry to recycle.
  if (&c >= storage.data() && &c < storage.data() + storage.size())
    freeList_.push_back(static_cast<std::size_t>(&c - storage.data()));
}

void KLTModel::removeNonPersistent() {
  // Persistent features are filtered here because deleteKLTCorrespondency would log an error for
  // each. Deleting never moves entries, so the loop may run over the storage meanwhile.
  for (KLTCorrespondency& c : correspondences_)
    if (!c.persistent && c.kltState != KLTCorrespondency::DELETED) deleteKLTCorrespondency(c);
  updateLists();
  nextFeatureId_ = 0;
}

// The lists are nested: tracked with 3D within tracked within live, all in storage order. They
// hold addresses into the storage, so this must follow any growth of it.
void KLTModel::updateLists() {
  liveList_.clear();
  trackedList_.clear();
  trackedThreeDList_.clear();
  for (KLTCorrespondency& c : correspondences_) {
    if (c.kltState == KLTCorrespondency::DELETED) continue;
    liveList_.push_back(&c);
    if (c.kltState != KLTCorrespondency::TRACKED) continue;
    trackedList_.push_back(&c);
    if (c.getState() != 0) trackedThreeDList_.push_back(&c);
  }
}

void KLTModel::updateVisibility(const ImageGREY& image, const EuclideanTransform& pose,
                                const IntrinsicData& intrinsics, bool updateAll) {
  if (intrinsics.getCalibrated() && pose.isValid()) {
    Camera camera(intrinsics, pose);
    for (KLTCorrespondency& c : correspondences_) c.updateVisibility(image, camera, updateAll);
  }
  // Runs even when the visibility update was skipped, so callers get current lists either way.
  updateLists();
}

// The pointer lists go first so that none refers to a destroyed entry, and the free indices mean
// nothing once the storage is empty. The id counter is kept.
void KLTModel::clear() {
  liveList_.clear();
  trackedList_.clear();
  trackedThreeDList_.clear();
  scratchList_.clear();
  auto& storage = correspondences_.elements();
  while (!storage.empty()) storage.pop_back();  // last first
  freeList_.clear();
}

// Indices are pushed in ascending order and taken from the back: with entries 2 and 5 deleted, 5
// is reused first.
void KLTModel::rebuildFreeList() {
  freeList_.clear();
  const auto& storage = correspondences_.elements();
  for (std::size_t i = 0; i < storage.size(); ++i)
    if (storage[i].kltState == KLTCorrespondency::DELETED) freeList_.push_back(i);
}

void KLTModel::write(XMLSupport& xml) const {
  xml.setAttribute("key", getName());
  xml.setAttribute("NextFeatureId", std::to_string(nextFeatureId_));
  xml.addChild(kContainerName);
  // Deleted entries are skipped, so positions in the storage are not preserved across saving and
  // loading.
  for (const KLTCorrespondency& c : correspondences_) {
    if (c.kltState == KLTCorrespondency::DELETED) continue;
    xml.addChild("KLTCorrespondency");
    c.write(xml);
    xml.leaveElement();
  }
  xml.leaveElement();
}

void KLTModel::read(XMLSupport& xml) {
  std::string text;
  if (xml.getAttribute("NextFeatureId", text)) {
    try {
      std::size_t used = 0;
      // Parsing stops at the first non-digit, so "17x" sets 17. Text without digits or beyond the
      // range throws and ends in the handler below.
      const unsigned long long value = std::stoull(text, &used, 10);
      if (used > 0) nextFeatureId_ = value;
    } catch (const std::exception&) {
      // Not a number: the counter stays.
    }
  }
  if (xml.hasChildren()) {
    std::string name;
    xml.nextElement(name);
    if (name == kContainerName)
      correspondences_.read(xml);
    else
      KRV_LOG(LOG_WARNING, kSource, "KLTModel::read unknown member \"%s\"\n", name.c_str());
    xml.leaveElement();
  }
  rebuildFreeList();
  updateLists();
}

// The order is version, name, eight counter bytes in the machine's byte order, count, type name,
// records; readBinary relies on exactly this sequence.
void KLTModel::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeInt32(1);
  out.writeString(getName());
  uint8_t idBytes[8];
  std::memcpy(idBytes, &nextFeatureId_, 8);
  out.writeUByteArray(idBytes, 8);
  int32_t live = 0;
  // The count precedes the records, so it is taken in a separate pass with the same filter as the
  // writing loop; a mismatch would misalign the reader.
  for (const KLTCorrespondency& c : correspondences_) live += c.kltState != KLTCorrespondency::DELETED;
  out.writeInt32(live);
  out.writeString(correspondences_.empty() ? std::string() : std::string("KLTCorrespondency"));
  for (const KLTCorrespondency& c : correspondences_)
    if (c.kltState != KLTCorrespondency::DELETED) c.writeBinary(out);
}

// Appends to the features already stored; a caller who wants only the loaded ones calls clear
// first.
void KLTModel::readBinary(BinarySerializerInputStream& in) {
  if (in.readInt32() != 1) {
    KRV_LOG(LOG_ERROR, kSource, "KLTModel::readBinary: NO VALID VERSION OF KLTMODEL FOUND! \n");
    updateLists();
    return;
  }
  // The data-object name is given by the data set that stores the model
  // under its key; the stored one is read past.
  in.readString();
  uint8_t idBytes[8];
  in.readUByteArray(idBytes, 8);
  const int32_t count = in.readInt32();
  // Bounded by the bytes left before anything is reserved.
  if (count < 0 ||
      static_cast<uint64_t>(count) * KLTCorrespondency::kMinBinaryRecordBytes >
          static_cast<uint64_t>(in.getSize() - in.getPosition()))
    throw BinarySerializerError("KLTModel::readBinary: " + std::to_string(count) +
                                " correspondences cannot fit in the bytes left");
  const std::string typeName = in.readString();
  // The counter is replaced only after the header has been read and the count accepted, so a
  // failure up to here leaves it unchanged.
  std::memcpy(&nextFeatureId_, idBytes, 8);
  try {
    for (int32_t i = 0; i < count; ++i) {
      std::unique_ptr<Base> created;
      try {
        created = TypeFactory::create("Undefined", typeName);
      } catch (const std::exception&) {
      }
      // Null both when creation threw and when the created object has another type, so one branch
      // handles both; the remaining records are then left unread.
      auto* feature = dynamic_cast<KLTCorrespondency*>(created.get());
      if (!feature) {
        KRV_LOG(LOG_ERROR, kSource, "KLTModel::readBinary: Unable to create \"%s\"\n", typeName.c_str());
        break;
      }
      feature->readBinary(in);
      correspondences_.push_back(*feature);
    }
  } catch (...) {
    // Records read before the failure stay in the model, and adding them may have moved the
    // storage, so indices and pointers are renewed before the exception goes on.
    rebuildFreeList();
    updateLists();
    throw;
  }
  rebuildFreeList();
  updateLists();
}

}  // namespace KRV
