#pragma once

// Shared pieces of the binding's tests: a fixture that gives each test an
// autorelease pool and checks that no instance of a binding class (nor a data
// object) outlives the test, and a capture of standard output and error.

#import <Foundation/Foundation.h>
#import <Foundation/NSDebug.h>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#import "kwSDKObjC.h"

/// Counts live instances of the binding's classes and of NSMutableData
/// (GNUstep's allocation statistics, switched on once).
class ObjectCounts {
 public:
  ObjectCounts();
  /// The classes whose count differs from the one taken at construction,
  /// as "name: before -> now".
  std::vector<std::string> changes() const;

 private:
  std::vector<int> counts_;
};

class ObjCTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  NSAutoreleasePool* pool_ = nil;
  ObjectCounts* before_ = nullptr;
};

/// Captures what goes through std::cout and std::cerr while alive.
class StreamCapture {
 public:
  StreamCapture();
  ~StreamCapture();
  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }

 private:
  std::ostringstream out_;
  std::ostringstream err_;
  std::streambuf* oldOut_;
  std::streambuf* oldErr_;
};
