// The handle templates on pose objects: borrowing handles after their object
// is gone, clones that outlive it, and attribute access by name.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "Handles/kwExtrinsicDataWrapper.h"
#include "Handles/kwSimilarityTransformWrapper.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using namespace KRV::kwSDK;

namespace {
using KRV::Testing::LogCapture;
}  // namespace

TEST(PoseHandleWrapperTest, BorrowingHandleAfterItsObjectIsGone) {
  LogCapture log;
  auto pose = std::make_shared<ExtrinsicData>();
  // The borrowing handle does not keep the pose alive, so the reset below destroys it: the clone
  // owns a separate object.
  ExtrinsicDataWrapper<WeakPtrWrapping> borrowed(pose);
  std::unique_ptr<ExtrinsicDataWrapperInterface> copy(borrowed.clone());
  ASSERT_NE(copy, nullptr);
  pose.reset();

  EXPECT_EQ(borrowed.clone(), nullptr);
  float t[3];
  EXPECT_FALSE(borrowed.getT(t, 3));
  char buffer[16];
  EXPECT_FALSE(borrowed.getAttribute("isValid", buffer, sizeof buffer));
  EXPECT_FALSE(borrowed.setAttribute("isValid", "1"));
  EXPECT_EQ(borrowed.getDataBase(), nullptr);
  // One line for each of the first four calls, in call order; getDataBase returns empty without
  // logging. The extra parentheses keep the macro from splitting its arguments at the commas
  // inside the braces.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"WARNING: Wrapping pointer not valid\n",
                                                  "WARNING: ExtrinsicData pointer not valid\n",
                                                  "WARNING: DataBase pointer not valid\n",
                                                  "WARNING: DataBase pointer not valid\n"}));
  // The clone owns its own copy.
  EXPECT_TRUE(copy->getT(t, 3));
}

TEST(PoseHandleWrapperTest, AttributesByName) {
  LogCapture log;
  auto pose = std::make_shared<ExtrinsicData>();
  ExtrinsicDataWrapper<SharedPtrWrapping> handle(pose);
  EXPECT_TRUE(handle.setAttribute("isValid", "1"));
  EXPECT_TRUE(pose->isValid());
  char buffer[16];
  ASSERT_TRUE(handle.getAttribute("isValid", buffer, sizeof buffer));
  // Just checks that some text came back, so the test does not depend on how a true flag is
  // spelled.
  EXPECT_FALSE(std::string(buffer).empty());
  EXPECT_FALSE(handle.getAttribute(nullptr, buffer, sizeof buffer));
  EXPECT_FALSE(handle.setAttribute("isValid", nullptr));
  // Size 0 can never succeed, because even empty text needs one byte for the terminating zero.
  EXPECT_FALSE(handle.getAttribute("isValid", buffer, 0));
  const auto lines = log.take();
  // Stops the test here if the count is off, since the lines below index the vector.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "ERROR: Attribute name pointer not valid\n");
  EXPECT_EQ(lines[1], "ERROR: Value pointer not valid\n");
  // A result of 0 from rfind with start 0 means the line begins with this text. The byte count
  // that follows it is left open.
  EXPECT_EQ(lines[2].rfind("WARNING: buffer is too small", 0), 0u);
  EXPECT_EQ(handle.getDataBase(), pose);
}

TEST(PoseHandleWrapperTest, SimilarityTransformWithoutObject) {
  LogCapture log;
  SimilarityTransformWrapper<SharedPtrWrapping> empty(nullptr);
  // Without an object the scale reads as -1, with one warning.
  EXPECT_EQ(empty.getS(), -1.0f);
  EXPECT_EQ(log.take(), std::vector<std::string>{"WARNING: SimilarityTransform pointer not valid\n"});
  float t[3];
  EXPECT_FALSE(empty.getT(nullptr, 3));  // the argument is checked first
  EXPECT_EQ(log.take(), std::vector<std::string>{"ERROR: Given vector is null\n"});
  // With a usable array the call gets past the argument check and fails on the missing object
  // instead.
  EXPECT_FALSE(empty.getT(t, 3));
}
