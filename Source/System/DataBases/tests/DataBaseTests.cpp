/*
 * Checks the behaviour that data objects inherit from their base class: default values, copying,
 * cloning, binary fallbacks and locking. An empty data set serves as the concrete object in most
 * tests, and captured log lines or standard output show what the fallbacks report. The last test
 * checks error code values, one of them through a function with C linkage.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "FileIO/KRVBinarySerializer.h"
#include "kwErrorCode.h"
#include "DataBases/KRVDataBase.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVTestLogCapture.h"

using KRV::DataBase;

namespace {

using KRV::Testing::CapturedLog;

// Advances one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

}  // namespace

TEST(DataBase, FreshObjectDefaults) {
  KRV::DataSet object;
  EXPECT_EQ(object.getCategory(), "DataBase");
  EXPECT_EQ(object.getTimeStamp(), 0.0);
  EXPECT_EQ(object.getUpdateCount(), 0u);
  EXPECT_TRUE(object.getName().empty());
  EXPECT_TRUE(object.getLabel().empty());
  EXPECT_EQ(object.getAttributes().getName(), "DataBaseConfig");
  EXPECT_EQ(object.getAttributes().getAttributeS("temporary"), "0");
  // Setting the attribute as text must reach the object itself, which isTemporary confirms.
  EXPECT_TRUE(object.getAttributes().setAttributeS("temporary", "1"));
  EXPECT_TRUE(object.isTemporary());
}

TEST(DataBase, CopyGetsAFreshDataObjectPart) {
  KRV::DataSet source;
  source.setTimeStamp(5.0);
  const DataBase& base = source;
  // The local type calls the base copy constructor directly, so nothing that DataSet does on
  // copying can affect the result.
  struct Copy : DataBase {
    explicit Copy(const DataBase& other) : DataBase(other) {}
  } copy(base);
  EXPECT_EQ(copy.getTimeStamp(), 0.0);
  EXPECT_EQ(copy.getAttributes().size(), 0u);
}

TEST(DataBase, CloneDefaultReportsAndReturnsNull) {
  CapturedLog log;
  KRV::DataSet object;
  testing::internal::CaptureStdout();
  EXPECT_EQ(object.clone(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Virtual clone() Method of DataBase called\n");
  EXPECT_EQ(count(log.lines, "Virtual clone() Method of DataBase called"), 1);
}

TEST(DataBase, BinaryDefaultsLogTheFirstTenCallsPerDirection) {
  CapturedLog log;
  KRV::DataSet object;
  KRV::BinarySerializerOutputStream out;
  // Twelve calls must leave only ten messages.
  for (int i = 0; i < 12; ++i) object.writeBinary(out);
  EXPECT_EQ(out.getSize(), 0);
  EXPECT_EQ(count(log.lines, "DataBase::writeBinary: in object DataSet not implemented"), 10);
  KRV::BinarySerializerInputStream in;
  // All three reads are logged although the writes have used up their ten messages, so the
  // directions are counted separately.
  for (int i = 0; i < 3; ++i) object.readBinary(in);
  EXPECT_EQ(count(log.lines, "DataBase::readBinary: in object DataSet not implemented"), 3);
}

TEST(DataBase, ScopedLocksAreRecursiveAndExclusive) {
  KRV::DataSet object;
  std::atomic<bool> entered{false};
  {
    DataBase::ScopedWriteLock first(object);
    DataBase::ScopedReadLock second(object);  // same thread: no deadlock
    std::thread other([&] {
      DataBase::ScopedReadLock lock(object);
      entered = true;
    });
    // Gives the other thread time to reach its lock; without the pause, the check could pass
    // before it had even tried.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    // Both locks must be released before the join, since the other thread can finish only once it
    // gets its own lock.
    second.unlock();
    first.unlock();
    other.join();
  }
  EXPECT_TRUE(entered.load());
}

extern "C" kwErrorCode kwTestInvalidParameterCode(void);

TEST(ErrorCodes, UsableFromC) {
  EXPECT_EQ(kwTestInvalidParameterCode(), 703);
  EXPECT_EQ(kwErrorCode_CommandCanceled, 700);
  EXPECT_EQ(kwErrorCode_SchemeNotFound, 116);
  EXPECT_EQ(kwErrorCode_TrackerNotAllocated, 406);
}
