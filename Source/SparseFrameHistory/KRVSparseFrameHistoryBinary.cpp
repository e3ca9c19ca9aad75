// The history's binary record: header, frames with their attached data,
// entity features with the relation features that link them to frames.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <set>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeDescriptor.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageCodec.h"
#include "FileIO/KRVBinarySerializer.h"
#include "SparseFrameHistory/KRVSFHStoredTypes.h"
#include "SparseFrameHistory/KRVSFHTypeLists.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

namespace {

const char* const kSource = "Source/SparseFrameHistory/KRVSparseFrameHistory";
const char* const kAttachedType = "Sparse FrameHistory: Cannot read attached type...";

uint32_t frameCounter() { return static_cast<uint32_t>(AbstractApplication::the()->getFrameCount()); }

std::string category(std::string text) { return text.empty() ? std::string("Undefined") : text; }

// The same in place, for names read into reused strings; whether the text
// may have changed.
bool readCategory(BinarySerializerInputStream& in, std::string& text) {
  const bool changed = in.readString(text);
  if (!text.empty()) return changed;
  text = "Undefined";
  return true;
}

[[noreturn]] void fail(const std::string& text) { throw BinarySerializerError(text); }

// The stored type name and category of an object's class. A record holds
// long runs of one class, so the descriptor of the last class asked for is
// kept instead of looking it up per item.
class TypeNames {
 public:
  const TypeDescriptor& of(const Base& object) {
    const std::type_info& type = typeid(object);
    if (!last_ || *lastType_ != type) {
      last_ = &object.getType();
      lastType_ = &type;
    }
    return *last_;
  }

 private:
  const TypeDescriptor* last_ = nullptr;
  const std::type_info* lastType_ = nullptr;
};

// Registered names by id, and ids by name, for the relation entries: each
// repeats the names of the frame and feature forms it links.
class FormNames {
 public:
  const std::string& nameOf(int32_t id) {
    auto [entry, added] = names_.try_emplace(id);
    if (added) entry->second = TypeIDResolver::getTypeName(id);
    return entry->second;
  }
  /// `unchanged`: the caller knows the name is that of the previous call.
  int32_t idOf(const std::string& name, bool unchanged = false) {
    // A record repeats one form name over long runs of relations.
    if (lastId_ && (unchanged || *lastId_ == name)) return lastIdValue_;
    auto entry = ids_.find(name);
    if (entry == ids_.end()) entry = ids_.emplace(name, TypeIDResolver::getTypeID(name)).first;
    lastId_ = &entry->first;
    lastIdValue_ = entry->second;
    return entry->second;
  }

 private:
  const std::string* lastId_ = nullptr;
  int32_t lastIdValue_ = 0;
  std::map<int32_t, std::string> names_;
  std::map<std::string, int32_t, std::less<>> ids_;
};

// Frame positions by id, for the relations of the entity section: the
// frames do not change while it is read, so each frame form's class range
// is listed once, sorted by id, and searched instead of the maps. An id
// held by several classes of the range gives the first (lowest begin)
// class's frame, as the map's find does.
class FrameIndex {
 public:
  explicit FrameIndex(SFHFrameMap& frames) : frames_(frames) {}

  /// What frames.find(type, id) gives; `end` is set to frames.end(type).
  SFHFrameMap::iterator find(int32_t type, int32_t id, SFHFrameMap::iterator& end) {
    if (!last_ || last_->type != type) last_ = &range(type);
    end = last_->end;
    if (!last_->byId.empty()) {
      const int64_t offset = static_cast<int64_t>(id) - last_->firstId;
      return offset >= 0 && offset < static_cast<int64_t>(last_->byId.size())
                 ? last_->byId[static_cast<std::size_t>(offset)]
                 : last_->end;
    }
    const auto& ids = last_->ids;
    auto entry = std::lower_bound(ids.begin(), ids.end(), id,
                                  [](const auto& e, int32_t value) { return e.first < value; });
    return entry != ids.end() && entry->first == id ? entry->second : last_->end;
  }

