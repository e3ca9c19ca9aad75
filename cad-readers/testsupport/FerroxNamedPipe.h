#pragma once

#include <functional>
#include <string>

// A named pipe made for a test, removed when it goes, and a check that a
// read of it ends without waiting for a writer. The read runs on a thread
// of its own; one still running after the time given is let go by opening
// and closing the pipe's writing end, so a reader that blocks fails its test
// instead of hanging the test program.
class FerroxNamedPipe {
public:
  explicit FerroxNamedPipe(std::string path);
  ~FerroxNamedPipe();
  FerroxNamedPipe(const FerroxNamedPipe&) = delete;
  FerroxNamedPipe& operator=(const FerroxNamedPipe&) = delete;

  const std::string& Path() const { return myPath; }

  // True when read returned within the seconds given; an exception it
  // throws is passed on after it ended.
  bool EndsWithin(const std::function<void()>& read, double seconds) const;

private:
  std::string myPath;
};
