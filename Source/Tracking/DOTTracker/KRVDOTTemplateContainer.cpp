/*
 * Stores learned DOT templates, groups similar ones into clusters and packs the data of both into
 * one contiguous buffer. Learning adds a template and, unless told otherwise, regroups the whole
 * set; grouping builds each cluster's template as the OR of its members and then copies everything
 * into the buffer. Clusters refer to template entries by raw pointer, and the entries and clusters
 * point into the buffer. Adding or removing templates therefore drops the clusters first, and
 * cluster must run again before those buffer pointers can be used.
 */
#include "DOTTracker/KRVDOTTemplateContainer.h"

#include <algorithm>
#include <cstring>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DOTTracker/KRVDOTBitCount.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Tracking/DOTTracker/KRVDOTTemplateContainer";
// Capacities count template slots, one for each template and one for each cluster, not bytes.
constexpr uint32_t kInitialCapacity = 1024;
constexpr uint32_t kSpareCapacity = 512;
// Every template in use has 22 × 22 cells; a record asking for more than this
// would only make each template a large allocation.
constexpr uint64_t kMaxTemplateCells = 65536;
}  // namespace

DOTTemplateContainer::DOTTemplateContainer() : DOTTemplateContainer(22, 22, 7) {}

DOTTemplateContainer::DOTTemplateContainer(uint32_t width, uint32_t height, uint32_t cell) {
  initialize(width, height, cell);
  registerAttributes();
}

DOTTemplateContainer::~DOTTemplateContainer() = default;

// The callbacks capture `this` and read the members at each call, so they give current values and
// are tied to this object's address.
void DOTTemplateContainer::registerAttributes() {
  attributes.addGetter<int>("MemoryUsage", [this] { return getMemUsage(); }, "memory usage bytes");
  attributes.addGetter<int>(
      "NumberOfTemplates", [this] { return static_cast<int>(templateCount); }, "number of templates");
  attributes.addGetter<int>("NumberOfClasses", [this] { return static_cast<int>(classCount); }, "number of classes");
  attributes.addGetter<bool>("IsClustered", [this] { return clustered; }, "clustered template container");
  attributes.addFunctionAttribute<bool>(
      "HasBinaryImage", [this] { return binaryImages; }, [this](const bool& value) { binaryImages = value; },
      "used binary image");
}

void DOTTemplateContainer::initialize(uint32_t width, uint32_t height, uint32_t cell) {
  // Checked before any member changes, so a refused size leaves the container as it was. The
  // 64-bit arithmetic keeps large inputs from wrapping past the limits; 22 cells of 7 pixels give
  // 23 * 7 + 2 = 163.
  if (width == 0 || height == 0 || cell < 2 || uint64_t(width) * height > kMaxTemplateCells ||
      (uint64_t(width) + 1) * cell + 2 > 65535 || (uint64_t(height) + 1) * cell + 2 > 65535)
    throw InternalError("DOTTemplateContainer::initialize: unsupported template size " + std::to_string(width) + "x" +
                        std::to_string(height) + " cells of " + std::to_string(cell) + " pixels");
  clusters.clear();
  templates.clear();
  binaryBuffer.reset();
  binaryBufferEnd = nullptr;
  binaryBufferBytes = 0;
  clustered = false;
  hasBinaryBuffer = false;
  clusterCount = 0;
  classCount = 0;
  templateCount = 0;
  bufferCapacity = kInitialCapacity;
  templateWidth = width;
  templateHeight = height;
  cellSize = cell;
  // Rounds one byte per cell up to whole 16-byte blocks: 22 × 22 = 484 cells give 483 / 16 + 1 =
  // 31 blocks, or 496 bytes, of which 12 are padding.
  blockCount = static_cast<uint32_t>((uint64_t(width) * height - 1) / 16 + 1);
  templateBytes = std::max<uint32_t>(blockCount * 16, 16);
  // A quarter of the cell count, cut to an integer: 484 cells give 121.
  maxSimilarityScore = static_cast<int>(static_cast<float>(uint64_t(width) * height) * 0.25f);
}

uint32_t DOTTemplateContainer::bitCount(const uint8_t* data) const { return DOTBitCount::count(data, templateBytes); }

// The larger of the bit counts found in just one of the two templates. For 1100 and 0111 the union
// has 4 bits, so the result is max(4 - 3, 4 - 2) = 2. The union is never smaller than either
// count, so the unsigned differences cannot wrap.
uint32_t DOTTemplateContainer::templateDistance(const uint8_t* a, const uint8_t* b) const {
  const uint32_t united = DOTBitCount::countOr(a, b, templateBytes);
  return std::max(united - bitCount(b), united - bitCount(a));
}

