/* Bad set-up inputs through kwSDK.h only, one row each: marker codes and
 * sizes of the marker-SLAM tracker, calibration databases that cannot be read
 * or do not parse, cube descriptions that name an unknown dictionary or no
 * board, and commands queued on a synchronous worker that was never started.
 * Each row runs the same steps on a good input and on the bad one: the bad
 * one gives its error (the tracker load fails) or its warning (one more log
 * line), and nothing else differs: the same answer, the same other lines. */
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kwCAnswers.h"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
  static const fs::path dir = [] {
    fs::path path = fs::temp_directory_path() / ("kwC_bad_setup_" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
  }();
  return dir;
}

std::string writeFile(const std::string& name, const std::string& text) {
  const fs::path path = scratch() / name;
  std::ofstream(path) << text;
  return "file:" + path.string();
}

std::vector<std::string> takeLines() {
  std::vector<std::string> lines(kwLines, kwLines + kwLineCount);
  kwClearLines();
  return lines;
}

/* What one set-up did: the tracker load's answer or error, the callbacks of
 * queued commands, and the lines logged meanwhile. */
struct Outcome {
  bool failed = false;
  std::string error;   // the error of the load
  std::string answer;  // the answer of the load
  int callbacks = 0;   // answers delivered to queued commands while pumping
  int canceled = 0;    // answers delivered by the deletion
  std::vector<std::string> lines;
};

#define CALIBRATION_640                                                                             \
  "{\"width\":640,\"height\":480,\"fx\":0.9375,\"fy\":1.25,\"cx\":0.5,\"cy\":0.5,\"s\":0,\"k1\":0," \
  "\"k2\":0,\"k3\":0,\"k4\":0,\"k5\":0,\"calibrated\":true}"
#define INJECT_INPUT "{\"type\":\"inject\",\"name\":\"cam\",\"data\":{\"calibration\":" CALIBRATION_640 "}}"

/* One load on a new started synchronous worker; `before` runs first. */
Outcome load(const std::string& config, const std::function<void(kwWorker*)>& before = nullptr) {
  kwClearLines();
  kwWorker* worker = kwNew_SyncWorker();
  CHECK(kwWorker_Start(worker));
  if (before) before(worker);
  Answer* a = createTracker(worker, config.c_str());
  Outcome outcome;
  outcome.failed = !a->errorNull;
  outcome.error = a->error;
  outcome.answer = a->answer;
  CHECK(kwWorker_Stop(worker));
  kwDelete_Worker(worker);
  outcome.lines = takeLines();
  return outcome;
}