 private:
  struct Range {
    int32_t type = 0;
    SFHFrameMap::iterator end;
    std::vector<std::pair<int32_t, SFHFrameMap::iterator>> ids;
    // Frame ids are mostly consecutive: then the positions are also kept by
    // id minus the first id (end where there is none), looked up directly.
    int32_t firstId = 0;
    std::vector<SFHFrameMap::iterator> byId;
  };

  Range& range(int32_t type) {
    auto [entry, added] = ranges_.try_emplace(type);
    Range& r = entry->second;
    if (!added) return r;
    r.type = type;
    r.end = frames_.end(type);
    // The walk visits classes by begin and each class's ids in order, so
    // it is sorted already unless the range holds several classes; then the
    // frames are sorted by id and walk order, and the first of an id kept.
    std::vector<std::pair<int32_t, std::size_t>> order;
    bool sorted = true;
    for (auto f = frames_.begin(type); f != r.end; ++f) {
      if (!r.ids.empty() && r.ids.back().first >= f->first) sorted = false;
      order.emplace_back(f->first, r.ids.size());
      r.ids.emplace_back(f->first, f);
    }
    if (!sorted) {
      std::sort(order.begin(), order.end());
      std::vector<std::pair<int32_t, SFHFrameMap::iterator>> unique;
      for (const auto& [id, walked] : order)
        if (unique.empty() || unique.back().first != id) unique.push_back(r.ids[walked]);
      r.ids.swap(unique);
    }
    if (!r.ids.empty()) {
      const int64_t span = static_cast<int64_t>(r.ids.back().first) - r.ids.front().first + 1;
      if (span <= 2 * static_cast<int64_t>(r.ids.size()) + 64) {
        r.firstId = r.ids.front().first;
        r.byId.assign(static_cast<std::size_t>(span), r.end);
        for (const auto& [id, position] : r.ids) r.byId[static_cast<std::size_t>(id - r.firstId)] = position;
      }
    }
    return r;
  }