uint32_t DOTTemplateContainer::similarity(const uint8_t* a, const uint8_t* b) const {
  return DOTBitCount::countAnd(a, b, templateBytes);
}

// A null template is ignored. Passing false for `updateClassCount` avoids a scan of all templates
// per call when many are added; the caller then has to refresh classCount itself, as copyDOTData
// does.
void DOTTemplateContainer::addTemplate(std::shared_ptr<DOTemplate> dotTemplate, bool updateClassCount) {
  if (!dotTemplate) return;
  ScopedWriteLock lock(*this);
  if (clustered) clearClusters();
  auto entry = std::make_unique<DOTTemplateEntry>();
  entry->dotTemplate = std::move(dotTemplate);
  templates.push_back(std::move(entry));
  ++templateCount;
  if (updateClassCount) classCount = countClasses();
}

// Lists each class once, in order of first appearance.
void DOTTemplateContainer::getClassIDs(std::vector<int>& ids) const {
  ids.clear();
  for (const auto& entry : templates) {
    const int id = entry->dotTemplate->getClassNr();
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
}

uint32_t DOTTemplateContainer::countClasses() const {
  std::vector<int> ids;
  getClassIDs(ids);
  return static_cast<uint32_t>(ids.size());
}

// With `all` set, `fromClass` is ignored. The clusters stay valid because grouping looks at
// template bits and not at classes.
void DOTTemplateContainer::setClassID(int fromClass, int toClass, bool all) {
  KRV_LOG(LOG_DEBUG, kSource, "DOTTemplateContainer::setClassID desired class ID = %d\n", toClass);
  for (const auto& entry : templates)
    if (all || entry->dotTemplate->getClassNr() == fromClass) entry->dotTemplate->setClassNr(toClass);
  classCount = countClasses();
}

void DOTTemplateContainer::removeClass(int classNumber) {
  ScopedWriteLock lock(*this);
  // Has to come before the erase: the cluster chains hold raw pointers to the entries about to be
  // destroyed.
  if (clustered) clearClusters();
  const std::size_t before = templates.size();
  std::erase_if(templates, [classNumber](const std::unique_ptr<DOTTemplateEntry>& entry) {
    return entry->dotTemplate->getClassNr() == classNumber;
  });
  templateCount -= static_cast<uint32_t>(before - templates.size());
  classCount = countClasses();
}

// Cluster number 0 marks an entry as unassigned, which cluster depends on. The binary buffer stays
// allocated for reuse; the callers here already hold the write lock.
void DOTTemplateContainer::clearClusters() {
  clusters.clear();
  clusterCount = 0;
  clustered = false;
  for (const auto& entry : templates) {
    entry->clusterNr = 0;
    entry->nextMember = nullptr;
    entry->data = nullptr;
  }
}

void DOTTemplateContainer::clearTemplates() {
  templates.clear();
  templateCount = 0;
  classCount = 0;
}

// Removes templates and clusters but keeps the template geometry and the buffer, so learning can
// go on directly.
void DOTTemplateContainer::clear() {
  ScopedWriteLock lock(*this);
  clearClusters();
  clearTemplates();
}

// Goes further than clear: the buffer is released and the block and byte sizes become 0.
// initialize sets them again and has to run before new templates are learned.
void DOTTemplateContainer::reset() {
  clear();
  binaryBuffer.reset();
  binaryBufferEnd = nullptr;
  templateBytes = 0;
  blockCount = 0;
  binaryBufferBytes = 0;
  bufferCapacity = kInitialCapacity;
  hasBinaryBuffer = false;
}

// Appends copies of the source's templates to those already here, leaving the result unclustered.
// Both containers stay locked throughout, and addTemplate takes this container's lock again, so
// the lock has to be re-entrant.
bool DOTTemplateContainer::copyDOTData(const DOTTemplateContainer& source) {
  ScopedWriteLock sourceLock(source);
  ScopedWriteLock lock(*this);
  if (source.getTemplateWidthInPixels() != getTemplateWidthInPixels() ||
      source.getTemplateHeightInPixels() != getTemplateHeightInPixels()) {
    KRV_LOG(LOG_ERROR, kSource,
            "DOTTemplateContainer::copyDOTData:: Source and target DOTContainer use different template sizes. Exit!\n");
    return false;
  }
  binaryImages = source.binaryImages;
  clearClusters();
  for (const auto& entry : source.templates) {
    auto copy = std::make_shared<DOTemplate>(entry->dotTemplate->getGridWidth(), entry->dotTemplate->getGridHeight(),
                                             entry->dotTemplate->getCellSize(), entry->dotTemplate->getNumBins());
    *copy = *entry->dotTemplate;
    copy->setClassNr(entry->dotTemplate->getClassNr());
    addTemplate(copy, false);
  }
  // Counted once here because the loop adds its templates without updating the count.
  classCount = countClasses();
  return true;
}

// The template is stored only when computeTemplate accepts the view; otherwise the container is
// unchanged and the result is false.
bool DOTTemplateContainer::learnTemplate(const GradientImages& gradients, const Point& center, int classNr,
                                         const Camera& camera, bool skipClustering, float threshold) {
  auto candidate = std::make_shared<DOTemplate>(templateWidth, templateHeight, cellSize, binCount);
  const bool ok = candidate->computeTemplate(gradients.magnitude, gradients.direction, center, classNr, camera,
                                             useReliabilityFlag, threshold);
  if (ok) {
    addTemplate(candidate, true);
    // Regroups all templates into clusters of at most four. A caller learning many views can skip
    // this and call cluster once at the end.
    if (!skipClustering) cluster(4);
  }
  return ok;
}

std::vector<EuclideanTransform> DOTTemplateContainer::getTemplatePoses() const {
  std::vector<EuclideanTransform> poses;
  poses.reserve(templates.size());
  for (const auto& entry : templates) poses.push_back(entry->dotTemplate->getCamera().getExtrinsicData());
  return poses;
}

void DOTTemplateContainer::applySimilarityTransform(const OXM::Math::VectorF<double, 3>& translation,
                                                    const OXM::Math::MatrixF<double, 3, 3>& rotation, double scale) {
  // With S as the given transform, pose * S⁻¹ maps a moved model point S * x to pose * x, so the
  // stored poses follow the model. Just the cameras change; template bits and clusters are
  // untouched.
  const SimilarityTransform inverse = SimilarityTransform(rotation, translation, scale, true).inverse();
  for (const auto& entry : templates) {
    Camera& camera = entry->dotTemplate->getCamera();
    const SimilarityTransform pose(camera.getExtrinsicData(), 1.0);
    camera.setExtrinsicData((pose * inverse).getEuclideanTransform());
  }
}

// Replacing the buffer invalidates data pointers into the old one; cluster clears them beforehand
// and sets them again afterwards.
void DOTTemplateContainer::allocateBinaryBuffer(uint32_t bytes) {
  binaryBuffer = DOTBuffers::allocateBytes(bytes);
  binaryBufferBytes = bytes;
  binaryBufferEnd = binaryBuffer.get() + bytes;
  hasBinaryBuffer = true;
}

// Groups greedily: the unassigned template with the most bits starts a cluster, then the nearest
// unassigned ones join it until it has `maxMembers`. Every round assigns at least its seed, so the
// loop ends. A limit of 1 or less gives each template its own cluster, and an empty container is
// left alone.
void DOTTemplateContainer::cluster(int maxMembers) {
  ScopedWriteLock lock(*this);
  if (templateCount == 0) return;
  clearClusters();
  // Exclusive upper limit: a template at this distance or further does not join a cluster.
  const uint32_t bound = binCount * templateBytes;
  for (;;) {
    DOTTemplateEntry* seed = nullptr;
    uint32_t seedBits = 0;
    for (const auto& entry : templates) {
      if (entry->clusterNr != 0) continue;
      const uint32_t bits = bitCount(entry->dotTemplate->getTemplateData());
      // The strict comparison keeps the earlier template on equal counts, so the grouping depends
      // on insertion order.
      if (!seed || bits > seedBits) {
        seed = entry.get();
        seedBits = bits;
      }
    }
    if (!seed) break;
    DOTClusterEntry cl;
    cl.clusterNr = ++clusterCount;
    cl.clusterTemplate = std::make_shared<DOTemplate>(templateWidth, templateHeight, cellSize, binCount);
    const DOTemplate& seedTemplate = *seed->dotTemplate;
    cl.clusterTemplate->setTemplate(seedTemplate.getTemplateData(), seedTemplate.getGridWidth(),
                                    seedTemplate.getGridHeight(), seedTemplate.getCellSize());
    seed->clusterNr = cl.clusterNr;
    seed->nextMember = nullptr;
    cl.firstMember = seed;
    uint8_t* orData = cl.clusterTemplate->getTemplateData();
    DOTTemplateEntry* last = seed;
    int members = 1;
    // Distances are measured to the OR of the members so far, which grows with each one, so they
    // are computed afresh in every round.
    while (maxMembers > 1 && members < maxMembers) {
      DOTTemplateEntry* nearest = nullptr;
      uint32_t nearestDistance = bound;
      for (const auto& entry : templates) {
        if (entry->clusterNr != 0) continue;
        const uint32_t d = templateDistance(orData, entry->dotTemplate->getTemplateData());
        if (d < nearestDistance) {
          nearest = entry.get();
          nearestDistance = d;
        }
      }
      if (!nearest) break;
      DOTBuffers::orBytes(orData, nearest->dotTemplate->getTemplateData(), templateBytes);
      nearest->clusterNr = cl.clusterNr;
      nearest->nextMember = nullptr;
      // Appending at the tail keeps the chain in joining order, with the seed first.
      last->nextMember = nearest;
      last = nearest;
      ++members;
    }
    clusters.push_back(std::move(cl));
  }

  const uint32_t needed = templateCount + clusterCount;
  bool reallocate = !hasBinaryBuffer;
  // The capacity is kept only between `needed` and `needed` + 512. For 100 templates in 30
  // clusters, 130 slots are needed; 1024 is above 642, so the capacity drops to 642. With 900
  // needed, 1024 stays.
  if (bufferCapacity < needed || bufferCapacity > needed + kSpareCapacity) {
    bufferCapacity = needed + kSpareCapacity;
    reallocate = true;
  }
  if (reallocate) {
    const uint64_t bytes = uint64_t(bufferCapacity) * templates.front()->dotTemplate->getTemplateDataSize();
    // The product is formed in 64 bits because allocateBinaryBuffer takes a 32-bit size.
    if (bytes > UINT32_MAX) throw std::bad_alloc();
    allocateBinaryBuffer(static_cast<uint32_t>(bytes));
  }
  // The flag is set only after all data has been placed, so a clustered container has every data
  // pointer filled in.
  if (!transferBinaryDataIntoList())
    clearClusters();
  else
    clustered = true;
}

// Writes each cluster's template directly followed by its members. Clusters of two and one members
// give the order C M M C M, each slot templateBytes long.
bool DOTTemplateContainer::transferBinaryDataIntoList() {
  if (clusters.empty()) return true;
  uint8_t* position = binaryBuffer.get();
  // Copies one template's data to the write position; fails when it does not fit.
  auto place = [&](const DOTemplate& source, const uint8_t*& recorded) {
    if (!position || position + templateBytes > binaryBufferEnd) {
      KRV_LOG(LOG_ERROR, kSource, "DOTTemplateContainer::transferBinaryDataIntoList() error: out of memory... \n");
      return false;
    }
    // A shorter source is filled up with zeros, so no old buffer content remains in the slot: with
    // 496-byte slots, a 484-byte source leaves 12 bytes to clear. A source without data gives a
    // slot of zeros.
    const uint32_t available = std::min(templateBytes, source.getTemplateDataSize());
    if (source.getTemplateData()) std::memcpy(position, source.getTemplateData(), available);
    if (available < templateBytes || !source.getTemplateData())
      std::memset(position + (source.getTemplateData() ? available : 0), 0,
                  templateBytes - (source.getTemplateData() ? available : 0));
    recorded = position;
    position += templateBytes;
    return true;
  };
  for (DOTClusterEntry& cl : clusters) {
    if (!place(*cl.clusterTemplate, cl.data)) return false;
    for (DOTTemplateEntry* member = cl.firstMember; member; member = member->nextMember)
      if (!place(*member->dotTemplate, member->data)) return false;
  }
  return true;
}

// An estimate that takes the first template and the first cluster as typical and multiplies their
// size by the counts.
int DOTTemplateContainer::getMemUsage() const {
  uint64_t usage = sizeof(DOTTemplateContainer);
  if (!templates.empty())
    usage += uint64_t(templateCount) *
             (static_cast<uint64_t>(templates.front()->dotTemplate->getMemUsage()) + sizeof(DOTTemplateEntry));
  if (!clusters.empty())
    usage += uint64_t(clusterCount) *
             (static_cast<uint64_t>(clusters.front().clusterTemplate->getMemUsage()) + sizeof(DOTClusterEntry));
  usage += binaryBufferBytes;
  return static_cast<int>(usage);
}

}  // namespace KRV
