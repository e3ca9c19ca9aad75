#pragma once

// The system calls the V4L2 capture session makes, replaceable so that the
// session's negotiation, streaming and control paths can run against a
// simulated device where no camera is attached.

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>

#include "ApplicationFramework/KRVCaptureSession.h"
#include "Base/KRVExport.h"

namespace KRV {

struct KW_EXPORT V4L2DeviceCalls {
  std::function<int(const char* path, int flags)> open;
  std::function<int(int fd)> close;
  std::function<int(int fd, struct stat* info)> fstat;
  std::function<int(int fd, unsigned long request, void* argument)> ioctl;
  std::function<void*(std::size_t length, int fd, off_t offset)> mmap;  // shared, read and write
  std::function<int(void* start, std::size_t length)> munmap;
  std::function<int(pollfd* fds, nfds_t count, int timeoutMs)> poll;
};

/// The operating system's calls.
KW_EXPORT V4L2DeviceCalls systemV4L2Calls();

/// A V4L2 session that makes its device calls through `calls`.
KW_EXPORT std::unique_ptr<CaptureSession> makeV4L2CaptureSession(V4L2DeviceCalls calls);

}  // namespace KRV
