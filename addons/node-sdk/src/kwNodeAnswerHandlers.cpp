/*
 * Carries a command's answer from the SDK's callback to its JavaScript function. A handler enters
 * its Worker's PendingAnswers when constructed and leaves it when destroyed; the onAnswer
 * functions get it back as clientData, call JavaScript unless the list is silent, and then delete
 * it. Handlers still listed when the list goes are deleted with it, so no answer may arrive for
 * them afterwards.
 */
#include "kwNodeAnswerHandlers.h"

#include <cstring>

namespace kwNode {

PendingAnswers::~PendingAnswers() { releaseAll(); }

// Each delete runs ~AnswerHandler, which erases the handler from the set, so the loop takes the
// first entry afresh instead of holding an iterator that the erase would invalidate.
void PendingAnswers::releaseAll() {
  while (!handlers_.empty()) delete *handlers_.begin();
}

AnswerHandler::AnswerHandler(const char* name, kwWorker* worker, v8::Local<v8::Function> function,
                             PendingAnswers& pending)
    : CallbackHandler(name, worker, function), pending_(&pending) {
  pending_->add(this);
}

AnswerHandler::~AnswerHandler() { pending_->remove(this); }

namespace {

v8::Local<v8::Value> parseJson(const char* text) {
  // Catches the exception of malformed JSON, so that it does not stay pending and the caller gets
  // undefined instead.
  Nan::TryCatch failure;
  Nan::JSON json;
  Nan::MaybeLocal<v8::Value> value = json.Parse(Nan::New(text).ToLocalChecked());
  if (value.IsEmpty()) return Nan::Undefined();
  return value.ToLocalChecked();
}

}  // namespace

void TrackerAnswerHandler::onAnswer(const char* error, const char* answer, void* clientData) {
  TrackerAnswerHandler* self = static_cast<TrackerAnswerHandler*>(clientData);
  if (self->mayCall()) {
    Nan::HandleScope scope;
    printLine("Dispatching tracker handler callback callback...");
    if (error) printLine(std::string("   ERROR:") + error);
    if (answer) printLine(std::string("   DATA:") + answer);
    v8::Local<v8::Value> argv[] = {Nan::New(error ? error : "").ToLocalChecked(),
                                   Nan::New(answer ? answer : "").ToLocalChecked()};
    if (error) printLine(std::string("   ERROR:") + error);
    if (answer) printLine(std::string("   DATA:") + answer);
    printLine("Just before calling TrackerHandlerCallbackHandler..");
    self->call(2, argv);
    printLine("Just after calling TrackerHandlerCallbackHandler..");
  }
  delete self;
}

void AttributeAnswerHandler::onAnswer(const char* error, const char* answer, void* clientData) {
  AttributeAnswerHandler* self = static_cast<AttributeAnswerHandler*>(clientData);
  if (self->mayCall()) {
    Nan::HandleScope scope;
    v8::Local<v8::Value> argv[] = {
        error ? Nan::New(error).ToLocalChecked().As<v8::Value>() : Nan::Undefined().As<v8::Value>(),
        answer ? Nan::New(answer).ToLocalChecked().As<v8::Value>() : Nan::Undefined().As<v8::Value>()};
    self->call(2, argv);
  }
  delete self;
}

void BinaryAnswerHandler::onAnswer(const char* error, const char* answer, const char* block, uint32_t size,
                                   void* clientData) {
  BinaryAnswerHandler* self = static_cast<BinaryAnswerHandler*>(clientData);
  if (self->mayCall()) {
    Nan::HandleScope scope;
    v8::Local<v8::Value> argv[] = {Nan::Undefined(), Nan::Undefined(), Nan::Undefined()};
    if (error) argv[2] = parseJson(error);
    else if (answer) argv[0] = parseJson(answer);
    if (block && size > 0) {
      v8::Local<v8::Object> buffer = Nan::NewBuffer(size).ToLocalChecked();
      printLine("Got object with " + std::to_string(size) + " bytes");
      // The bytes are copied, so the Buffer stays valid after the SDK's block is released below.
      std::memcpy(node::Buffer::Data(buffer), block, size);
      argv[1] = buffer;
    } else {
      argv[0] = Nan::Undefined();
      argv[1] = Nan::Undefined();
    }
    self->call(3, argv);
  }
  // Release and delete stand outside the mayCall test, because a silenced answer must free its
  // block and handler too.
  kwReleaseBinaryBuffer(const_cast<char*>(block));
  delete self;
}

}  // namespace kwNode
