#pragma once

// The dominant-orientation templates learned for the objects of a scene, one
// per learned view, each tagged with a class number (-1 for none). Similar
// templates are grouped into clusters whose template is the bit-wise OR of
// their members, so that the window search rejects most templates with one
// comparison per cluster; a contiguous buffer holds the descriptor data of
// every cluster followed by its members, in cluster order, for that search.
// The container stores itself in XML and in the binary element stream.
//
// Locking: addTemplate, cluster, clear and removeClass hold the container's
// data-object lock; the searches read without locking, and the caller keeps
// the container unchanged meanwhile.

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DOTTracker/KRVDOTBuffers.h"
#include "DOTTracker/KRVDOTemplate.h"
#include "DOTTracker/KRVDotCandidate.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "TrackingFramework/Base/KRVObjectModel.h"

namespace KRV {

class DOTDescriptorsImage;

/// One template of a container. `data` is its copy in the container's binary
/// buffer while the container is clustered.
struct KW_EXPORT DOTTemplateEntry {
  const uint8_t* data = nullptr;
  DOTTemplateEntry* nextMember = nullptr;
  std::shared_ptr<DOTemplate> dotTemplate;
  uint32_t clusterNr = 0;
};

/// One cluster: the OR of its members' data, and the members in chain order.
struct KW_EXPORT DOTClusterEntry {
  const uint8_t* data = nullptr;
  DOTTemplateEntry* firstMember = nullptr;
  std::shared_ptr<DOTemplate> clusterTemplate;
  uint32_t clusterNr = 0;
};

class KW_EXPORT DOTTemplateContainer : public ObjectModel {
 public:
  using TemplateList = std::vector<std::unique_ptr<DOTTemplateEntry>>;
  using ClusterList = std::vector<DOTClusterEntry>;

  /// 22 × 22 cells of 7 pixels.
  DOTTemplateContainer();
  DOTTemplateContainer(uint32_t templateWidth, uint32_t templateHeight, uint32_t cellSize);
  DOTTemplateContainer(const DOTTemplateContainer&) = delete;
  DOTTemplateContainer& operator=(const DOTTemplateContainer&) = delete;
  ~DOTTemplateContainer() override;

  /// Discards templates, clusters and the buffer and sets the template size.
  /// Sizes of 0 cells, more than 65536 cells, a cell of less than 2 pixels or
  /// a template image of more than 65535 pixels a side throw InternalError.
  void initialize(uint32_t templateWidth, uint32_t templateHeight, uint32_t cellSize);

  uint32_t getTemplateWidth() const { return templateWidth; }
  uint32_t getTemplateHeight() const { return templateHeight; }
  uint32_t getTemplateWidthInPixels() const { return templateWidth * cellSize; }
  uint32_t getTemplateHeightInPixels() const { return templateHeight * cellSize; }
  uint32_t getRenderWidth() const { return (templateWidth + 1) * cellSize + 2; }
  uint32_t getRenderHeight() const { return (templateHeight + 1) * cellSize + 2; }
  uint32_t getTemplateBytes() const { return templateBytes; }
  uint32_t getBlockCount() const { return blockCount; }
  uint32_t getBinCount() const { return binCount; }
  uint32_t getCellSize() const { return cellSize; }
  int getMaxSimilarityScore() const { return maxSimilarityScore; }
  uint32_t getNumberOfTemplates() const { return templateCount; }
  uint32_t getNumberOfClasses() const { return classCount; }
  uint32_t getNumberOfClusters() const { return clusterCount; }
  uint32_t getBufferCapacity() const { return bufferCapacity; }
  uint32_t getBinaryBufferBytes() const { return binaryBufferBytes; }
  const uint8_t* getBinaryBuffer() const { return binaryBuffer.get(); }
  bool isClustered() const { return clustered; }
  bool hasBinaryImage() const { return binaryImages; }
  void setHasBinaryImage(bool value) { binaryImages = value; }
  void setUseReliabilityFlag(bool value) { useReliabilityFlag = value; }
  const TemplateList& getTemplateList() const { return templates; }
  const ClusterList& getClusterList() const { return clusters; }

  // ---- templates and classes ----
  void addTemplate(std::shared_ptr<DOTemplate> dotTemplate, bool updateClassCount);
  /// Class numbers in the order of their first appearance.
  void getClassIDs(std::vector<int>& ids) const;
  uint32_t countClasses() const;
  void setClassID(int fromClass, int toClass, bool all);
  void removeClass(int classNumber);
  void clear();
  void clearClusters();
  void clearTemplates();
  void reset();
  /// Appends deep copies of `source`'s templates; false (nothing changed) when
  /// the template sizes in pixels differ.
  bool copyDOTData(const DOTTemplateContainer& source);
  bool learnTemplate(const GradientImages& gradients, const Point& center, int classNr, const Camera& camera,
                     bool skipClustering, float threshold);
  std::vector<EuclideanTransform> getTemplatePoses() const;
  /// Every template camera pose P becomes the Euclidean part of P ∘ S⁻¹.
  void applySimilarityTransform(const OXM::Math::VectorF<double, 3>& translation,
                                const OXM::Math::MatrixF<double, 3, 3>& rotation, double scale);

  // ---- clustering and the binary buffer ----
  void cluster(int maxMembers);
  void allocateBinaryBuffer(uint32_t bytes);
  bool transferBinaryDataIntoList();
  /// Set bits of one descriptor buffer of getTemplateBytes() bytes.
  uint32_t bitCount(const uint8_t* data) const;
  /// max(|A ∪ B| − |B|, |A ∪ B| − |A|).
  uint32_t templateDistance(const uint8_t* a, const uint8_t* b) const;
  /// Bits set in both buffers of getTemplateBytes() bytes.
  uint32_t similarity(const uint8_t* a, const uint8_t* b) const;

  // ---- search (DOTTemplateSearch) ----
  DotCandidateList searchClustered(const DOTDescriptorsImage& image, unsigned threshold, unsigned rowStep,
                                   unsigned firstRow) const;
  DotCandidateList searchLinear(const DOTDescriptorsImage& image, unsigned threshold, unsigned rowStep,
                                unsigned firstRow) const;
  struct SearchResult {
    uint32_t score = 0;
    const DOTTemplateEntry* entry = nullptr;
  };
  bool findBestClustered(const uint8_t* query, unsigned threshold, SearchResult& result) const;
  bool findBestLinear(const uint8_t* query, unsigned threshold, SearchResult& result) const;

  // ---- records ----
  int getMemUsage() const override;
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  bool canSerialize() const override { return true; }
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  void writeClassData(XMLSupport& xml) const;

 private:
  template <bool Clustered>
  DotCandidateList search(const DOTDescriptorsImage& image, unsigned threshold, unsigned rowStep,
                          unsigned firstRow) const;
  void registerAttributes();

  ClusterList clusters;
  TemplateList templates;
  DOTBuffers::ByteBuffer binaryBuffer;
  const uint8_t* binaryBufferEnd = nullptr;
  uint32_t clusterCount = 0;
  uint32_t templateBytes = 16;
  uint32_t binCount = 8;
  uint32_t blockCount = 1;
  uint32_t classCount = 0;
  uint32_t templateCount = 0;
  uint32_t templateHeight = 0;
  uint32_t templateWidth = 0;
  uint32_t cellSize = 0;
  int maxSimilarityScore = 0;
  uint32_t binaryBufferBytes = 0;
  uint32_t bufferCapacity = 1024;
  bool clustered = false;
  bool useReliabilityFlag = true;
  bool hasBinaryBuffer = false;
  bool binaryImages = true;
};

}  // namespace KRV
