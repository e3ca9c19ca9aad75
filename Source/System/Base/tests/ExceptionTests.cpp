#include <gtest/gtest.h>

#include <exception>
#include <functional>

#include "Base/KRVException.h"

using namespace KRV;

namespace {

struct TextCase {
  const char* label;
  std::function<void()> raise;
  std::string expected;
};

std::string whatOf(const std::function<void()>& raise) {
  try {
    raise();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<nothing thrown>";
}

}  // namespace

TEST(ExceptionTest, WhatTextsAreExact) {
  const std::vector<TextCase> cases = {
      {"issue", [] { throw IssueException(99, "M", "I"); }, "99(I): M"},
      {"issue without info", [] { throw IssueException(99, "M", ""); }, "99(): M"},
      {"parsing", [] { throw ParsingException("bad token", 12); }, "ParsingException at line 12: bad token"},
      {"attribute range", [] { throw AttributeOutOfRangeException("gain", "0", "10"); }, "gain is out of range [0,10]"},
      {"attribute unsupported", [] { throw AttributeNotSupportedException("x"); },
       "Attribute \"x\" is not supported in this pipeline"},
      {"model load", [] { throw CouldNotLoadModelException("file:/m.obj", "missing"); },
       "Could not load the model from the given uri (\"file:/m.obj\"): missing"},
      {"duplicate name", [] { throw DuplicateModelNameException("a"); },
       "303(a): Model name was already used, please choose a different one: a"},
      {"duplicate id", [] { throw DuplicateModelIDException("a", "b"); },
       "304(a :: b): The same Model ID was used by model a and b."},
      {"node not found", [] { throw GraphExceptions::NodeNotFoundException("cam"); },
       "401(cam): GraphExceptions::NodeNotFoundException"},
      {"cycles", [] { throw GraphExceptions::CyclesInGraphException(); },
       "405(): GraphExceptions::CyclesInGraphException"},
      {"input not found", [] { throw GraphExceptions::InputNotFoundException("t", "in", "a,b"); },
       "403(t :: in :: a,b): GraphExceptions::InputNotFoundException"},
      {"output not found", [] { throw GraphExceptions::OutputNotFoundException("s", "out", ""); },
       "404(s :: out :: ): GraphExceptions::OutputNotFoundException"},
      {"edge propagation", [] { throw GraphExceptions::EdgePropagationException("t", "in", "s", "out"); },
       "GraphExceptions::EdgePropagationException: t.in = s.out"},
      {"unsuccessful init", [] { throw GraphExceptions::UnsuccessfulInit("n"); }, "GraphExceptions::UnsuccessfulInit: n"},
      {"unsuccessful apply", [] { throw GraphExceptions::UnsuccessfulApply("n"); },
       "GraphExceptions::UnsuccessfulApply: n"},
      {"canceled", [] { throw CommandCanceled(); }, "Execution failed with Issue 700(): Command has been canceled"},
      {"not supported", [] { throw CommandNotSupported("I"); }, "Execution failed with Issue 701(I): "},
      {"internal problem", [] { throw CommandInternalProblem("oops"); }, "Execution failed with Issue 702(): oops"},
      {"value not supported", [] { throw CommandParameterValueNotSupported("n", "v", "r"); },
       "Execution failed with Issue 704(n :: v :: r): "},
      {"model not found", [] { throw ModelNotFoundException("m"); },
       "Execution failed with Issue 305(m): The model with the name \"m\" was not found."},
      {"out of range", [] { throw ParameterOutOfRange<double>("left", 0.0, 1.0, Json::Value(2)); },
       "Parameter \"left\" must be in range: [0.000000, 1.000000"},
      {"not iterable", [] { throw ParameterArrayNotIterable("p", Json::Value(1)); },
       "Parameter \"p\" must be a json array"},
      {"empty array", [] { throw ParameterArrayEmpty("p", Json::Value(Json::arrayValue)); },
       "Parameter \"p\" must be a non-empty json array but was empty"},
      {"wrong size", [] { throw ParameterArrayWrongSize("p", 3, 2, Json::Value(Json::arrayValue)); },
       "Parameter \"p\" must be a json array of size 3 but had size 2"},
      {"wrong type", [] { throw ParameterWrongType<unsigned long long>("p", Json::Value("x")); },
       "Parameter \"p\" must have type: UInt64"},
      {"element invalid", [] { throw ParameterArrayElementInvalid<float>("p", Json::Value(Json::arrayValue)); },
       "Parameter \"p\" must be a Json array where each element has structure: Float"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(whatOf(c.raise), c.expected) << c.label;
}

TEST(ExceptionTest, CarriedMembers) {
  const CommandCanceled canceled;
  EXPECT_EQ(canceled.code, 700);
  EXPECT_EQ(canceled.info, "");

  const ParameterWrongType<std::string> wrongType("name", Json::Value(3));
  const CommandInvalidParameter invalid(wrongType);
  EXPECT_EQ(invalid.code, 703);
  EXPECT_EQ(invalid.info, "name :: String");
  EXPECT_EQ(invalid.message, "Parameter \"name\" must have type: String");

  const ParameterArrayEmpty empty("p", Json::Value(Json::arrayValue));
  EXPECT_EQ(empty.expectedType, "\nArray");
  EXPECT_EQ(empty.expectedType.size(), 6u);

  const ParameterArrayElementInvalid<Json::Value> element("p", Json::Value(7));
  EXPECT_EQ(element.expectedType, "Array[Object]");
  EXPECT_EQ(element.value.asInt(), 7);

  // Converting an issue into a command error keeps the two texts in their roles.
  const IssueException issue(402, "msg", "inf");
  const CommandException converted(issue.code, issue.info, issue.message);
  EXPECT_STREQ(converted.what(), "Execution failed with Issue 402(inf): msg");

  // Copies carry every member (an exception_ptr rethrown elsewhere).
  std::exception_ptr stored;
  try {
    throw CouldNotLoadModelException("u", "r");
  } catch (...) {
    stored = std::current_exception();
  }
  try {
    std::rethrow_exception(stored);
  } catch (const CouldNotLoadModelException& e) {
    EXPECT_EQ(e.uri, "u");
    EXPECT_EQ(e.reason, "r");
  }
}

TEST(ExceptionTest, TypeNamesOfParameters) {
  EXPECT_EQ(Parameter::toString<int>(), "Int32");
  EXPECT_EQ(Parameter::toString<unsigned int>(), "UInt32");
  EXPECT_EQ(Parameter::toString<int64_t>(), "Int64");
  EXPECT_EQ(Parameter::toString<uint64_t>(), "UInt64");
  EXPECT_EQ(Parameter::toString<double>(), "Double");
  EXPECT_EQ(Parameter::toString<bool>(), "Boolean");
}

TEST(ExceptionTest, CatchingFollowsTheHierarchy) {
  auto caughtAsRuntime = [](const std::function<void()>& raise) {
    try {
      raise();
    } catch (const RuntimeException&) {
      return true;
    } catch (const Exception&) {
      return false;
    }
    return false;
  };
  EXPECT_TRUE(caughtAsRuntime([] { throw InternalError("x"); }));
  EXPECT_TRUE(caughtAsRuntime([] { throw GraphExceptions::UnsuccessfulApply("x"); }));
  EXPECT_TRUE(caughtAsRuntime([] { throw FileNotFoundException("x"); }));
  EXPECT_FALSE(caughtAsRuntime([] { throw GraphExceptions::CyclesInGraphException(); }));
  EXPECT_FALSE(caughtAsRuntime([] { throw CommandCanceled(); }));
  EXPECT_FALSE(caughtAsRuntime([] { throw ParameterArrayEmpty("p", Json::Value()); }));

  try {
    throw GraphExceptions::OutputNotFoundException("n", "k", "a");
  } catch (const GraphExceptions::KeyNotFoundException& e) {
    EXPECT_EQ(e.code, 404);
  }
  try {
    throw std::runtime_error("plain");
  } catch (const Exception&) {
    FAIL() << "a plain runtime error is not an SDK exception";
  } catch (const std::runtime_error&) {
  }
}
