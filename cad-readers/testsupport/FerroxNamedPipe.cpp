#include "FerroxNamedPipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <future>
#include <stdexcept>
#include <thread>

FerroxNamedPipe::FerroxNamedPipe(std::string path) : myPath(std::move(path)) {
  ::unlink(myPath.c_str());
  if (::mkfifo(myPath.c_str(), 0600) != 0) {
    throw std::runtime_error("cannot make the named pipe " + myPath + ": " + std::strerror(errno));
  }
}

FerroxNamedPipe::~FerroxNamedPipe() { ::unlink(myPath.c_str()); }

bool FerroxNamedPipe::EndsWithin(const std::function<void()>& read, double seconds) const {
  std::packaged_task<void()> task(read);
  std::future<void> done = task.get_future();
  std::thread reader(std::move(task));
  const bool inTime = done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
  // A reader blocked in an open of the pipe, or reading it, gets the end of
  // the data; again for each later open, until it ends.
  while (done.wait_for(std::chrono::milliseconds(inTime ? 0 : 100)) != std::future_status::ready) {
    const int writer = ::open(myPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  reader.join();
  done.get();
  return inTime;
}
