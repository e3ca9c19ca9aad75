// Documents of parts read ahead give the walk what parsing them on its own
// thread gives: the document, or the failure with its text, and the same log
// lines in the same order; on no helper thread, one, and several.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/INVBase_PartModel.h"
#include "product/INVModelG_PartReadAhead.h"
#include "rm/INVRM_PartParser.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_LogCapture.h"
#include "testsupport/INVTest_PartWriter.h"
#include "testsupport/INVTest_TempFolder.h"

namespace ferrox::internal {
namespace {

// What the walk makes of a document: its failure's text or the segments it
// holds, and the lines logged meanwhile.
struct Seen {
  std::string result;
  std::vector<std::string> log;
  bool operator==(const Seen& other) const { return result == other.result && log == other.log; }
};

std::string Describe(const std::unique_ptr<INVBase_BaseModel>& document) {
  const auto* part = dynamic_cast<const INVBase_PartModel*>(document.get());
  if (!part) return "no part";
  return std::string("part") + (part->ACISSource ? " acis" : "") + (part->BRepSegment ? " brep" : "") +
         (part->GraphicsSegment ? " graphics" : "") + (part->ResultSegment ? " result" : "");
}

Seen ParseHere(const Base_UTF16String& path) {
  Seen seen;
  INVTest_LogCapture capture;
  try {
    seen.result = Describe(INVRM_PartParser::Parse(path, Base_ProgressStatus()));
  } catch (const std::exception& error) {
    seen.result = std::string("failed: ") + error.what();
  }
  seen.log = capture.Lines();
  return seen;
}

// As the walk does: the outcome read ahead, with its lines logged, or the
// document parsed here when no helper began it.
Seen TakeOrParse(INVModelG_PartReadAhead& ahead, const Base_UTF16String& path, int& taken) {
  INVModelG_PartReadAhead::Outcome outcome;
  if (!ahead.Take(path, outcome)) return ParseHere(path);
  ++taken;
  Seen seen;
  INVTest_LogCapture capture;
  Base_LoggerCapture::Replay(outcome.log);
  if (outcome.failure) {
    try {
      std::rethrow_exception(outcome.failure);
    } catch (const std::exception& error) {
      seen.result = std::string("failed: ") + error.what();
    }
  } else {
    seen.result = Describe(outcome.document);
  }
  seen.log = capture.Lines();
  return seen;
}

TEST(INVModelGPartReadAhead, GivesTheWalkWhatParsingOnItsThreadGives) {
  const INVTest_TempFolder folder("partreadahead");
  const auto write = [&](const std::string& name, const INVTest_PartWriter::Bytes& bytes) {
    const std::string path = folder.Path() + "/" + name;
    INVTest_AssemblyWriter::WriteFile(path, bytes);
    return Base_UTF16String(path);
  };
  INVTest_PartWriter::Part whole;
  whole.bodies = {INVTest_PartWriter::Body{}};
  whole.drawingChain = 30000;  // the largest: a helper begins with it
  INVTest_PartWriter::Part noGraphics;
  noGraphics.omittedSegments = {"PmGraphicsSegment", "PmResultSegment"};
  INVTest_PartWriter::Part oldRelease;
  oldRelease.releaseText = "5 (Build 50217, 217)";
  const std::vector<Base_UTF16String> paths = {
      write("whole.ipt", INVTest_PartWriter::Write(whole)),
      write("nographics.ipt", INVTest_PartWriter::Write(noGraphics)),
      write("old.ipt", INVTest_PartWriter::Write(oldRelease)),
      write("garbage.ipt", INVTest_PartWriter::Bytes(3000, 0x5A)),
      Base_UTF16String(folder.Path() + "/gone.ipt"),
  };
  // Large enough for a helper to be started.
  ASSERT_GT(std::filesystem::file_size(paths[0].ToUTF8().String()), INVModelG_PartReadAhead::kBytesPerHelper);
  std::vector<Seen> expected;
  for (const Base_UTF16String& path : paths) expected.push_back(ParseHere(path));
  ASSERT_FALSE(expected[1].log.empty());  // a segment named missing
  ASSERT_EQ(expected[2].result.rfind("failed: ", 0), 0u);
  ASSERT_EQ(expected[3].result.rfind("failed: ", 0), 0u);

  for (const unsigned helpers : {0u, 1u, 3u}) {
    SCOPED_TRACE("helpers " + std::to_string(helpers));
    INVModelG_PartReadAhead ahead(helpers, Base_ProgressStatus());
    std::vector<Base_UTF16String> added = paths;
    added.push_back(paths[0]);  // named twice, read once
    ahead.Add(added);
    int taken = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_TRUE(TakeOrParse(ahead, paths[i], taken) == expected[i]) << paths[i].ToUTF8().String();
    }
    if (helpers == 0) EXPECT_EQ(taken, 0);
    // Taken once: a second part of the same document parses it itself.
    INVModelG_PartReadAhead::Outcome again;
    EXPECT_FALSE(ahead.Take(paths[0], again));
    EXPECT_FALSE(ahead.Take(Base_UTF16String(folder.Path() + "/never-added.ipt"), again));
  }
}

TEST(INVModelGPartReadAhead, BeginsNoDocumentOnceTheWalkIsCancelled) {
  const INVTest_TempFolder folder("partreadahead-cancel");
  std::vector<Base_UTF16String> paths;
  INVTest_PartWriter::Part large;
  large.drawingChain = 30000;  // enough for helpers to be started
  for (int i = 0; i < 4; ++i) {
    const std::string path = folder.Path() + "/p" + std::to_string(i) + ".ipt";
    INVTest_AssemblyWriter::WriteFile(path, INVTest_PartWriter::Write(large));
    paths.emplace_back(path);
  }
  Base_ProgressStatus status;
  status.Cancel();
  INVModelG_PartReadAhead ahead(3, status);
  ahead.Add(paths);
  for (const Base_UTF16String& path : paths) {
    INVModelG_PartReadAhead::Outcome outcome;
    EXPECT_FALSE(ahead.Take(path, outcome));
  }
}

}  // namespace
}  // namespace ferrox::internal
