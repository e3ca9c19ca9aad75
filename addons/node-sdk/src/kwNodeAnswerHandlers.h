// One-shot handlers of command answers. Each serves the one answer of the
// command it was pushed with and then frees itself. A Worker keeps its
// pending handlers in a PendingAnswers list, so that when it is collected it
// can release them without calling JavaScript.
#pragma once

#include <set>
#include <vector>

#include "kwNodeCallbackHandler.h"

namespace kwNode {

class AnswerHandler;

class PendingAnswers {
 public:
  ~PendingAnswers();
  void add(AnswerHandler* handler) { handlers_.insert(handler); }
  void remove(AnswerHandler* handler) { handlers_.erase(handler); }
  // From now on answers free their handlers without calling JavaScript.
  void silence() { silent_ = true; }
  bool silent() const { return silent_; }
  // Frees the handlers whose answers never came.
  void releaseAll();

 private:
  std::set<AnswerHandler*> handlers_;
  bool silent_ = false;
};

class AnswerHandler : public CallbackHandler {
 public:
  AnswerHandler(const char* name, kwWorker* worker, v8::Local<v8::Function> function, PendingAnswers& pending);
  ~AnswerHandler() override;

 protected:
  // Frees the handler; true when JavaScript may be called for the answer.
  bool mayCall() const { return !pending_->silent(); }

 private:
  PendingAnswers* pending_;
};

// createTracker and createTrackerFromString: (error or "", answer or "").
class TrackerAnswerHandler : public AnswerHandler {
 public:
  TrackerAnswerHandler(kwWorker* worker, v8::Local<v8::Function> function, PendingAnswers& pending)
      : AnswerHandler("kwTrackerHandlerCallbackHandler", worker, function, pending) {}
  static void onAnswer(const char* error, const char* answer, void* clientData);
};

// getAttribute and sendCommand: (error or undefined, answer or undefined).
class AttributeAnswerHandler : public AnswerHandler {
 public:
  AttributeAnswerHandler(kwWorker* worker, v8::Local<v8::Function> function, PendingAnswers& pending)
      : AnswerHandler("kwGetAttributeCallbackHandler", worker, function, pending) {}
  static void onAnswer(const char* error, const char* answer, void* clientData);
};

// sendBinaryCommand: (answer object, payload Buffer, error object). It owns
// a copy of the payload, which the SDK reads when its worker executes the
// command.
class BinaryAnswerHandler : public AnswerHandler {
 public:
  BinaryAnswerHandler(kwWorker* worker, v8::Local<v8::Function> function, PendingAnswers& pending,
                      const uint8_t* payload, size_t size)
      : AnswerHandler("kwSendBinaryDataCallbackHandler", worker, function, pending), payload_(payload, payload + size) {}
  const uint8_t* payload() const { return payload_.empty() ? nullptr : payload_.data(); }
  uint32_t payloadSize() const { return static_cast<uint32_t>(payload_.size()); }
  static void onAnswer(const char* error, const char* answer, const char* block, uint32_t size, void* clientData);

 private:
  std::vector<uint8_t> payload_;
};

}  // namespace kwNode
