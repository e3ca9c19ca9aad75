#pragma once

// What a command leaves for its host: the answer or error rendered to JSON text
// on the thread that executed it, kept in an answer list until the host pumps
// the callbacks. Also the one place where a failure becomes the error object
// {"commandName", "errorCode", "info", "message"}.

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "kwSDK.h"

namespace KRV {
namespace kwSDK {

/// One-line JSON text with sorted keys, followed by a line feed.
std::string writeFastJson(const Json::Value& value);
/// Tab-indented JSON text followed by a line feed ("null\n" for null).
std::string writeStyledJson(const Json::Value& value);

/// A JSON value as text for a callback: null stays null.
class OptionalJsonText {
 public:
  OptionalJsonText() = default;
  explicit OptionalJsonText(const Json::Value& value);
  bool isNull() const { return isNull_; }
  const char* c_str() const { return isNull_ ? nullptr : text_.c_str(); }

 private:
  bool isNull_ = true;
  std::string text_;
};

/// The error object of a failed command.
struct CommandError {
  int32_t code = 0;
  Json::Value json;
};

Json::Value makeErrorJson(int32_t code, const std::string& commandName, const std::string& info,
                          const std::string& message);

/// Converts a caught exception into the command's error object: command and
/// issue exceptions keep code, info and message; other standard exceptions
/// become 702 with their text; anything else 702 with empty texts.
CommandError errorFromException(const std::exception_ptr& error, const std::string& commandName);

/// The error object of a command the worker cancelled (700).
CommandError canceledError(const std::string& commandName);

struct CommandAnswer {
  kwJsonCommandCallback callback = nullptr;
  void* clientData = nullptr;
  OptionalJsonText error;
  OptionalJsonText answer;

  void deliver() const { callback(error.c_str(), answer.c_str(), clientData); }
};

/// An answer that may carry a binary block. The block is owned by the answer
/// until it is delivered; an answer destroyed undelivered releases it.
class BinaryCommandAnswer {
 public:
  BinaryCommandAnswer(kwJsonAndBinaryCommandCallback callback, void* clientData, OptionalJsonText error,
                      OptionalJsonText answer, char* block, uint32_t size)
      : callback_(callback), clientData_(clientData), error_(std::move(error)), answer_(std::move(answer)),
        block_(block), size_(size) {}
  BinaryCommandAnswer(BinaryCommandAnswer&& other) noexcept;
  BinaryCommandAnswer& operator=(BinaryCommandAnswer&& other) noexcept;
  BinaryCommandAnswer(const BinaryCommandAnswer&) = delete;
  BinaryCommandAnswer& operator=(const BinaryCommandAnswer&) = delete;
  ~BinaryCommandAnswer() { delete[] block_; }

  /// Calls the callback; the block passes to the host.
  void deliver();

 private:
  kwJsonAndBinaryCommandCallback callback_;
  void* clientData_;
  OptionalJsonText error_;
  OptionalJsonText answer_;
  char* block_;
  uint32_t size_;
};

/// Answers of one kind in the order their commands finished.
template <typename Answer>
class AnswerList {
 public:
  void push(Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  std::vector<Answer> takeAll() {
    std::vector<Answer> taken;
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(answers_);
    return taken;
  }
  std::size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Answer> answers_;
};

/// Delivers every answer of `answers`, in order. A callback that throws does
/// not cost the answers after it their delivery: the first exception is
/// rethrown once the whole batch has been delivered.
template <typename Answer>
void deliverAll(std::vector<Answer>& answers) {
  std::exception_ptr first;
  for (Answer& answer : answers) {
    try {
      answer.deliver();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace kwSDK
}  // namespace KRV
