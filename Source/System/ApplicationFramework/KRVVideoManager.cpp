/*
 * Turns a camera URL into a running source and takes it down again. The constructor works on a
 * local pointer and hands it to the member only once the source runs, so a throw on the way
 * destroys the half-opened source. Later, ensureRunning can restart a stopped source, but it does
 * not reopen a closed one.
 */
#include "ApplicationFramework/KRVVideoManager.h"

#include <chrono>
#include <thread>

#include "Base/KRVException.h"
#include "ApplicationFramework/KRVURLParser.h"

namespace KRV {

bool VideoManager::openSource(VideoBase& source, const URLParser& url) {
  source.prepare();
  source.open(url);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return source.isOpened();
}

VideoManager::VideoManager(const std::string& url) {
  URLParser parser;
  parser.parse(url);
  std::string type = parser.getType();
  // The type ends before the first colon, so "abc:" gives "abc"; without a colon, find returns
  // npos and the whole text stays.
  type = type.substr(0, type.find(':'));

  std::unique_ptr<VideoBase> created = VideoBase::create(type);
  if (!created) throw IssueException(kwErrorCode(1), "Could not create VideoBase type " + type, "");
  const std::string info = "Video type: " + type + " - Parameters: " + url;
  if (!openSource(*created, parser)) throw IssueException(kwErrorCode(5), "Can not open camera", info);
  if (!created->isRunning()) {
    created->start();
    if (!created->isRunning()) throw IssueException(kwErrorCode(5), "Can not start camera", info);
  }
  source = std::move(created);
}

VideoManager::~VideoManager() {
  if (!source) return;
  // An exception here ends the process: a source that cannot be stopped or
  // closed leaves the device in an unknown state.
  [&]() noexcept {
    source->stop();
    source->close();
    source.reset();
  }();
}

bool VideoManager::ensureRunning() {
  if (!source || !source->isOpened()) return false;
  if (source->isRunning()) return true;
  source->start();
  return source->isRunning();
}

void VideoManager::start() {
  if (source) source->start();
}

void VideoManager::stop() {
  if (source) source->stop();
}

}  // namespace KRV
