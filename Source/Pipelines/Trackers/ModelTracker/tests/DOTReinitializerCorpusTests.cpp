// The seeds of the init-data bytes fuzz target, written by the re-initialiser
// itself: templates learned from the synthetic scene, with and without binary
// template images, and an empty container. The test checks that the committed
// seeds still read back with their template counts; with
// KW_WRITE_MODELTRACKER_CORPUS set it rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DOTReinitTestFrames.h"

namespace KRV {
namespace {

const std::filesystem::path kCorpus = std::filesystem::path(KW_MODELTRACKER_CORPUS_DIR);

std::string learnedBytes(const std::vector<double>& offsets, bool binaryImages) {
  DOTReinitializer reinit;
  reinit.learn(DOTReinitTest::waitingSettings(), DOTReinitTest::framesAt(offsets), SimilarityTransform::identity(),
               nullptr);
  if (!binaryImages)
    for (const auto& entry : reinit.getLearnedTemplates()->getTemplateList())
      entry->dotTemplate->setStoreBinaryImage(false);
  return reinit.writeDOTsToData();
}

TEST(DOTReinitializerCorpus, SeedsReadBackWithTheirTemplates) {
  struct Seed {
    const char* file;
    std::string bytes;
    int templates;
  };
  const Seed seeds[] = {{"learned_with_images.binz", learnedBytes({0.0, 0.1}, true), 2},
                        {"learned_without_images.binz", learnedBytes({0.0, 0.1, 0.2}, false), 3},
                        {"empty.binz", learnedBytes({}, true), 0}};
  const bool write = std::getenv("KW_WRITE_MODELTRACKER_CORPUS") != nullptr;
  for (const Seed& seed : seeds) {
    SCOPED_TRACE(seed.file);
    const std::filesystem::path path = kCorpus / seed.file;
    if (write) {
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << seed.bytes;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DOTReinitializer reader;
    reader.readDOTsFromData(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
    EXPECT_EQ(reader.getNumberOfLoadedTemplates(), seed.templates);
  }
}

}  // namespace
}  // namespace KRV
