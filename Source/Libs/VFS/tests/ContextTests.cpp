// The scheme registry: name rules, System/User precedence, lookups, temporary
// schemes, and resources that resolve once and cache their content.
#include <gtest/gtest.h>

#include <regex>

#include "VFS/VFSContext.h"
#include "VFS/VFSFileScheme.h"
#include "VFS/VFSMemScheme.h"
#include "VFS/VFSPathUtils.h"
#include "VFS/VFSRelativeURLScheme.h"
#include "VFSTestSupport.h"

using namespace VFS;

namespace {

// The empty third member is the replacement name, so none of these registrations is deprecated.
const SchemeInfo kSystem{SchemeOrigin::System, SchemeLifetime::Persistent, ""};
const SchemeInfo kSystemTemporary{SchemeOrigin::System, SchemeLifetime::Temporary, ""};
const SchemeInfo kUser{SchemeOrigin::User, SchemeLifetime::Persistent, ""};
const SchemeInfo kUserTemporary{SchemeOrigin::User, SchemeLifetime::Temporary, ""};

TEST(ContextTest, SchemeNamesAreCheckedAndCaseInsensitive) {
  auto context = std::make_shared<Context>();
  auto file = std::make_shared<FileScheme>();
  context->registerScheme("File", file, kSystem);
  EXPECT_TRUE(context->hasScheme("FILE"));
  EXPECT_EQ(context->getScheme("file"), file);
  // Covers the punctuation and digits allowed after the first letter; the lookup uses another case
  // than the registration.
  context->registerScheme("Cache+Dir.2", file, kSystem);
  EXPECT_TRUE(context->hasScheme("cache+dir.2"));
  // In turn: a leading digit, an underscore, an empty name and a blank.
  for (const char* bad : {"2d", "my_scheme", "", "a b"}) {
    try {
      context->registerScheme(bad, file, kSystem);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("The scheme name \"") + bad +
                    "\" contains unsupported characters.\nA scheme name has to start with an alphabetical character "
                    "followed by an arbitrary number of alphanumerical characters, '+', '-', or '.'");
    }
  }
  // The rejected names left no entry behind, and the stored names are lower-case and sorted.
  EXPECT_EQ(context->getSchemeNames(), (std::vector<std::string>{"cache+dir.2", "file"}));
}

// Compares the scanner with the regular expression for every name of up to three characters from
// an alphabet of 11, which makes 1 + 11 + 121 + 1331 = 1464 names.
TEST(ContextTest, SchemeNameScannerAgreesWithThePattern) {
  const std::regex pattern("^[a-zA-Z][a-zA-Z0-9+.-]*$", std::regex::extended);
  const std::string alphabet = "aZ09+.-_ :/";
  for (int length = 0; length <= 3; ++length) {
    std::vector<std::size_t> digits(length, 0);
    while (true) {
      std::string name;
      for (std::size_t d : digits) name += alphabet[d];
      EXPECT_EQ(isValidSchemeName(name), std::regex_match(name, pattern)) << name;
      // Counts like an odometer: a digit that reaches the alphabet's size falls back to 0 and
      // carries to its left, so {0, 10} becomes {1, 0}. k drops below 0 once every digit has
      // wrapped; for length 0 it starts there, so the empty name is tested exactly once.
      int k = length - 1;
      while (k >= 0 && ++digits[k] == alphabet.size()) digits[k--] = 0;
      if (k < 0) break;
    }
  }
}

TEST(ContextTest, UserCannotReplaceSystem) {
  auto context = std::make_shared<Context>();
  auto first = std::make_shared<FileScheme>();
  auto second = std::make_shared<FileScheme>("/root");
  context->registerScheme("file", first, kSystem);
  try {
    // The different case shows that the conflict is found on the normalised name, which is also
    // the one in the message.
    context->registerScheme("FILE", second, kUser);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cannot overwrite system defined scheme 'file'");
  }
  EXPECT_EQ(context->getScheme("file"), first);
  // Replacing is refused only across origins here: System may replace System, and below User may
  // replace User.
  context->registerScheme("file", second, kSystem);
  EXPECT_EQ(context->getScheme("file"), second);
  context->registerScheme("mine", first, kUser);
  context->registerScheme("mine", second, kUser);
  EXPECT_EQ(context->getScheme("mine"), second);
  EXPECT_EQ(context->getSchemeInfo("Mine").origin, SchemeOrigin::User);
  try {
    context->getSchemeInfo("Nope");
    ADD_FAILURE();
  } catch (const Exception& e) {
    // Unlike the overwrite message, this one keeps the caller's spelling.
    EXPECT_STREQ(e.what(), "Scheme Nope does not exist");
  }
}

