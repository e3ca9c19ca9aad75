#include "VFS/VFSHTTPScheme.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "VFS/VFSContext.h"
#include "VFS/VFSPathUtils.h"
#include "VFS/VFSTransferCancellation.h"

namespace VFS {

namespace {

constexpr const char* kUserAgent = "VFS-agent/1.0";

// Brackets libcurl's global state around one call.
class CurlGlobal {
 public:
  CurlGlobal() : code_(curl_global_init(CURL_GLOBAL_ALL)) {}
  ~CurlGlobal() {
    if (code_ == CURLE_OK) curl_global_cleanup();
  }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
  CURLcode code() const { return code_; }

 private:
  CURLcode code_;
};

// Called by libcurl while a transfer runs; a nonzero result aborts it.
int abortWhenCancelled(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return isTransferCancelledOnThisThread() ? 1 : 0;
}

// How long a transfer waits for its sockets before it looks at the
// cancellation again.
constexpr int kCancellationCheckMs = 50;

// Runs the transfers of one scheme call on the calling thread. Each transfer
// fails when it stalls for the low-speed window and is aborted soon after the
// thread's transfer cancellation is set. It runs through a multi handle that
// wakes up every kCancellationCheckMs, because curl_easy_perform waits up to a
// second between the checks of an idle transfer; the multi handle is kept for
// the call so that its transfers may share a connection.
class Transfers {
 public:
  explicit Transfers(long lowSpeedWindowS) : multi_(curl_multi_init()), lowSpeedWindowS_(lowSpeedWindowS) {}
  ~Transfers() {
    if (multi_) curl_multi_cleanup(multi_);
  }
  Transfers(const Transfers&) = delete;
  Transfers& operator=(const Transfers&) = delete;

  CURLcode perform(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abortWhenCancelled);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, HTTPScheme::kLowSpeedLimit);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, lowSpeedWindowS_);
    if (!multi_) return CURLE_OUT_OF_MEMORY;
    if (isTransferCancelledOnThisThread()) return CURLE_ABORTED_BY_CALLBACK;
    if (curl_multi_add_handle(multi_, curl) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_FAILED_INIT;  // unless the transfer reports its end
    int running = 1;
    while (running != 0) {
      if (curl_multi_perform(multi_, &running) != CURLM_OK) break;
      if (running != 0 && curl_multi_poll(multi_, nullptr, 0, kCancellationCheckMs, nullptr) != CURLM_OK) break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued))
      if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
    curl_multi_remove_handle(multi_, curl);
    return result;
  }

 private:
  CURLM* multi_;
  long lowSpeedWindowS_;
};

struct DownloadState {
  std::string* result;
  std::exception_ptr error;
};

size_t discardHeader(char*, size_t size, size_t count, void*) { return size * count; }

size_t appendBody(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<DownloadState*>(user);
  try {
    state->result->append(data, size * count);
    return size * count;
  } catch (...) {
    // Never unwind through libcurl: stop the transfer, rethrow afterwards.
    state->error = std::current_exception();
    return 0;
  }
}

struct UploadState {
  const std::string* data;
  std::size_t offset;
};

size_t readBody(char* buffer, size_t size, size_t count, void* user) {
  auto* state = static_cast<UploadState*>(user);
  const std::size_t remaining = state->data->size() - state->offset;
  const std::size_t n = std::min(remaining, size * count);
  std::memcpy(buffer, state->data->data() + state->offset, n);
  state->offset += n;
  return n;
}

}  // namespace

// 10 s plus 8 s per MiB of the size (9999 ms without a size), the size capped
// so that a lying server cannot stretch the wait without bound.
long HTTPScheme::timeoutFor(double length) const {
  const double trusted = std::min(length, kMaxTrustedLength);
  return static_cast<long>(static_cast<double>(baseTimeoutMs_) + kTimeoutMsPerMiB * (trusted / (1024.0 * 1024.0)));
}

std::string HTTPScheme::getData(const URI& uri, bool* ok) {
  *ok = false;
  std::string result;
  const std::string url = uri.toString();
  const std::string shownURL = uri.toRedactedString();
  CurlGlobal global;
  CURL* curl = curl_easy_init();
  if (!curl) {
    VFS_LOG(LogError, "HTTPScheme::getData: Failed to initialize curl session for \"%s\"\n", shownURL.c_str());
    return result;
  }
  Transfers transfers(lowSpeedWindowS_);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, baseTimeoutMs_);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &discardHeader);
  double length = -1;
  if (transfers.perform(curl) == CURLE_OK) {
    curl_off_t reported = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &reported) == CURLE_OK && reported > 0) {
      length = static_cast<double>(reported);
      // A server may claim any size: reserve no more than we trust.
      result.reserve(static_cast<std::size_t>(std::min(length, kMaxTrustedLength)));
    }
  }
  errorBuffer[0] = '\0';
  DownloadState state{&result, nullptr};
  curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutFor(length));
  const CURLcode code = transfers.perform(curl);
  curl_easy_cleanup(curl);
  if (state.error) std::rethrow_exception(state.error);
  if (code != CURLE_OK) {
    VFS_LOG(LogInfo, "HTTPScheme::getData: Failed to load \"%s\": %s\n%s\n", shownURL.c_str(),
            curl_easy_strerror(code), errorBuffer);
    result.clear();
    return result;
  }
  *ok = true;
  return result;
}

