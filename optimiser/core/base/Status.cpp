/*
 * Implements a status as a code plus a separately allocated text record, which every constructor
 * creates, so each status has its own.
 */
#include "base/Status.h"

namespace tsn {

Status::Status() : code_(Success), details_(std::make_unique<Details>()) {}

Status::Status(const std::string& message)
    : code_(Error), details_(std::make_unique<Details>(Details{message, {}})) {}

Status::Status(int code, const std::string& message)
    : code_(code), details_(std::make_unique<Details>(Details{message, {}})) {}

Status::Status(int code) : code_(code), details_(std::make_unique<Details>()) {}

// Duplicates the record, so a later setMessage on one status does not change the other. With no
// move constructor declared, std::move on a status also ends up here.
Status::Status(const Status& other)
    : code_(other.code_),
      details_(other.details_ ? std::make_unique<Details>(*other.details_) : std::make_unique<Details>()) {}

Status& Status::operator=(const Status& other) {
  if (this == &other) {
    return *this;
  }
  code_ = other.code_;
  details_ = other.details_ ? std::make_unique<Details>(*other.details_) : std::make_unique<Details>();
  return *this;
}

Status::~Status() = default;

const char* Status::message() const { return details_ ? details_->message.c_str() : ""; }

// Replaces the text only; the code stays, so a success remains a success.
void Status::setMessage(const char* message) {
  if (!details_) {
    details_ = std::make_unique<Details>();
  }
  details_->message = message ? message : "";
}

} // namespace tsn
