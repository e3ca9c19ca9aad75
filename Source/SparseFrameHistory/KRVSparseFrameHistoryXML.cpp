// The history's XML record: its settings, the frames with their attached
// data (images as PNG files under "working-dir:"), the entity features and
// the relation features that tie them to frames.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <set>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/KRVImage.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "FileIO/KRVXMLSupport.h"
#include "SparseFrameHistory/KRVSFHStoredTypes.h"
#include "SparseFrameHistory/KRVSFHTypeLists.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

namespace {

const char* const kSource = "Source/SparseFrameHistory/KRVSparseFrameHistory";

// The counter is handed out unsigned so that the frame ID arithmetic wraps around instead of
// overflowing a signed integer.
uint32_t frameCounter() { return static_cast<uint32_t>(AbstractApplication::the()->getFrameCount()); }

// Only logs. The callers then skip the element and go on with the next, so one unusable element
// does not end the reading.
void unknownMember(const std::string& name) {
  KRV_LOG(LOG_WARNING, kSource, "SparseFrameHistory::read unknown member \"%s\"\n", name.c_str());
}

std::string categoryOf(const XMLSupport& xml) {
  std::string category;
  xml.getAttribute("Category", category);
  return category.empty() ? std::string("Undefined") : category;
}

// The same into a reused string.
const std::string& categoryOf(const XMLSupport& xml, std::string& category) {
  // A string reused from the previous element may still hold that element's category, so a failed
  // lookup has to overwrite it. The returned reference is the caller's own string and changes with
  // the next call.
  if (!xml.getAttribute("Category", category) || category.empty()) category = "Undefined";
  return category;
}

// Whether the element has the attribute; its number goes to `id` (0 when
// it does not read as one). A plain decimal of up to nine digits, as the
// writer stores ids, is converted here; any other text goes through the
// cursor's own number parsing, so both give the same value.
bool readId(const XMLSupport& xml, const char* attribute, int32_t& id, std::string& text) {
  // The result tells only that the attribute is present, not that its text is a number.
  if (!xml.getAttribute(attribute, text)) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  const char* digits = first != last && *first == '-' ? first + 1 : first;
  // Nine digits give at most 999999999, which fits an int32_t, while ten could overflow in the
  // loop. A lone "-" has no digits and takes the slower path. For "-42" the loop builds 42 and the
  // sign is put back afterwards.
  if (digits != last && last - digits <= 9 &&
      std::all_of(digits, last, [](char c) { return c >= '0' && c <= '9'; })) {
    int32_t value = 0;
    for (const char* c = digits; c != last; ++c) value = value * 10 + (*c - '0');
    id = digits == first ? value : -value;
    return true;
  }
  id = 0;
  xml.getAttributeValue<int32_t>(attribute, id);
  return true;
}

bool readId(const XMLSupport& xml, const char* attribute, int32_t& id) {
  std::string text;
  return readId(xml, attribute, id, text);
}

// The registry id of a form name; a record names the same form for long
// runs of relations, so the last name and its id are kept.
class FormIds {
 public:
  int32_t of(const std::string& name) {
    // The flag is needed for the first call: name_ starts out empty, so an empty name would match
    // it and yield 0 without the registry being asked.
    if (!known_ || name != name_) {
      id_ = TypeIDResolver::getTypeID(name);
      name_ = name;
      known_ = true;
    }
    return id_;
  }