bool HTTPScheme::setData(const URI& uri, const std::string& data) {
  const std::string url = uri.toString();
  const std::string shownURL = uri.toRedactedString();
  CurlGlobal global;
  if (global.code() != CURLE_OK) {
    VFS_LOG(LogError, "HTTPScheme::setData: Failed to initialize curl: %s\n", curl_easy_strerror(global.code()));
    return false;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    VFS_LOG(LogError, "HTTPScheme::getData: Failed to initialize curl session for \"%s\"\n", shownURL.c_str());
    return false;
  }
  char errorBuffer[CURL_ERROR_SIZE] = {};
  UploadState state{&data, 0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readBody);
  curl_easy_setopt(curl, CURLOPT_READDATA, &state);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
  // An upload must not hang forever, and an HTTP error status is a failure.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutFor(static_cast<double>(data.size())));
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discardHeader);
  struct curl_slist* headers = curl_slist_append(
      nullptr, getExtension(uri.getPath()) == "zip" ? "Content-Type: application/zip" : "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  const CURLcode code = Transfers(lowSpeedWindowS_).perform(curl);
  if (code != CURLE_OK)
    VFS_LOG(LogError, "HTTPScheme::setData: Failed to set \"%s\": %s\n", shownURL.c_str(), curl_easy_strerror(code));
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return code == CURLE_OK;
}

std::vector<std::string> findIndexPageLinks(const std::string& page) {
  static const std::string anchor = "<a href=\"";
  std::vector<std::string> links;
  std::vector<std::size_t> anchors;
  std::vector<std::size_t> dots;
  std::size_t lineStart = 0;
  while (lineStart <= page.size()) {
    std::size_t lineEnd = page.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = page.size();
    const std::string_view line(page.data() + lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;

    // The last closing tag ends the match; the link's closing quote must come before it.
    const std::size_t closeTd = line.rfind("</td>");
    const std::size_t closeLi = line.rfind("</li>");
    std::size_t close = std::string_view::npos;
    if (closeTd != std::string_view::npos) close = closeTd;
    if (closeLi != std::string_view::npos && (close == std::string_view::npos || closeLi > close)) close = closeLi;
    if (close == std::string_view::npos || close < 2) continue;
    const std::size_t quote = line.rfind("\">", close - 2);
    if (quote == std::string_view::npos) continue;
    const std::size_t openTd = line.find("<td>");
    const std::size_t openLi = line.find("<li>");
    const std::size_t open = std::min(openTd, openLi);
    if (open == std::string_view::npos) continue;

    anchors.clear();
    for (std::size_t a = line.find(anchor, open + 4); a != std::string_view::npos; a = line.find(anchor, a + 1))
      anchors.push_back(a);
    dots.clear();
    for (std::size_t d = line.find('.'); d != std::string_view::npos; d = line.find('.', d + 1)) dots.push_back(d);

    // The greedy ".*" before the anchor takes the last anchor that admits a match.
    for (auto it = anchors.rbegin(); it != anchors.rend(); ++it) {
      const std::size_t target = *it + anchor.size();
      if (target >= line.size() || line[target] == '.') continue;
      const auto dot = std::lower_bound(dots.begin(), dots.end(), target + 1);
      if (dot == dots.end() || *dot + 1 > quote) continue;
      links.emplace_back(line.substr(target, quote - target));
      break;
    }
  }
  return links;
}

std::vector<std::string> getDirectoryListing(Context& context, const std::string& folderURI) {
  std::string text = folderURI;
  if (!text.empty() && text.back() != '/') text += '/';
  const URI uri(text);
  bool ok = false;
  const std::string page = context.getResource(uri)->getData(&ok);
  if (!ok) {
    // Keep credentials of the URL out of the output.
    const std::string shown = uri.getAuthority().getUserinfo().empty() ? folderURI : uri.toRedactedString();
    std::printf("Could not receive data from URL: \"%s\"\n", shown.c_str());
    return {};
  }
  return findIndexPageLinks(page);
}

std::vector<std::string> getDirectoryListingFiltered(Context& context, const std::string& folderURI,
                                                     const std::string& filter) {
  std::vector<std::string> names = getDirectoryListing(context, folderURI);
  if (filter.empty()) return names;
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const std::string& name) { return name.find(filter) == std::string::npos; }),
              names.end());
  return names;
}

}  // namespace VFS
