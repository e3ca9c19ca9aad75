// The HTTP scheme and the index-page listing against a server the test runs
// on 127.0.0.1, and the listing scanner against the documented pattern.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <regex>
#include <thread>

#include "LoopbackHTTPServer.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSHTTPScheme.h"
#include "VFS/VFSPathUtils.h"
#include "VFS/VFSTransferCancellation.h"

using namespace VFS;
using VFSTest::LoopbackHTTPServer;

namespace {

struct LogCapture {
  LogCapture() {
    setLogFunction([](int32_t level, const SourceLocation*, const char* m, void* u) {
      static_cast<LogCapture*>(u)->text += std::to_string(level) + ":" + m;
    }, this);
  }
  ~LogCapture() { setLogFunction(&defaultLogFunction, nullptr); }
  std::string text;
};

std::shared_ptr<Context> httpContext(long timeoutMs = HTTPScheme::kBaseTimeoutMs,
                                     long lowSpeedWindowS = HTTPScheme::kLowSpeedWindowS) {
  auto context = std::make_shared<Context>();
  context->registerScheme("http", std::make_shared<HTTPScheme>(timeoutMs, lowSpeedWindowS),
                          {SchemeOrigin::System, SchemeLifetime::Persistent, ""});
  return context;
}

using Clock = std::chrono::steady_clock;

TEST(HTTPSchemeTest, HeadThenGetAndFailures) {
  LoopbackHTTPServer server;
  server.route("/a.txt", {200, "hello", 0, -1});
  server.route("/empty", {200, "", 0, -1});
  auto context = httpContext();

  bool ok = false;
  EXPECT_EQ(context->getResource(URI(server.url("/a.txt")))->getData(&ok), "hello");
  EXPECT_TRUE(ok);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].headers.at("user-agent"), "VFS-agent/1.0");

  EXPECT_EQ(context->getResource(URI(server.url("/empty")))->getData(&ok), "");
  EXPECT_TRUE(ok);

  LogCapture log;
  EXPECT_EQ(context->getResource(URI(server.url("/missing")))->getData(&ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(log.text.rfind("3:HTTPScheme::getData: Failed to load \"" + server.url("/missing") + "\": ", 0), 0u)
      << log.text;
}

TEST(HTTPSchemeTest, CredentialsStayOutOfTheLog) {
  LoopbackHTTPServer server;
  auto context = httpContext();
  LogCapture log;
  bool ok = true;
  const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/missing";
  context->getResource(URI(url))->getData(&ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(log.text.find("Failed to load"), std::string::npos);
  EXPECT_EQ(log.text.find("secret"), std::string::npos) << log.text;
  EXPECT_EQ(log.text.find("user"), std::string::npos) << log.text;
}

TEST(HTTPSchemeTest, ClaimedLengthIsNotTrustedForMemory) {
  LoopbackHTTPServer server;
  // The HEAD answer claims a terabyte; reserving it would fail.
  server.route("/big", {200, "small", 0, 1LL << 40});
  auto context = httpContext();
  bool ok = false;
  EXPECT_EQ(context->getResource(URI(server.url("/big")))->getData(&ok), "small");
  EXPECT_TRUE(ok);
}

TEST(HTTPSchemeTest, SlowServerTimesOut) {
  LoopbackHTTPServer server;
  server.route("/slow", {200, "late", 1500, -1});
  auto context = httpContext(200);
  LogCapture log;
  bool ok = true;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(context->getResource(URI(server.url("/slow")))->getData(&ok), "");
  EXPECT_FALSE(ok);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
  EXPECT_NE(log.text.find("Failed to load"), std::string::npos);
  // An upload to a slow server ends too.
  EXPECT_FALSE(context->getResource(URI(server.url("/slow")))->setData("{}"));
}

TEST(HTTPSchemeTest, StalledDownloadFailsButASlowSteadyOneCompletes) {
  LoopbackHTTPServer server;
  // A terabyte announced, then nothing: the length-based timeout would be
  // over half an hour; the low-speed window (2 s here; libcurl measures the
  // speed once a second) ends it.
  server.route("/stalled", LoopbackHTTPServer::Route::stalled(1000000000000LL, 8000));
  // About 4 bytes per second for 2.5 s: above the limit, so it completes.
  server.route("/trickle", LoopbackHTTPServer::Route::trickling("0123456789", 250));
  auto context = httpContext(HTTPScheme::kBaseTimeoutMs, 2);
  LogCapture log;
  bool ok = true;
  auto start = Clock::now();
  EXPECT_EQ(context->getResource(URI(server.url("/stalled")))->getData(&ok), "");
  EXPECT_FALSE(ok);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4500));
  EXPECT_NE(log.text.find("Failed to load \"" + server.url("/stalled") + "\""), std::string::npos) << log.text;

  start = Clock::now();
  EXPECT_EQ(context->getResource(URI(server.url("/trickle")))->getData(&ok), "0123456789");
  EXPECT_TRUE(ok);
  EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(2400));
}