 private:
  std::string name_;
  int32_t id_ = 0;
  bool known_ = false;
};

// "working-dir:<TypeName>/image%08d.png", in the SDK's folder for temporary
// files that hosts register; further images of one class on one frame get
// "_1", "_2", ... before the extension. (An underscore is not allowed in a
// scheme name, so "working_dir:" could never be registered.)
std::string imageFileName(const std::string& typeName, int32_t frameId, int index) {
  // For type T and frame 42, index 0 gives "working-dir:T/image00000042.png" and index 2 gives
  // "working-dir:T/image00000042_2.png". The buffer has room for any int32_t, sign included.
  char number[32];
  std::snprintf(number, sizeof number, "%08d", frameId);
  std::string name = "working-dir:" + typeName + "/image" + number;
  if (index > 0) name += "_" + std::to_string(index);
  return name + ".png";
}

// Stores floating-point pixels without conversion by treating each of their bytes as one grey
// pixel. A 640 x 480 float image becomes a grey image of 2560 x 480. The single block copy relies
// on both images keeping their rows without padding. readRawImage is the inverse.
template <typename Raw>
void writeRawImage(XMLSupport& xml, const ImageT<Raw>& image, unsigned bytesPerPixel, const std::string& location) {
  ImageGREY grey;
  const auto width = static_cast<unsigned>(image.getWidth());
  const auto height = static_cast<unsigned>(image.getHeight());
  grey.allocate(width * bytesPerPixel, height);
  const std::size_t bytes = static_cast<std::size_t>(width) * height * bytesPerPixel;
  // An image without pixels may have no buffer, and memcpy must not be given a null pointer even
  // for zero bytes.
  if (bytes > 0) std::memcpy(grey.getData(), image.getData(), bytes);
  grey.setFileName(location);
  grey.write(xml);
}

void writeImage(XMLSupport& xml, Image& image, const std::string& name) {
  std::cout << "SparseFrameHistory::write(): image found!" << std::endl;
  const std::string location = FileSystemUtils::toURI(name);
  // The attached image keeps this name after the write, although the history's write is const: the
  // image is reached through a pointer.
  image.setFileName(name);
  try {
    FileSystemUtils::createParentDirectories(location);
  } catch (const FileSystemUtils::filesystem_error& e) {
    // A directory that cannot be created is logged, and the write is still attempted.
    KRV_LOG(LOG_ERROR, kSource, "SparseFrameHistory: Problem creating directory: %s\n", e.what());
  }
  // Float and double images take the detour through raw bytes. Every other image class writes
  // itself under the name set above.
  if (auto* f = dynamic_cast<ImageFLOAT*>(&image)) {
    std::cout << "SparseFrameHistory::write(): FLOATImage found!" << std::endl;
    writeRawImage(xml, *f, 4, location);
  } else if (auto* d = dynamic_cast<ImageDOUBLE*>(&image)) {
    std::cout << "SparseFrameHistory::write(): ImageDOUBLE found!" << std::endl;
    writeRawImage(xml, *d, 8, location);
  } else {
    image.write(xml);
  }
}

// A float or double image read through the grey image of its raw bytes;
// false (nothing read) when the grey width is no multiple of the pixel size.
template <typename Raw>
bool readRawImage(XMLSupport& xml, ImageT<Raw>& image, unsigned bytesPerPixel) {
  ImageGREY grey;
  grey.read(xml);
  const auto width = static_cast<unsigned>(grey.getWidth());
  const auto height = static_cast<unsigned>(grey.getHeight());
  // The check comes before the allocation, so a refused image is left untouched. For floats, a
  // grey width of 2560 gives 640 pixels, while 2562 leaves a remainder of 2 and is refused.
  if (width % bytesPerPixel != 0) return false;
  image.allocate(width / bytesPerPixel, height);
  const std::size_t bytes = static_cast<std::size_t>(width) * height;
  if (bytes > 0) std::memcpy(image.getData(), grey.getData(), bytes);
  return true;
}

}  // namespace

