// Stop of a worker whose thread waits for a stalled HTTP download, against a
// server the test runs on 127.0.0.1: the download is cancelled, so Stop
// returns at once, and a restarted worker downloads again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHTTPServer.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSHTTPScheme.h"
#include "Worker/kwWorkerCore.h"

using namespace KRV::kwSDK;
using namespace std::chrono_literals;
using VFSTest::LoopbackHTTPServer;
using Clock = std::chrono::steady_clock;

namespace {

class UrlCommand : public CommandPayload {
 public:
  explicit UrlCommand(std::string url) : url_(std::move(url)) {}
  const std::string& getName() const override { return url_; }

 private:
  std::string url_;
};

// Each command downloads the URL it names and answers with whether that worked.
class DownloadingWorker : public WorkerCore {
 public:
  DownloadingWorker() : WorkerCore(false) {
    context_->registerScheme("http", std::make_shared<VFS::HTTPScheme>(),
                             {VFS::SchemeOrigin::System, VFS::SchemeLifetime::Persistent, ""});
  }
  ~DownloadingWorker() override { stop(); }

  void push(const std::string& url, kwJsonCommandCallback callback, void* clientData) {
    enqueue(JsonCommandRecord{std::make_unique<UrlCommand>(url), callback, clientData});
  }

 protected:
  Json::Value executeJsonCommand(const CommandPayload& command) override {
    bool ok = false;
    const std::string data = context_->getResource(VFS::URI(command.getName()))->getData(&ok);
    return Json::Value(ok ? data : "failed");
  }
  BinaryResult executeJsonAndBinaryCommand(const CommandPayload&) override { return {}; }
  bool frameStep() override { return true; }
  void releasePipeline() override {}

 private:
  std::shared_ptr<VFS::Context> context_ = std::make_shared<VFS::Context>();
};

struct DownloadAnswers {
  std::mutex mutex;
  std::vector<std::string> texts;
};

void recordAnswer(const char* error, const char* answer, void* clientData) {
  auto* answers = static_cast<DownloadAnswers*>(clientData);
  std::lock_guard<std::mutex> lock(answers->mutex);
  answers->texts.push_back(error ? std::string("error ") + error : answer ? answer : "");
}

}  // namespace

TEST(WorkerStopDuringDownloadTest, StopReturnsPromptlyAndTheWorkerDownloadsAfterARestart) {
  LoopbackHTTPServer server;
  // Announces a terabyte, then sends nothing for 20 s.
  server.route("/stalled", LoopbackHTTPServer::Route::stalled(1000000000000LL, 20000));
  server.route("/small", {200, "small", 0, -1});
  DownloadAnswers answers;
  DownloadingWorker worker;
  worker.start();
  worker.push(server.url("/stalled"), &recordAnswer, &answers);
  ASSERT_TRUE(server.waitForRequest("GET", "/stalled"));
  std::this_thread::sleep_for(100ms);

  const auto start = Clock::now();
  worker.stop();
  EXPECT_LT(Clock::now() - start, 1s);
  {
    std::lock_guard<std::mutex> lock(answers.mutex);
    EXPECT_EQ(answers.texts, std::vector<std::string>{"\"failed\"\n"});
  }

  // The cancellation ends with the stop: the next run downloads again.
  worker.start();
  worker.push(server.url("/small"), &recordAnswer, &answers);
  ASSERT_TRUE(server.waitForRequest("GET", "/small"));
  const auto deadline = Clock::now() + 5s;
  while (Clock::now() < deadline) {
    worker.processCallbacks();
    std::lock_guard<std::mutex> lock(answers.mutex);
    if (answers.texts.size() == 2) break;
  }
  worker.stop();
  std::lock_guard<std::mutex> lock(answers.mutex);
  ASSERT_EQ(answers.texts.size(), 2u);
  EXPECT_EQ(answers.texts[1], "\"small\"\n");
}
