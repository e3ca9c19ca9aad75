#include "Worker/kwCommandAnswers.h"

#include <json/writer.h>

#include "Base/KRVException.h"

namespace KRV {
namespace kwSDK {

std::string writeFastJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value) + "\n";
}

std::string writeStyledJson(const Json::Value& value) { return value.toStyledString(); }

OptionalJsonText::OptionalJsonText(const Json::Value& value) : isNull_(value.isNull()) {
  if (!isNull_) text_ = writeFastJson(value);
}

Json::Value makeErrorJson(int32_t code, const std::string& commandName, const std::string& info,
                          const std::string& message) {
  Json::Value error(Json::objectValue);
  error["errorCode"] = code;
  error["commandName"] = commandName;
  error["info"] = info;
  error["message"] = message;
  return error;
}

CommandError errorFromException(const std::exception_ptr& error, const std::string& commandName) {
  CommandError result;
  try {
    std::rethrow_exception(error);
  } catch (const CommandException& e) {
    result.code = e.code;
    result.json = makeErrorJson(e.code, commandName, e.info, e.message);
  } catch (const IssueException& e) {
    result.code = e.code;
    result.json = makeErrorJson(e.code, commandName, e.info, e.message);
  } catch (const std::exception& e) {
    result.code = kwErrorCode_CommandInternalProblem;
    result.json = makeErrorJson(result.code, commandName, "", e.what());
  } catch (...) {
    result.code = kwErrorCode_CommandInternalProblem;
    result.json = makeErrorJson(result.code, commandName, "", "");
  }
  return result;
}

CommandError canceledError(const std::string& commandName) {
  const CommandCanceled canceled;
  return {canceled.code, makeErrorJson(canceled.code, commandName, canceled.info, canceled.message)};
}

BinaryCommandAnswer::BinaryCommandAnswer(BinaryCommandAnswer&& other) noexcept
    : callback_(other.callback_), clientData_(other.clientData_), error_(std::move(other.error_)),
      answer_(std::move(other.answer_)), block_(other.block_), size_(other.size_) {
  other.block_ = nullptr;
  other.size_ = 0;
}

BinaryCommandAnswer& BinaryCommandAnswer::operator=(BinaryCommandAnswer&& other) noexcept {
  if (this != &other) {
    delete[] block_;
    callback_ = other.callback_;
    clientData_ = other.clientData_;
    error_ = std::move(other.error_);
    answer_ = std::move(other.answer_);
    block_ = other.block_;
    size_ = other.size_;
    other.block_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

void BinaryCommandAnswer::deliver() {
  char* block = block_;
  const uint32_t size = size_;
  block_ = nullptr;  // the host owns the block from the call on
  size_ = 0;
  callback_(error_.c_str(), answer_.c_str(), block, size, clientData_);
}

}  // namespace kwSDK
}  // namespace KRV