// Writes the settings as attributes and then three sections in a fixed order. read expects exactly
// this order, and relations can only be resolved once the frames and entity features they name are
// there. A section element is written even when it has no entries.
void SparseFrameHistory::write(XMLSupport& xml) const {
  xml.setAttributeValue<uint32_t>("nCameras", nCameras);
  xml.setAttributeValue<int32_t>(
      "CurrentFrameID", static_cast<int32_t>(frameCounter() * nCameras + static_cast<uint32_t>(frameIdOffset)));
  xml.setAttribute("writeEntityFeatureTypes", writeEntityFeatureTypes);
  xml.setAttribute("writeFrameTypes", writeFrameTypes);
  xml.setAttribute("writeRelationFeatureTypes", writeRelationFeatureTypes);
  // The settings are type names as text. They are resolved once into sets of type IDs, which then
  // decide what each section contains.
  const std::set<int32_t> frameTypes = SFHTypeLists::resolve(writeFrameTypes, false);
  const std::set<int32_t> entityTypes = SFHTypeLists::resolve(writeEntityFeatureTypes, false);
  const std::set<int32_t> relationTypes = SFHTypeLists::resolve(writeRelationFeatureTypes, true);

  xml.addChild("Frames");
  for (int32_t type : frameTypes) {
    for (auto f = frames.begin(type); f != frames.end(type); ++f) {
      const SFHFrame& frame = *f->second.item;
      xml.addChild(frame.getType().getName());
      xml.setAttribute("Category", frame.getType().getCategory());
      xml.setAttributeValue<int32_t>("ID", f->first);
      frame.write(xml);
      xml.leaveElement();
      // The attachments follow their frame as a sibling element with the same ID, not as its
      // child. read looks the frame up by that ID, so the frame element has to come first.
      const SFHAdditionalData& data = *f->second.additionalData;
      if (data.empty()) continue;
      xml.addChild("AdditionalData");
      xml.setAttributeValue<int32_t>("ID", f->first);
      // Counts images per class and starts afresh for each frame. The first image of a class gets
      // index 0 and thus a file name without suffix, and later ones stay distinct.
      std::map<std::string, int> imagesOfClass;
      for (const auto& [key, object] : data) {
        const std::string typeName = object->getType().getName();
        xml.addChild(typeName);
        xml.setAttribute("Category", object->getType().getCategory());
        xml.setAttribute("key", key);
        if (auto* image = dynamic_cast<Image*>(object.get()))
          writeImage(xml, *image, imageFileName(typeName, f->first, imagesOfClass[typeName]++));
        else
          object->write(xml);
        xml.leaveElement();
      }
      xml.leaveElement();
    }
  }
  xml.leaveElement();

  xml.addChild("EntityFeatures");
  for (int32_t type : entityTypes) {
    for (auto e = entityFeatures.begin(type); e != entityFeatures.end(type); ++e) {
      const SFHEntityFeature& feature = *e->second.item;
      xml.addChild(feature.getType().getName());
      xml.setAttribute("Category", feature.getType().getCategory());
      xml.setAttributeValue<int32_t>("ID", e->first);
      feature.write(xml);
      xml.leaveElement();
    }
  }
  xml.leaveElement();

  xml.addChild("RelationFeatures");
  // A link is stored in the relation map of its frame and in that of its entity feature. Walking
  // the entity side alone writes each link once, and only for features of the types written above.
  for (int32_t type : entityTypes) {
    for (auto e = entityFeatures.begin(type); e != entityFeatures.end(type); ++e) {
      const SFHRelationMap& relations = *e->second.relationMap;
      for (int32_t relationType : relationTypes) {
        for (auto r = relations.begin(relationType); r != relations.end(relationType); ++r) {
          const SFHInternalItem<SFHRelationFeature>& link = r->second;
          const int32_t frameType = link.framePosition.getTypeID();
          // Links to frames whose type is not among the written ones are left out, since a reader
          // could not find the frame they name.
          if (!TypeIDResolver::isKindOfAny(frameTypes, frameType, false)) continue;
          const SFHRelationFeature& relation = *link.relationFeature;
          xml.addChild(relation.getType().getName());
          xml.setAttribute("Category", relation.getType().getCategory());
          xml.setAttributeValue<int32_t>("FrameID", link.framePosition->first);
          xml.setAttributeValue<int32_t>("FeatureID", e->first);
          // IDs are looked up within a type, so the type names of both ends are stored beside the
          // IDs. readRelationFeatures turns them back into type IDs for its lookups.
          xml.setAttribute("FrameTypeName", TypeIDResolver::getTypeName(frameType));
          xml.setAttribute("FeatureTypeName", TypeIDResolver::getTypeName(e.getTypeID()));
          relation.write(xml);
          xml.leaveElement();
        }
      }
    }
  }
  xml.leaveElement();
}