TEST(HTTPSchemeTest, CancellationEndsOnlyTheTransfersOfItsThread) {
  LoopbackHTTPServer server;
  server.route("/stalled", LoopbackHTTPServer::Route::stalled(1000000000000LL, 20000));
  server.route("/trickle", LoopbackHTTPServer::Route::trickling("abcdefghij", 100));
  server.route("/up.json", {200, "", 0, -1});
  auto context = httpContext();
  LogCapture log;

  TransferCancellation stalledToken, otherToken;
  bool stalledOk = true, uploadOk = true, trickleOk = false, unregisteredOk = false;
  std::string trickled, unregistered;
  Clock::time_point stalledEnd;
  std::thread stalledThread([&] {
    ScopedTransferCancellation registration(stalledToken);
    context->getResource(URI(server.url("/stalled")))->getData(&stalledOk);
    stalledEnd = Clock::now();
    // While the token stays cancelled, the thread's transfers fail at once.
    uploadOk = context->getResource(URI(server.url("/up.json")))->setData("{}");
  });
  std::thread otherThread([&] {
    ScopedTransferCancellation registration(otherToken);
    trickled = context->getResource(URI(server.url("/trickle")))->getData(&trickleOk);
  });
  std::thread unregisteredThread(
      [&] { unregistered = context->getResource(URI(server.url("/trickle")))->getData(&unregisteredOk); });

  ASSERT_TRUE(server.waitForRequest("GET", "/stalled"));
  const auto cancelled = Clock::now();
  stalledToken.cancel();
  stalledThread.join();
  otherThread.join();
  unregisteredThread.join();

  EXPECT_FALSE(stalledOk);
  EXPECT_LT(stalledEnd - cancelled, std::chrono::milliseconds(500));
  EXPECT_FALSE(uploadOk);
  EXPECT_TRUE(trickleOk);
  EXPECT_EQ(trickled, "abcdefghij");
  EXPECT_TRUE(unregisteredOk);
  EXPECT_EQ(unregistered, "abcdefghij");
  for (const auto& request : server.requests()) EXPECT_NE(request.method, "POST");
}

TEST(HTTPSchemeTest, PostContentTypesAndErrorStatus) {
  LoopbackHTTPServer server;
  for (const char* path : {"/up.zip", "/up.ZIP", "/up.json", "/up"}) server.route(path, {200, "", 0, -1});
  server.route("/fail.json", {500, "broken", 0, -1});
  auto context = httpContext();
  EXPECT_TRUE(context->getResource(URI(server.url("/up.zip")))->setData("PK\x03\x04"));
  EXPECT_TRUE(context->getResource(URI(server.url("/up.ZIP")))->setData("a"));
  EXPECT_TRUE(context->getResource(URI(server.url("/up.json")))->setData("{\"a\":1}"));
  EXPECT_TRUE(context->getResource(URI(server.url("/up")))->setData(""));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  const char* const types[] = {"application/zip", "application/json", "application/json", "application/json"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(requests[i].method, "POST");
    EXPECT_EQ(requests[i].headers.at("content-type"), types[i]) << requests[i].target;
  }
  EXPECT_EQ(requests[0].body, std::string("PK\x03\x04"));
  EXPECT_EQ(requests[2].body, "{\"a\":1}");
  // An HTTP error status is a failed upload.
  LogCapture log;
  EXPECT_FALSE(context->getResource(URI(server.url("/fail.json")))->setData("{}"));
  EXPECT_EQ(log.text.rfind("1:HTTPScheme::setData: Failed to set \"" + server.url("/fail.json") + "\": ", 0), 0u)
      << log.text;
}