std::string slamConfig(const std::string& markers) {
  return "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":{\"type\":\"MultiMarkerSLAM\","
         "\"version\":1,\"name\":\"slam\",\"parameters\":{},\"markers\":[" +
         markers + "]},\"inputs\":[" INJECT_INPUT "]}";
}

const char* const kFirstMarker =
    "{\"constraintType\":\"FIXED\",\"useForInit\":true,\"code\":\"1010;0101;1100;0011\",\"size\":40}";

std::string secondMarker(const std::string& members) {
  return std::string(kFirstMarker) + ",{\"constraintType\":\"FREE\"," + members + "}";
}

const char* const kGoodSecond = "\"code\":\"0110;1001;1001;0110\",\"size\":40";

std::string cubeConfig(const std::string& uri) {
  return "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":{\"type\":\"CubeTracker\",\"version\":1,"
         "\"name\":\"cube\",\"parameters\":{\"CubeSpecificationURI\":\"" +
         uri + "\"}},\"inputs\":[" INJECT_INPUT "]}";
}

std::string cubeDescription(const std::string& boards) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvelle2 version='2.0'>\n"
         "  <CharucoCube enabled='1' key='CharucoCube'>\n" +
         boards + "  </CharucoCube>\n</Korvelle2>\n";
}

std::string board(const std::string& key, const std::string& dictionary, int firstMarker) {
  return "    <CharucoBoard AlignmentState='FIXED' CheckerBoardBorderSz='1' DictionaryType='" + dictionary +
         "' FirstMarkerIdx='" + std::to_string(firstMarker) +
         "' MarkerSize='0.05' NbSquaresX='2' NbSquaresY='2' SquaresSize='0.1' UseAsPointConstraint='0' "
         "UseForInit='1' key='" +
         key +
         "'>\n      <SimilarityTransform ts='0' valid='1'><R rotation='1 0 0 0'/><t translation='[0 0 0 ]'/>"
         "<s scale='1'/></SimilarityTransform>\n    </CharucoBoard>\n";
}

const char* const kEventTestConfig =
    "{\"type\":\"KorvelleTrackerConfig\",\"version\":1,\"tracker\":{\"type\":\"eventTestTracker\","
    "\"version\":1},\"inputs\":[]}";

void countCallback(const char* error, const char* answer, void* clientData) {
  (void)error;
  (void)answer;
  ++*static_cast<int*>(clientData);
}

/* Commands pushed to a synchronous worker, then three frames of a host that
 * pumps it; `start` says whether the host started the worker first. */
Outcome queuedCommands(bool start) {
  kwClearLines();
  kwWorker* worker = kwNew_SyncWorker();
  if (start) CHECK(kwWorker_Start(worker));
  Outcome outcome;
  int canceled = 0;
  static int answered;
  answered = 0;
  CHECK(kwWorker_PushJsonCommand(worker, "{\"name\":\"pauseTracking\"}", countCallback, &answered));
  CHECK(kwWorker_PushJsonCommand(worker, "{\"name\":\"setTargetFPS\",\"param\":{\"targetFPS\":30}}",
                                 countCallback, &answered));
  for (int frame = 0; frame < 3; ++frame) {
    CHECK(kwWorker_RunOnceSync(worker));
    CHECK(kwWorker_ProcessCallbacks(worker));
  }
  outcome.callbacks = answered;
  answered = 0;
  outcome.lines = takeLines();
  // The stop of the deletion answers what is still queued (error 700).
  kwDelete_Worker(worker);
  canceled = answered;
  outcome.canceled = canceled;
  kwClearLines();
  return outcome;
}

struct Row {
  const char* name;
  std::function<Outcome()> good;
  std::function<Outcome()> bad;
  /* Refusals: the load fails with an error holding every one of these. */
  std::vector<std::string> error;
  /* Warnings: the bad run logs exactly the good run's lines and this one. */
  std::string warning;
  /* Warnings: the bad answer differs from the good one only by these
   * members, after the good answer's last one ("" when none). */
  std::string answerMembers;
  /* Warnings: what else the bad run must show. */
  std::function<void(const Outcome&)> more;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void checkRow(const Row& row) {
  const Outcome good = row.good();
  const Outcome bad = row.bad();
  if (good.failed) fprintf(stderr, "%s: the good input failed: %s\n", row.name, good.error.c_str());
  CHECK(!good.failed);
  int before = kwTestFailures;
  if (!row.error.empty()) {
    CHECK(bad.failed);
    for (const std::string& part : row.error) {
      CHECK(contains(bad.error, part));
      if (!contains(bad.error, part)) fprintf(stderr, "%s: \"%s\" not in %s\n", row.name, part.c_str(), bad.error.c_str());
    }
    // Nothing logged that the good load does not log, beyond the refusal.
    for (const std::string& line : bad.lines) {
      bool known = false;
      for (const std::string& other : good.lines) known = known || other == line;
      CHECK(known);
      if (!known) fprintf(stderr, "%s: unexpected line %s", row.name, line.c_str());
    }
  } else {
    CHECK(!bad.failed);
    std::vector<std::string> expected = good.lines;
    std::vector<std::string> extra;
    for (const std::string& line : bad.lines) {
      auto match = expected.end();
      for (auto it = expected.begin(); it != expected.end(); ++it)
        if (*it == line) match = it;
      if (match != expected.end())
        expected.erase(match);
      else
        extra.push_back(line);
    }
    CHECK(expected.empty());  // every line of the good run is there
    CHECK(extra.size() == 1 && extra[0] == row.warning);
    if (!(extra.size() == 1 && extra[0] == row.warning)) {
      fprintf(stderr, "%s: expected the one extra line %s", row.name, row.warning.c_str());
      for (const std::string& line : extra) fprintf(stderr, "  got: %s", line.c_str());
    }
    const std::size_t close = good.answer.rfind('}');
    const std::string answer = row.answerMembers.empty() || close == std::string::npos
                                   ? good.answer
                                   : good.answer.substr(0, close) + "," + row.answerMembers +
                                         good.answer.substr(close);
    CHECK(bad.answer == answer);
    if (bad.answer != answer) fprintf(stderr, "%s: answer %s, expected %s\n", row.name, bad.answer.c_str(), answer.c_str());
    if (row.more)
      row.more(bad);
    else
      CHECK(bad.callbacks == good.callbacks && bad.canceled == good.canceled);
  }
  printf("%-44s %s\n", row.name, kwTestFailures == before ? "ok" : "FAILED");
}

}  // namespace

int main() {
  kwStartCapture();
  const std::string missingDB = "file:" + (scratch() / "no-such-calibrations.json").string();
  const std::string brokenDB = writeFile("broken-calibrations.json", "[{\"type\": \"kwSDKCameraCalibration\",");
  const std::string goodCube = writeFile("cube-good.xml", cubeDescription(board("CharucoBoard", "DICT_4X4_50", 0)));
  const std::string unknownDictionaryCube =
      writeFile("cube-unknown.xml", cubeDescription(board("CharucoBoard", "DICT_4X4_50", 0) +
                                                    board("CharucoBoard_0", "DICT_4x4_50", 4)));
  const std::string secondGoodCube = writeFile(
      "cube-good2.xml",
      cubeDescription(board("CharucoBoard", "DICT_4X4_50", 0) + board("CharucoBoard_0", "DICT_4X4_50", 4)));
  const std::string emptyCube = writeFile("cube-empty.xml", cubeDescription(""));

  const Row rows[] = {
      {"marker code of 6 x 6 cells",
       [] { return load(slamConfig(secondMarker(kGoodSecond))); },
       [] { return load(slamConfig(secondMarker("\"code\":\"101010;010101;110011;001100;111000;000111\""))); },
       {"\"errorCode\":703", "Marker 1 in \\\"markers\\\": parameter \\\"code\\\" must be four rows of four cells",
        "but was \\\"101010;010101;110011;001100;111000;000111\\\""},
       "", "", nullptr},
      {"empty marker code",
       [] { return load(slamConfig(secondMarker(kGoodSecond))); },
       [] { return load(slamConfig(secondMarker("\"code\":\"\""))); },
       {"\"errorCode\":703", "Marker 1 in \\\"markers\\\": parameter \\\"code\\\" must be four rows"},
       "", "", nullptr},
      {"marker code with an empty row",
       [] { return load(slamConfig(secondMarker(kGoodSecond))); },
       [] { return load(slamConfig(secondMarker("\"code\":\"1010;;0101\""))); },
       {"\"errorCode\":703", "Marker 1 in \\\"markers\\\": parameter \\\"code\\\""},
       "", "", nullptr},
      {"all-black marker code",
       [] { return load(slamConfig(secondMarker(kGoodSecond))); },
       [] { return load(slamConfig(secondMarker("\"code\":\"0000;0000;0000;0000\",\"size\":40"))); },
       {},
       "WARNING: MultiMarkerSLAM_v1: Marker 1 in \"markers\": \"code\" \"0000;0000;0000;0000\" has no white cell, "
       "so it matches any dark square\n",
       "", nullptr},
      {"negative marker size",
       [] { return load(slamConfig(secondMarker(kGoodSecond))); },
       [] { return load(slamConfig(secondMarker("\"code\":\"0110;1001;1001;0110\",\"size\":-40"))); },
       {"\"errorCode\":703",
        "Marker 1 in \\\"markers\\\": parameter \\\"size\\\" must be a finite number greater than 0, but was -40"},
       "", "", nullptr},
      {"marker size 0",
       [] { return load(slamConfig(secondMarker(kGoodSecond))); },
       [] { return load(slamConfig(secondMarker("\"code\":\"0110;1001;1001;0110\",\"size\":0"))); },
       {"\"errorCode\":703", "Marker 1 in \\\"markers\\\": parameter \\\"size\\\" must be a finite number"},
       "", "", nullptr},
      {"calibration database that cannot be read",
       [] { return load(kEventTestConfig); },
       [&] {
         Outcome outcome = load(kEventTestConfig, [&](kwWorker* worker) {
           // true: the URI was added to the list; the file is read by the load.
           CHECK(kwWorker_AddCameraCalibrationDB(worker, missingDB.c_str()));
           CHECK(!kwWorker_AddCameraCalibrationDB(worker, missingDB.c_str()));
         });
         kwWorker* worker = kwNew_SyncWorker();
         CHECK(kwWorker_ResetCameraCalibrationDB(worker));
         kwDelete_Worker(worker);
         kwClearLines();
         return outcome;
       },
       {},
       "WARNING: Camera calibration database '" + missingDB +
           "' cannot be read (warning 10): no calibration is taken from it\n",
       "\"warnings\":[{\"code\":10,\"info\":\"" + missingDB + "\",\"message\":\"\"}]", nullptr},
      {"calibration database that does not parse",
       [] { return load(kEventTestConfig); },
       [&] {
         Outcome outcome = load(kEventTestConfig, [&](kwWorker* worker) {
           CHECK(kwWorker_AddCameraCalibrationDB(worker, brokenDB.c_str()));
           // Every load fails the same way, until the reset.
           Answer* a = createTracker(worker, kEventTestConfig);
           CHECK(!a->errorNull && std::strstr(a->error, "\"errorCode\":11") != nullptr);
           a = createTracker(worker, kEventTestConfig);
           CHECK(!a->errorNull && std::strstr(a->error, "\"errorCode\":11") != nullptr);
           CHECK(kwWorker_ResetCameraCalibrationDB(worker));
           a = createTracker(worker, kEventTestConfig);
           CHECK(a->errorNull);
           kwClearLines();
           // Added again: the load of the row fails once more.
           CHECK(kwWorker_AddCameraCalibrationDB(worker, brokenDB.c_str()));
         });
         kwWorker* worker = kwNew_SyncWorker();
         CHECK(kwWorker_ResetCameraCalibrationDB(worker));
         kwDelete_Worker(worker);
         kwClearLines();
         return outcome;
       },
       {"\"errorCode\":11", "\"info\":\"" + brokenDB + "\""},
       "", "", nullptr},
      {"cube board with an unknown dictionary",
       [&] { return load(cubeConfig(secondGoodCube)); },
       [&] { return load(cubeConfig(unknownDictionaryCube)); },
       {},
       "WARNING: Cube description '" + unknownDictionaryCube +
           "': board \"CharucoBoard_0\" names the unknown dictionary \"DICT_4x4_50\"; it uses DICT_4X4_50\n",
       "", nullptr},
      {"cube description without boards",
       [&] { return load(cubeConfig(goodCube)); },
       [&] { return load(cubeConfig(emptyCube)); },
       {},
       "WARNING: Cube description '" + emptyCube + "' holds no board\n",
       "", nullptr},
      {"commands queued on a never-started worker",
       [] { return queuedCommands(true); },
       [] { return queuedCommands(false); },
       {},
       "WARNING: Worker::runOnceSync: the worker has not been started: queued commands run only after "
       "kwWorker_Start\n",
       "",
       [](const Outcome& bad) {
         // Nothing ran: no callback while pumping, both canceled at deletion.
         CHECK(bad.callbacks == 0 && bad.canceled == 2);
       }},
  };
  for (const Row& row : rows) checkRow(row);
  // The started worker ran both commands while pumping.
  {
    const Outcome started = queuedCommands(true);
    CHECK(started.callbacks == 2 && started.canceled == 0);
  }
  fs::remove_all(scratch());
  return kwTestResult();
}