// Replaces the whole content: both containers are emptied first, so a record without child
// elements leaves an empty history with just the settings read. Missing settings fall back to one
// camera and the base class names.
void SparseFrameHistory::read(XMLSupport& xml) {
  frames.clear();
  entityFeatures.clear();
  int32_t current = 0;
  xml.getAttributeValue<int32_t>("CurrentFrameID", current);
  frameIdOffset = static_cast<int32_t>(static_cast<uint32_t>(current) - frameCounter());
  uint32_t cameras = 1;
  if (!xml.getAttributeValue<uint32_t>("nCameras", cameras)) cameras = 1;
  nCameras = cameras;
  if (!xml.getAttribute("writeEntityFeatureTypes", writeEntityFeatureTypes))
    writeEntityFeatureTypes = "SFHEntityFeature";
  if (!xml.getAttribute("writeFrameTypes", writeFrameTypes)) writeFrameTypes = "SFHFrame";
  if (!xml.getAttribute("writeRelationFeatureTypes", writeRelationFeatureTypes))
    writeRelationFeatureTypes = "SFHRelationFeature";
  // leaveElement at the end pairs with a successful hasChildren, so the early return skips it. The
  // section readers follow the same rule.
  if (!xml.hasChildren()) return;

  const char* const sections[] = {"Frames", "EntityFeatures", "RelationFeatures"};
  std::string name;
  bool moved = xml.nextElement(name);
  for (int s = 0; s < 3; ++s) {
    // Each pass moves on by one element whether or not the last one matched, so a section is read
    // only at its own place. If "Frames" is missing, "EntityFeatures" is compared with "Frames"
    // and skipped with a warning, and the sections after it are out of step too.
    if (s > 0) moved = xml.nextElement(name);
    if (!moved || name != sections[s]) {
      KRV_LOG(LOG_WARNING, kSource, "SparseFrameHistory::read expected \"%s\" and got \"%s\"!!!!!\n", sections[s],
              name.c_str());
      continue;
    }
    if (s == 0)
      readFrames(xml);
    else if (s == 1)
      readEntityFeatures(xml);
    else
      readRelationFeatures(xml);
  }
  xml.leaveElement();
}

// Handles two kinds of element in one loop: frames, and the attachments of frames read earlier in
// the same loop.
void SparseFrameHistory::readFrames(XMLSupport& xml) {
  if (!xml.hasChildren()) return;
  const int32_t allFrames = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  SFHStoredTypeCreator<SFHFrame> frameCreator("Undefined");
  SFHStoredTypeCreator<DataBase> attachmentCreator("DataBase");
  std::string name;
  while (xml.nextElement(name)) {
    if (name == "AdditionalData") {
      int32_t id = 0;
      if (!readId(xml, "ID", id)) {
        unknownMember(name);
        continue;
      }
      FramePosition frame = findFrame(allFrames, id);
      // Attachments of an unknown frame, or an element without children, are passed over without a
      // log entry.
      if (frame == framesEnd(allFrames) || !xml.hasChildren()) continue;
      std::string objectName;
      while (xml.nextElement(objectName)) {
        std::string key;
        xml.getAttribute("key", key);
        std::shared_ptr<DataBase> object = attachmentCreator.create(categoryOf(xml), objectName);
        if (!object) {
          unknownMember(objectName);
          continue;
        }
        bool read = true;
        // An image loads the file its "href" names; a reference the file
        // system cannot resolve (an unknown scheme) raises, and the
        // attachment is skipped like any other unusable element.
        try {
          if (auto* f = dynamic_cast<ImageFLOAT*>(object.get())) {
            std::cout << "SparseFrameHistory::read(): FLOATImage found, interpreting it as imageGREY!" << std::endl;
            read = readRawImage(xml, *f, 4);
          } else if (auto* d = dynamic_cast<ImageDOUBLE*>(object.get())) {
            std::cout << "SparseFrameHistory::read(): DOUBLEImage found, interpreting it as imageGREY!" << std::endl;
            read = readRawImage(xml, *d, 8);
          } else {
            object->read(xml);
          }
        } catch (const std::exception&) {
          read = false;
        }
        if (!read) {
          unknownMember(objectName);
          continue;
        }
        // With the old entry erased first, the last object wins when a key occurs twice.
        // Attachments without a key attribute share the empty key, so only the last of them
        // remains.
        frame->second.additionalData->erase(key);
        frame->second.additionalData->emplace(key, std::move(object));
      }
      xml.leaveElement();
      continue;
    }
    std::shared_ptr<SFHFrame> frame = frameCreator.create(categoryOf(xml), name);
    int32_t id = 0;
    // A frame needs both a class that can be created and an ID. An ID that is present but
    // unreadable counts as 0.
    if (!frame || !readId(xml, "ID", id)) {
      unknownMember(name);
      continue;
    }
    frame->read(xml);
    // The record comes from the object's own container item type, so a derived frame is filed
    // under its own class. It has to be fetched before the next line moves the pointer away.
    const TypeRecord* record = TypeIDResolver::getTypeList()[static_cast<std::size_t>(frame->getContainerItemTypeID())];
    frames.insert(record, id, SFHContainerItem<SFHFrame>(std::move(frame)));
  }
  xml.leaveElement();
}

