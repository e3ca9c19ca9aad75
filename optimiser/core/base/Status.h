#pragma once
// The result of every operation of the optimiser and its geometry core: an
// integer code (0 success, 1 failure, 3 unsupported feature, 4 failure with a
// message) and an owned record of two texts. Statuses are returned by value;
// callers test code() against 0.

#include <memory>
#include <string>

namespace tsn {

class Status {
public:
  enum Code : int { Success = 0, Failure = 1, Unsupported = 3, Error = 4 };

  Status();                                   // success, empty message
  explicit Status(const std::string& message); // code 4 with the message
  Status(int code, const std::string& message);
  explicit Status(int code);                   // given code, empty message
  Status(const Status& other);
  Status& operator=(const Status& other);
  ~Status();

  int code() const { return code_; }
  bool ok() const { return code_ == Success; }
  // The message as a zero-terminated text, valid while this status lives and
  // its message is not changed.
  const char* message() const;
  void setMessage(const char* message);

private:
  struct Details {
    std::string message;
    std::string extra; // carried along by copies, set by no operation
  };
  int code_;
  std::unique_ptr<Details> details_;
};

} // namespace tsn