TEST(ContextTest, SchemeNotFoundListsRegisteredNames) {
  auto context = std::make_shared<Context>();
  // Registered as b before a, so the expected lists prove the names come back sorted.
  context->registerScheme("b", std::make_shared<MemScheme>(), kSystem);
  context->registerScheme("a", std::make_shared<MemScheme>(), kSystem);
  try {
    context->getScheme("x");
    ADD_FAILURE();
  } catch (const SchemeNotFound& e) {
    EXPECT_EQ(e.getSchemeName(), "x");
    EXPECT_EQ(e.getAvailableSchemes(), (std::vector<std::string>{"a", "b"}));
    EXPECT_STREQ(e.what(),
                 "Scheme \"x\" does not exist. Please use one of the following schemes:\n - a\n - b\n");
  }
  // The scheme is looked up when the resource is created, so the exception comes before any read.
  EXPECT_THROW(context->getResource(URI("x:y")), SchemeNotFound);
}

TEST(ContextTest, DeprecatedNameWarns) {
  auto context = std::make_shared<Context>();
  context->registerScheme("old", std::make_shared<MemScheme>(), {SchemeOrigin::System, SchemeLifetime::Persistent, "new"});
  std::string logged;
  // A lambda without captures converts to a plain function pointer, so the target string travels
  // through the user pointer.
  setLogFunction([](int32_t, const SourceLocation*, const char* m, void* u) { *static_cast<std::string*>(u) += m; },
                 &logged);
  EXPECT_NE(context->getScheme("OLD"), nullptr);
  // The default logger has to be back before the test ends, because the installed pointer refers
  // to the local string.
  setLogFunction(&defaultLogFunction, nullptr);
  // Comparing the whole text also proves that nothing else was logged, and that the name appears
  // as the caller wrote it.
  EXPECT_EQ(logged, "Using scheme name \"OLD\" is deprecated. Please use scheme \"new\" instead.\n");
}

// Both origins appear with both lifetimes, which shows that the lifetime alone decides what is
// removed.
TEST(ContextTest, RemoveTemporarySchemesKeepsPersistentOnes) {
  auto context = std::make_shared<Context>();
  auto scheme = std::make_shared<MemScheme>();
  context->registerScheme("file", scheme, kSystem);
  context->registerScheme("host", scheme, kUser);
  context->registerScheme("project-dir", scheme, kSystemTemporary);
  context->registerScheme("config", scheme, kUserTemporary);
  context->removeTemporarySchemes();
  EXPECT_EQ(context->getSchemeNames(), (std::vector<std::string>{"file", "host"}));
}

TEST(ContextTest, ResourceCachesContentAndUsesFileByDefault) {
  VFSTest::TempFolder folder;
  const std::string path = folder / "a.txt";
  VFSTest::writeFile(path, "one");
  auto context = std::make_shared<Context>();
  context->registerScheme("file", std::make_shared<FileScheme>(), kSystem);

  auto resource = context->getResource(URI(path));
  bool ok = false;
  EXPECT_EQ(resource->getData(&ok), "one");
  EXPECT_TRUE(ok);
  VFSTest::writeFile(path, "two");
  // The first successful read is kept by this resource, so the rewritten file is not seen; a new
  // resource for the same URI reads "two". The cache thus belongs to the resource and not to the
  // context.
  EXPECT_EQ(resource->getData(&ok), "one");
  EXPECT_EQ(context->getResource(URI(path))->getData(&ok), "two");

  // A scheme-less relative URI is served by "file".
  auto relative = context->getResource(URI("models/a.obj"));
  EXPECT_EQ(relative->getResolvedURI().toString(), "file:models/a.obj");
  EXPECT_EQ(context->getPhysicalPath(URI(path)), path);

  // A failed read is retried on the next call.
  auto missing = context->getResource(URI(folder / "later.txt"));
  EXPECT_EQ(missing->getData(&ok), "");
  EXPECT_FALSE(ok);
  VFSTest::writeFile(folder / "later.txt", "now");
  EXPECT_EQ(missing->getData(&ok), "now");
  EXPECT_TRUE(ok);
}

// A name may be registered with a null scheme. Creating the resource still succeeds, but it has no
// resolved URI: reads, writes and opening report failure by value, and only getResolvedURI throws.
TEST(ContextTest, NullSchemeGivesNoResolvedURI) {
  auto context = std::make_shared<Context>();
  context->registerScheme("none", nullptr, kSystem);
  auto resource = context->getResource(URI("none:x"));
  // Starts as true so that the check below proves getData writes the flag on failure.
  bool ok = true;
  EXPECT_EQ(resource->getData(&ok), "");
  EXPECT_FALSE(ok);
  EXPECT_FALSE(resource->setData("x"));
  EXPECT_EQ(resource->open(), nullptr);
  EXPECT_THROW(resource->getResolvedURI(), std::bad_optional_access);
  EXPECT_EQ(context->getPhysicalPath(URI("none:x")), "");
}

}  // namespace