void SparseFrameHistory::readEntityFeatures(XMLSupport& xml) {
  if (!xml.hasChildren()) return;
  SFHStoredTypeCreator<SFHEntityFeature> featureCreator("Undefined");
  std::string name;
  while (xml.nextElement(name)) {
    std::shared_ptr<SFHEntityFeature> feature = featureCreator.create(categoryOf(xml), name);
    int32_t id = 0;
    // The ID becomes the key under which a relation's "FeatureID" finds this feature, so a feature
    // without one is dropped.
    if (!feature || !readId(xml, "ID", id)) {
      unknownMember(name);
      continue;
    }
    feature->read(xml);
    // As for frames, the type record is taken while the feature pointer is still valid, ahead of
    // the move into the container item.
    const TypeRecord* record =
        TypeIDResolver::getTypeList()[static_cast<std::size_t>(feature->getContainerItemTypeID())];
    entityFeatures.insert(record, id, SFHContainerItem<SFHEntityFeature>(std::move(feature)));
  }
  xml.leaveElement();
}

// Restores the links between frames and entity features. Both containers must already be filled,
// because a relation with a missing end is logged and dropped.
void SparseFrameHistory::readRelationFeatures(XMLSupport& xml) {
  if (!xml.hasChildren()) return;
  // The relation objects, one per link, come from blocks of their own.
  ReadArena relationStorage;
  // The creator is given the address of the arena declared above it. Locals are destroyed in
  // reverse order, so the arena outlives the creator.
  SFHStoredTypeCreator<SFHRelationFeature> relationCreator("Undefined", &relationStorage);
  // Frame and feature names each get a cache of their own. With a shared one, the two names of
  // every relation would push each other out.
  FormIds frameForms;
  FormIds featureForms;
  // Every relation element repeats its names; they are read into the same strings.
  std::string name, category, idText, frameTypeName, featureTypeName;
  while (xml.nextElement(name)) {
    std::shared_ptr<SFHRelationFeature> relation = relationCreator.create(categoryOf(xml, category), name);
    int32_t frameId = 0;
    int32_t featureId = 0;
    if (!relation || !readId(xml, "FrameID", frameId, idText) || !readId(xml, "FeatureID", featureId, idText)) {
      unknownMember(name);
      continue;
    }
    // The strings still hold the previous relation's names. Without clearing them, an element
    // lacking one of these attributes could be linked through a stale type.
    frameTypeName.clear();
    featureTypeName.clear();
    xml.getAttribute("FrameTypeName", frameTypeName);
    xml.getAttribute("FeatureTypeName", featureTypeName);
    const int32_t frameType = frameForms.of(frameTypeName);
    const int32_t featureType = featureForms.of(featureTypeName);
    FramePosition frame = frames.find(frameType, frameId);
    EntityPosition entity = entityFeatures.find(featureType, featureId);
    // A type ID of 0 is treated as an unknown name, so such a relation is dropped whatever the
    // lookups returned.
    if (frameType == 0 || featureType == 0 || frame == frames.end(frameType) ||
        entity == entityFeatures.end(featureType)) {
      unknownMember(name);
      continue;
    }
    relation->read(xml);
    // The record must be fetched before the relation pointer is moved into the link.
    const TypeRecord* record =
        TypeIDResolver::getTypeList()[static_cast<std::size_t>(relation->getInternalItemTypeID())];
    SFHInternalItem<SFHRelationFeature> link(std::move(relation));
    link.framePosition = frame;
    link.entityPosition = entity;
    // The link goes into both maps with crossed keys: the frame's map is keyed by feature ID and
    // the entity's by frame ID. For frame 3 and feature 8 the frame gets key 8 and the feature key
    // 3. The first insert must leave the link intact, and only the second may move it.
    frame->second.relationMap->insert(record, featureId, link);
    entity->second.relationMap->insert(record, frameId, std::move(link));
  }
  xml.leaveElement();
}

}  // namespace KRV