TEST(HTTPSchemeTest, UnreachableServer) {
  // A port nobody listens on: HEAD and GET are both refused.
  int port;
  { LoopbackHTTPServer server; port = server.port(); }
  auto context = httpContext();
  LogCapture log;
  bool ok = true;
  EXPECT_EQ(context->getResource(URI("http://127.0.0.1:" + std::to_string(port) + "/x"))->getData(&ok), "");
  EXPECT_FALSE(ok);
  EXPECT_FALSE(context->getResource(URI("http://127.0.0.1:" + std::to_string(port) + "/x"))->setData("d"));
}

TEST(HTTPListingTest, IndexPageLinks) {
  LoopbackHTTPServer server;
  const std::string page =
      "<html><body><ul>\n"
      "<li><a href=\"../\">Parent Directory</a></li>\n"
      "<li><a href=\"sub/\">sub/</a></li>\n"
      "<li><a href=\"a.png\">a.png</a></li>\n"
      "<tr><td><a href=\"b.jpg\">b.jpg</a></td><td>12K</td></tr>\n"
      "<p><a href=\"c.png\">not in a list</a></p>\n"
      "</ul></body></html>\n";
  server.route("/folder/", {200, page, 0, -1});
  auto context = httpContext();
  EXPECT_EQ(getDirectoryListing(*context, server.url("/folder")), (std::vector<std::string>{"a.png", "b.jpg"}));
  EXPECT_EQ(getDirectoryListingFiltered(*context, server.url("/folder/"), ".png"), (std::vector<std::string>{"a.png"}));
  EXPECT_EQ(getDirectoryListingFiltered(*context, server.url("/folder/"), "").size(), 2u);

  LogCapture log;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(getDirectoryListing(*context, server.url("/nothing")).empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Could not receive data from URL: \"" + server.url("/nothing") + "\"\n");
}

TEST(HTTPListingTest, ScannerAgreesWithThePatternPerLine) {
  const std::regex pattern("(?:<td>|<li>).*<a href=\"([^\\.].*?(\\.).*)\">.*(?:<\\/td>|<\\/li>)",
                           std::regex::ECMAScript);
  const std::vector<std::string> pieces = {"<td>", "<li>", "</td>", "</li>", "<a href=\"", "\">", ".", "a", "x.y", "\"", ">", " "};
  std::mt19937 random(11);
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    const int count = 1 + static_cast<int>(random() % 9);
    for (int k = 0; k < count; ++k) line += pieces[random() % pieces.size()];
    std::vector<std::string> expected;
    for (std::sregex_iterator it(line.begin(), line.end(), pattern), end; it != end; ++it)
      expected.push_back((*it)[1].str());
    ASSERT_EQ(findIndexPageLinks(line), expected) << line;
  }
  // Lines are independent, and a very long line is scanned in linear time.
  EXPECT_EQ(findIndexPageLinks("<li><a href=\"a.b\">\n</li>"), std::vector<std::string>());
  std::string longLine = "<li>";
  for (int i = 0; i < 100000; ++i) longLine += "<a href=\"x";
  longLine += ".png\">x</li>";
  EXPECT_EQ(findIndexPageLinks(longLine).size(), 1u);
}

}  // namespace