  SFHFrameMap& frames_;
  std::map<int32_t, Range> ranges_;
  Range* last_ = nullptr;
};

// The fewest bytes a stored relation takes: four strings and two int32
// elements with their headers, before its own payload.
constexpr int64_t kLeastRelationBytes = 4 * 6 + 2 * 6;
// The most links whose node storage a relation block sets aside at once.
constexpr int32_t kLargestRelationReserve = 4096;

int64_t bytesLeft(const BinarySerializerInputStream& in) {
  return static_cast<int64_t>(in.getSize()) - static_cast<int64_t>(in.getPosition());
}

// Width x height pixels of `pixelSize` bytes must fit into what is left.
void checkImageSize(const BinarySerializerInputStream& in, int32_t width, int32_t height, uint64_t pixelSize) {
  if (width < 0 || height < 0 ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * pixelSize > static_cast<uint64_t>(bytesLeft(in)))
    fail(kAttachedType);
}

void writeAttachment(BinarySerializerOutputStream& out, const DataBase& object) {
  const auto* image = dynamic_cast<const Image*>(&object);
  if (!image) {
    if (!object.canSerialize()) {
      KRV_LOG(LOG_ERROR, kSource, "TRying to write an unserializable object:%s\n", object.getType().getName().c_str());
      fail("Cannot create object...");
    }
    object.writeBinary(out);
    return;
  }
  std::cout << "SparseFrameHistory::write(): image found!" << std::endl;
  const auto width = static_cast<int32_t>(image->getWidth());
  const auto height = static_cast<int32_t>(image->getHeight());
  if (const auto* f = dynamic_cast<const ImageFLOAT*>(image)) {
    std::cout << "SparseFrameHistory::write(): FLOATImage found!" << std::endl;
    out.writeString("raw");
    out.writeInt32(width);
    out.writeInt32(height);
    const float none = 0.0f;
    const auto* data = static_cast<const float*>(f->getData());
    out.writeFloatArray(data ? data : &none, static_cast<int32_t>(f->getPixelCount()));
  } else if (const auto* d = dynamic_cast<const ImageDOUBLE*>(image)) {
    std::cout << "SparseFrameHistory::write(): ImageDOUBLE found!" << std::endl;
    out.writeString("raw");
    out.writeInt32(width);
    out.writeInt32(height);
    const double none = 0.0;
    const auto* data = static_cast<const double*>(d->getData());
    out.writeDoubleArray(data ? data : &none, static_cast<int32_t>(d->getPixelCount()));
  } else if (width == 0 || height == 0) {
    KRV_LOG(LOG_WARNING, kSource, "No valid attached images to be written .. ignoring..");
    out.writeString("ignore");
  } else {
    out.writeString("jpg");
    out.writeInt32(width);
    out.writeInt32(height);
    const std::vector<unsigned char> bytes = encodeImage(*image, ".jpg", 0.7f);
    out.writeInt32(static_cast<int32_t>(bytes.size()));
    out.writeUByteArray(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
}

// Reads an attached object's payload; false for an image stored as "ignore".
bool readAttachment(BinarySerializerInputStream& in, DataBase& object, const std::string& typeName) {
  auto* image = dynamic_cast<Image*>(&object);
  if (!image) {
    if (!object.canSerialize()) {
      KRV_LOG(LOG_ERROR, kSource, "Cannot binary serialize (read) from frame history the attached type:%s\n",
              typeName.c_str());
      fail(kAttachedType);
    }
    object.readBinary(in);
    return true;
  }
  const std::string format = in.readString();
  if (format == "ignore") return false;
  const int32_t width = in.readInt32();
  const int32_t height = in.readInt32();
  if (auto* f = dynamic_cast<ImageFLOAT*>(image)) {
    if (format != "raw") {
      KRV_LOG(LOG_ERROR, kSource, "Cannot process different format that raw in image float:%s\n", typeName.c_str());
      fail(kAttachedType);
    }
    checkImageSize(in, width, height, sizeof(float));
    f->allocate(static_cast<unsigned>(width), static_cast<unsigned>(height));
    float none = 0.0f;
    auto* data = static_cast<float*>(f->getData());
    in.readFloatArray(data ? data : &none, width * height);
  } else if (auto* d = dynamic_cast<ImageDOUBLE*>(image)) {
    if (format != "raw") {
      KRV_LOG(LOG_ERROR, kSource, "Cannot process different format that raw in image double:%s\n", typeName.c_str());
      fail(kAttachedType);
    }
    checkImageSize(in, width, height, sizeof(double));
    d->allocate(static_cast<unsigned>(width), static_cast<unsigned>(height));
    double none = 0.0;
    auto* data = static_cast<double*>(d->getData());
    in.readDoubleArray(data ? data : &none, width * height);
  } else {
    if (format != "jpg") {
      KRV_LOG(LOG_ERROR, kSource, "Cannot process different format than jpg in attached image:%s\n",
              typeName.c_str());
      fail(kAttachedType);
    }
    const int32_t count = in.readInt32();
    if (count < 0 || count > bytesLeft(in)) fail(kAttachedType);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(count));
    uint8_t none = 0;
    in.readUByteArray(bytes.empty() ? &none : bytes.data(), count);
    decodeImage(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(count), *image);
  }
  return true;
}

}  // namespace

void SparseFrameHistory::writeBinary(BinarySerializerOutputStream& out) const {
  const std::set<int32_t> frameTypes = SFHTypeLists::resolve(writeFrameTypes, false);
  const std::set<int32_t> entityTypes = SFHTypeLists::resolve(writeEntityFeatureTypes, false);
  const std::set<int32_t> relationTypes = SFHTypeLists::resolve(writeRelationFeatureTypes, true);

  out.writeInt32(2);
  out.writeString(getName());
  out.writeInt32(static_cast<int32_t>(nCameras));
  out.writeInt32(static_cast<int32_t>(frameCounter() * nCameras + static_cast<uint32_t>(frameIdOffset)));
  out.writeString(writeEntityFeatureTypes);
  out.writeString(writeFrameTypes);
  out.writeString(writeRelationFeatureTypes);

  out.writeString("Frames");
  out.writeInt32(static_cast<int32_t>(frameTypes.size()));
  for (int32_t type : frameTypes) {
    out.writeInt32(frames.count(type));
    for (auto f = frames.begin(type), last = frames.end(type); f != last; ++f) {
      const SFHFrame& frame = *f->second.item;
      out.writeString(frame.getType().getName());
      out.writeString(frame.getType().getCategory());
      out.writeInt32(f->first);
      frame.writeBinary(out);
      const SFHAdditionalData& data = *f->second.additionalData;
      out.writeInt32(static_cast<int32_t>(data.size()));
      if (data.empty()) continue;
      out.writeInt32(f->first);
      for (const auto& [key, object] : data) {
        out.writeString(object->getType().getName());
        out.writeString(object->getType().getCategory());
        out.writeString(key);
        writeAttachment(out, *object);
      }
    }
  }

  out.writeString("EntityFeatures");
  FormNames forms;
  TypeNames featureNames;
  TypeNames relationNames;
  int32_t writableFrameType = -1;  // the last frame form checked against the selection
  out.writeInt32(static_cast<int32_t>(entityTypes.size()));
  for (int32_t type : entityTypes) {
    out.writeInt32(entityFeatures.count(type));
    for (auto e = entityFeatures.begin(type), last = entityFeatures.end(type); e != last; ++e) {
      const SFHEntityFeature& feature = *e->second.item;
      const TypeDescriptor& featureType = featureNames.of(feature);
      out.writeString(featureType.getName());
      out.writeString(featureType.getCategory());
      out.writeInt32(e->first);
      if (!feature.canSerialize()) {
        KRV_LOG(LOG_ERROR, kSource, "Unable to write binary entity feature:%s\n", featureType.getName().c_str());
        fail("Cannot create write entity feature...");
      }
      feature.writeBinary(out);
      const SFHRelationMap& relations = *e->second.relationMap;
      const std::string& entityForm = forms.nameOf(e.getTypeID());
      for (int32_t relationType : relationTypes) {
        out.writeInt32(relations.count(relationType));
        for (auto r = relations.begin(relationType), last = relations.end(relationType); r != last; ++r) {
          const SFHInternalItem<SFHRelationFeature>& link = r->second;
          const int32_t frameType = link.framePosition.getTypeID();
          if (frameType != writableFrameType) {
            if (!TypeIDResolver::isKindOfAny(frameTypes, frameType, false)) {
              KRV_LOG(LOG_ERROR, kSource, "Cannot write uncastable object...\n");
              fail("Cannot create write uncastable entity feature...");
            }
            writableFrameType = frameType;
          }
          const SFHRelationFeature& relation = *link.relationFeature;
          if (!relation.canSerialize()) {
            KRV_LOG(LOG_ERROR, kSource, "Cannot serialize feature relation feature type:%s\n",
                    relation.getType().getName().c_str());
            fail("Cannot create write relation feature...");
          }
          const TypeDescriptor& type = relationNames.of(relation);
          out.writeString(type.getName());
          out.writeString(type.getCategory());
          out.writeInt32(link.framePosition->first);
          out.writeInt32(e->first);
          out.writeString(forms.nameOf(frameType));
          out.writeString(entityForm);
          relation.writeBinary(out);
        }
      }
    }
  }
}

void SparseFrameHistory::readBinary(BinarySerializerInputStream& in) {
  // Read into a history of its own: a record that fails half-way leaves
  // this one as it was.
  SparseFrameHistory fresh;
  fresh.nCameras = nCameras;
  fresh.readRecord(in);
  takeContentOf(fresh);
}

void SparseFrameHistory::takeContentOf(SparseFrameHistory& other) {
  // Swapping keeps every position inside the maps valid.
  frames.swap(other.frames);
  entityFeatures.swap(other.entityFeatures);
  setName(other.getName());
  nCameras = other.nCameras;
  frameIdOffset = other.frameIdOffset;
  writeEntityFeatureTypes = other.writeEntityFeatureTypes;
  writeFrameTypes = other.writeFrameTypes;
  writeRelationFeatureTypes = other.writeRelationFeatureTypes;
}

void SparseFrameHistory::readRecord(BinarySerializerInputStream& in) {
  const int32_t version = in.readInt32();
  if (version != 1 && version != 2) fail("No valid version for reading sparseframehistory...");
  setName(in.readString());
  if (version == 2) nCameras = static_cast<uint32_t>(in.readInt32());
  const auto current = static_cast<uint32_t>(in.readInt32());
  frameIdOffset = static_cast<int32_t>(current - frameCounter() * nCameras);
  writeEntityFeatureTypes = in.readString();
  writeFrameTypes = in.readString();
  writeRelationFeatureTypes = in.readString();

  if (in.readString() != "Frames") fail("Could not find Checkpoint Frames when reading sparse framehistory!");
  SFHStoredTypeCreator<SFHFrame> frameCreator("Undefined");
  SFHStoredTypeCreator<DataBase> attachmentCreator("DataBase");
  const int32_t frameBlocks = in.readInt32();
  for (int32_t block = 0; block < frameBlocks; ++block) {
    const int32_t count = in.readInt32();
    for (int32_t i = 0; i < count; ++i) {
      const std::string typeName = in.readString();
      const std::string cat = category(in.readString());
      std::shared_ptr<SFHFrame> frame = frameCreator.create(cat, typeName);
      if (!frame) {
        KRV_LOG(LOG_ERROR, kSource, "SparseFrameHistory::read unknown member \"%s\"\n", typeName.c_str());
        fail("SparseFrameHistory:Bad Framehistory Frame type...");
      }
      const int32_t id = in.readInt32();
      frame->readBinary(in);
      const TypeRecord* frameRecord =
          TypeIDResolver::getTypeList()[static_cast<std::size_t>(frame->getContainerItemTypeID())];
      frames.insert(frameRecord, id, SFHContainerItem<SFHFrame>(std::move(frame)));
      const int32_t attached = in.readInt32();
      if (attached <= 0) continue;
      const int32_t owner = in.readInt32();
      const int32_t all = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
      FramePosition target = frames.find(all, owner);
      if (target == frames.end(all)) {
        KRV_LOG(LOG_ERROR, kSource, "Cannot find valid frame id for attachment:%d\n", owner);
        fail("Cannot find valid attachment!");
      }
      for (int32_t k = 0; k < attached; ++k) {
        std::string objectType = in.readString();
        if (objectType == "CorrespondencyContainer") objectType = "LineControlPointCorrespondencyContainer";
        const std::string objectCategory = category(in.readString());
        const std::string key = in.readString();
        std::shared_ptr<DataBase> object = attachmentCreator.create(objectCategory, objectType);
        if (!object) {
          KRV_LOG(LOG_ERROR, kSource, "Cannot binary serialize (read) from frame history the attached type:%s\n",
                  objectType.c_str());
          fail(kAttachedType);
        }
        if (!readAttachment(in, *object, objectType)) continue;
        target->second.additionalData->erase(key);
        target->second.additionalData->emplace(key, std::move(object));
      }
    }
  }

  if (in.readString() != "EntityFeatures")
    fail("Could not find Checkpoint EntityFeatures when reading sparse framehistory!");
  const std::set<int32_t> relationTypes = SFHTypeLists::resolve(writeRelationFeatureTypes, true);
  SFHStoredTypeCreator<SFHEntityFeature> featureCreator("Undefined");
  // The relation objects, one per link, come from blocks of their own.
  ReadArena relationStorage;
  SFHStoredTypeCreator<SFHRelationFeature> relationCreator("Undefined", &relationStorage);
  FormNames frameForms;
  FormNames entityForms;
  FrameIndex frameIndex(frames);
  // Every item repeats its names; they are read into the same strings.
  std::string typeName, cat, relationName, relationCategory, frameForm, entityForm;
  const int32_t entityBlocks = in.readInt32();
  for (int32_t block = 0; block < entityBlocks; ++block) {
    const int32_t count = in.readInt32();
    for (int32_t i = 0; i < count; ++i) {
      in.readString(typeName);
      readCategory(in, cat);
      const int32_t id = in.readInt32();
      std::shared_ptr<SFHEntityFeature> feature = featureCreator.create(cat, typeName);
      if (!feature) {
        KRV_LOG(LOG_ERROR, kSource, "SparseFrameHistory::read unknown member \"%s\"\n", typeName.c_str());
        fail("No Valid entity feature found!");
      }
      feature->readBinary(in);
      const TypeRecord* entityRecord =
          TypeIDResolver::getTypeList()[static_cast<std::size_t>(feature->getContainerItemTypeID())];
      const EntityPosition entity =
          entityFeatures.insert(entityRecord, id, SFHContainerItem<SFHEntityFeature>(std::move(feature))).first;
      SFHRelationMap& entityRelations = *entity->second.relationMap;
      // One relation block per id of the stored relation list.
      for (std::size_t relationBlock = 0; relationBlock < relationTypes.size(); ++relationBlock) {
        const int32_t relations = in.readInt32();
        // Storage for the block's links at once (up to a bound), when the
        // count is one the bytes left can hold.
        if (relations > 0 && relations <= bytesLeft(in) / kLeastRelationBytes)
          entityRelations.reserve(static_cast<std::size_t>(std::min(relations, kLargestRelationReserve)));
        for (int32_t r = 0; r < relations; ++r) {
          // Consecutive relations mostly repeat all four names; those the
          // stream reports unchanged are not compared again.
          const bool newName = in.readString(relationName);
          const bool newCategory = readCategory(in, relationCategory);
          std::shared_ptr<SFHRelationFeature> relation =
              relationCreator.create(relationCategory, relationName, !newName && !newCategory);
          if (!relation) {
            KRV_LOG(LOG_ERROR, kSource, "Cannot create relation feature of type:%s\n", relationName.c_str());
            fail("Cannot create relation feature !");
          }
          const int32_t frameId = in.readInt32();
          const int32_t entityId = in.readInt32();
          const bool newFrameForm = in.readString(frameForm);
          const bool newEntityForm = in.readString(entityForm);
          const int32_t frameType = frameForms.idOf(frameForm, !newFrameForm);
          const int32_t entityType = entityForms.idOf(entityForm, !newEntityForm);
          FramePosition framesEnd;
          const FramePosition frame = frameIndex.find(frameType, frameId, framesEnd);
          // A relation block mostly links the feature just read, which is
          // then the first of its form's range to hold the id.
          EntityPosition linked = entityType == entity.getTypeID() && entityId == entity->first
                                      ? entity
                                      : entityFeatures.find(entityType, entityId);
          relation->readBinary(in);
          if (frameType == 0 || entityType == 0 || frame == framesEnd ||
              linked == entityFeatures.end(entityType)) {
            KRV_LOG(LOG_ERROR, kSource, "Cannot create relation feature of type:%s\n", relationName.c_str());
            fail("Cannot create relation feature !");
          }
          const TypeRecord* record =
              TypeIDResolver::getTypeList()[static_cast<std::size_t>(relation->getInternalItemTypeID())];
          SFHInternalItem<SFHRelationFeature> link(std::move(relation));
          link.framePosition = frame;
          link.entityPosition = linked;
          frame->second.relationMap->insert(record, entityId, link);
          linked->second.relationMap->insert(record, frameId, std::move(link));
        }
      }
    }
  }
}

}  // namespace KRV
