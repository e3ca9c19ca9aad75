/*
 * Declares the exception types as one tree under Exception, so a handler can choose how much it
 * catches. Four separate branches start directly below the root: RuntimeException with
 * InternalError, IssueException, CommandException and ParameterException; a handler for one does
 * not see the others. A parameter error crosses into the command branch through
 * CommandInvalidParameter, which is built from the caught exception. Handlers should catch by
 * reference, because copying to a base type drops the code, info and other fields of the derived
 * class.
 */
#pragma once

// The SDK's exception hierarchy. Every class keeps its text in the
// std::runtime_error part; the issue, command and parameter families carry the
// data that the code catching them turns into error answers.

#include <cstdint>
#include <stdexcept>
#include <string>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "kwErrorCode.h"

namespace KRV {

// Catching this covers the whole tree; code that does not know this header can still catch
// std::runtime_error or std::exception.
class KW_EXPORT Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message);
  ~Exception() override;
};

// The constructors are explicit, so a plain string is not turned into an exception by an implicit
// conversion.
class KW_EXPORT RuntimeException : public Exception {
 public:
  explicit RuntimeException(const std::string& message);
  explicit RuntimeException(const char* message);
  ~RuntimeException() override;
};

// Also the base of the graph failures without a code, so a handler for it sees UnsuccessfulApply
// but not NodeNotFoundException, which is an IssueException.
class KW_EXPORT InternalError : public RuntimeException {
 public:
  explicit InternalError(const std::string& message);
  explicit InternalError(const char* message);
  ~InternalError() override;
};

class KW_EXPORT FileNotFoundException : public InternalError {
 public:
  explicit FileNotFoundException(const std::string& fileName);
  ~FileNotFoundException() override;
};

class KW_EXPORT ParsingException : public InternalError {
 public:
  ParsingException(const std::string& message, int line);
  ~ParsingException() override;
};

class KW_EXPORT LoadingException : public RuntimeException {
 public:
  explicit LoadingException(const std::string& message);
  explicit LoadingException(const char* message);
  ~LoadingException() override;
};

class KW_EXPORT ApplyException : public RuntimeException {
 public:
  explicit ApplyException(const std::string& message);
  ~ApplyException() override;
};

// Takes a C string only; a std::string has to be passed through c_str().
class KW_EXPORT NoCameraIntrinsicException : public RuntimeException {
 public:
  explicit NoCameraIntrinsicException(const char* message);
  ~NoCameraIntrinsicException() override;
};

class KW_EXPORT AttributeOutOfRangeException : public RuntimeException {
 public:
  AttributeOutOfRangeException(const std::string& name, const std::string& min, const std::string& max);
  ~AttributeOutOfRangeException() override;
};

class KW_EXPORT AttributeNotSupportedException : public RuntimeException {
 public:
  explicit AttributeNotSupportedException(const std::string& name);
  ~AttributeNotSupportedException() override;
  // The bare name, so a handler need not cut it out of the quoted text.
  std::string name;
};

class KW_EXPORT CouldNotLoadModelException : public RuntimeException {
 public:
  CouldNotLoadModelException(const std::string& uri, const std::string& reason);
  ~CouldNotLoadModelException() override;
  std::string uri;
  std::string reason;
};

/// An error with a C-interface code; what() is "<code>(<info>): <message>".
class KW_EXPORT IssueException : public Exception {
 public:
  IssueException(kwErrorCode code, const std::string& message, const std::string& info) noexcept;
  ~IssueException() override;
  kwErrorCode code;
  // The message without code and info in front; what() has the full line.
  std::string message;
  std::string info;
};

class KW_EXPORT DuplicateModelNameException : public IssueException {
 public:
  explicit DuplicateModelNameException(const std::string& modelName);
  ~DuplicateModelNameException() override;
};

class KW_EXPORT DuplicateModelIDException : public IssueException {
 public:
  DuplicateModelIDException(const std::string& firstModel, const std::string& secondModel);
  ~DuplicateModelIDException() override;
};

namespace GraphExceptions {

class KW_EXPORT NodeNotFoundException : public IssueException {
 public:
  explicit NodeNotFoundException(const std::string& info);
  ~NodeNotFoundException() override;
};

class KW_EXPORT InvalidDataPathException : public IssueException {
 public:
  explicit InvalidDataPathException(const std::string& info);
  ~InvalidDataPathException() override;
};

class KW_EXPORT DuplicateDeviceNameException : public IssueException {
 public:
  explicit DuplicateDeviceNameException(const std::string& info);
  ~DuplicateDeviceNameException() override;
};

class KW_EXPORT DuplicateTrackerNameException : public IssueException {
 public:
  explicit DuplicateTrackerNameException(const std::string& info);
  ~DuplicateTrackerNameException() override;
};

// The only graph issue built without arguments: its code alone tells what happened.
class KW_EXPORT CyclesInGraphException : public IssueException {
 public:
  CyclesInGraphException();
  ~CyclesInGraphException() override;
};

/// info = "<node> :: <key> :: <available keys>".
class KW_EXPORT KeyNotFoundException : public IssueException {
 public:
  // The code is a parameter because the input and output variants share this layout under
  // different codes. A handler that treats both alike can catch this base.
  KeyNotFoundException(kwErrorCode code, const std::string& message, const std::string& nodeName,
                       const std::string& key, const std::string& availableKeys);
  ~KeyNotFoundException() override;
};

class KW_EXPORT InputNotFoundException : public KeyNotFoundException {
 public:
  InputNotFoundException(const std::string& nodeName, const std::string& key, const std::string& availableKeys);
  ~InputNotFoundException() override;
};

class KW_EXPORT OutputNotFoundException : public KeyNotFoundException {
 public:
  OutputNotFoundException(const std::string& nodeName, const std::string& key, const std::string& availableKeys);
  ~OutputNotFoundException() override;
};

// This and the remaining graph exceptions are InternalErrors: they have no code or info, and a
// handler for IssueException does not catch them.
class KW_EXPORT EdgePropagationException : public InternalError {
 public:
  EdgePropagationException(const std::string& node, const std::string& key, const std::string& otherNode,
                           const std::string& otherKey);
  ~EdgePropagationException() override;
};

class KW_EXPORT UnsuccessfulInit : public InternalError {
 public:
  explicit UnsuccessfulInit(const std::string& nodeName);
  ~UnsuccessfulInit() override;
};

class KW_EXPORT UnsuccessfulApply : public InternalError {
 public:
  explicit UnsuccessfulApply(const std::string& nodeName);
  ~UnsuccessfulApply() override;
};

class KW_EXPORT OutputEmptyException : public InternalError {
 public:
  explicit OutputEmptyException(const std::string& message);
  ~OutputEmptyException() override;
};

}  // namespace GraphExceptions

// Declared ahead because CommandInvalidParameter names it before its definition further down; a
// reference parameter needs no more than this.
class ParameterException;

/// A command's error answer; what() is "Execution failed with Issue <code>(<info>): <message>".
class KW_EXPORT CommandException : public Exception {
 public:
  // info comes before message, the other way round from IssueException. Both are strings, so the
  // compiler accepts them swapped.
  CommandException(kwErrorCode code, const std::string& info, const std::string& message) noexcept;
  ~CommandException() override;
  kwErrorCode code;
  std::string info;
  std::string message;
};

class KW_EXPORT CommandCanceled : public CommandException {
 public:
  CommandCanceled();
  ~CommandCanceled() override;
};

class KW_EXPORT CommandNotSupported : public CommandException {
 public:
  explicit CommandNotSupported(const std::string& info);
  ~CommandNotSupported() override;
};

// Fills the message and leaves info empty, the reverse of CommandNotSupported, so a handler has to
// look at both fields to report either one.
class KW_EXPORT CommandInternalProblem : public CommandException {
 public:
  explicit CommandInternalProblem(const std::string& message);
  ~CommandInternalProblem() override;
};

// Copies the strings it needs out of e, so it can be thrown from the handler that caught e and
// outlive it.
class KW_EXPORT CommandInvalidParameter : public CommandException {
 public:
  explicit CommandInvalidParameter(const ParameterException& e);
  ~CommandInvalidParameter() override;
};

class KW_EXPORT CommandParameterValueNotSupported : public CommandException {
 public:
  CommandParameterValueNotSupported(const std::string& name, const std::string& value, const std::string& reason);
  ~CommandParameterValueNotSupported() override;
};

// Belongs to the command branch, unlike DuplicateModelNameException, which is an IssueException;
// of the classes here only Exception catches both.
class KW_EXPORT ModelNotFoundException : public CommandException {
 public:
  explicit ModelNotFoundException(const std::string& modelName);
  ~ModelNotFoundException() override;
};

/// A configuration parameter of the wrong kind; what() is the message.
class KW_EXPORT ParameterException : public Exception {
 public:
  ParameterException(const std::string& name, const std::string& expectedType, const Json::Value& value,
                     const std::string& message);
  ~ParameterException() override;
  std::string name;
  // A type text such as "Double" or "Array[Double]", which CommandInvalidParameter places after
  // the name in its info.
  std::string expectedType;
  Json::Value value;
  std::string message;
};

namespace Parameter {
/// The type name used in parameter messages ("Int32", "Double", "[x, y, z]" ...).
/// The layers that define vector, quaternion and pixel types add their names.
template <typename T>
std::string toString();

// The general template has no body, so a T without a specialisation fails at link time. A new
// specialisation has to be declared ahead of its first use, as these are, and a non-inline one
// defined once in a source file.
template <> KW_EXPORT std::string toString<int32_t>();
template <> KW_EXPORT std::string toString<uint32_t>();
template <> KW_EXPORT std::string toString<int64_t>();
template <> KW_EXPORT std::string toString<uint64_t>();
template <> KW_EXPORT std::string toString<long long>();
template <> KW_EXPORT std::string toString<unsigned long long>();
template <> KW_EXPORT std::string toString<float>();
template <> KW_EXPORT std::string toString<double>();
template <> KW_EXPORT std::string toString<bool>();
template <> KW_EXPORT std::string toString<std::string>();
template <> KW_EXPORT std::string toString<Json::Value>();
}  // namespace Parameter

// For a value that is no JSON array at all; the two classes after it concern arrays with the wrong
// number of elements.
class KW_EXPORT ParameterArrayNotIterable : public ParameterException {
 public:
  ParameterArrayNotIterable(const std::string& name, const Json::Value& value);
  ~ParameterArrayNotIterable() override;
};

class KW_EXPORT ParameterArrayEmpty : public ParameterException {
 public:
  ParameterArrayEmpty(const std::string& name, const Json::Value& value);
  ~ParameterArrayEmpty() override;
};

class KW_EXPORT ParameterArrayWrongSize : public ParameterException {
 public:
  ParameterArrayWrongSize(const std::string& name, uint64_t expectedSize, uint64_t actualSize,
                          const Json::Value& value);
  ~ParameterArrayWrongSize() override;
};

// Declared without a body: only the double specialisation below is complete here, so throwing it
// for another T does not compile unless a specialisation is added.
template <typename T>
class ParameterOutOfRange;

/// "Parameter \"<name>\" must be in range: [<min>, <max>" (no closing bracket).
template <>
class KW_EXPORT ParameterOutOfRange<double> : public ParameterException {
 public:
  ParameterOutOfRange(const std::string& name, const double& min, const double& max, const Json::Value& value);
  ~ParameterOutOfRange() override;
};

// Defined in the header because T is open; T needs a Parameter::toString specialisation. With
// double and the name "width" the message ends "must have type: Double".
template <typename T>
class ParameterWrongType : public ParameterException {
 public:
  ParameterWrongType(const std::string& name, const Json::Value& value)
      : ParameterException(name, Parameter::toString<T>(), value,
                           "Parameter \"" + name + "\" must have type: " + Parameter::toString<T>()) {}
};

// Describes what an element has to look like, so float gives the expected type "Array[Float]",
// whereas ParameterWrongType would give plain "Float".
template <typename T>
class ParameterArrayElementInvalid : public ParameterException {
 public:
  ParameterArrayElementInvalid(const std::string& name, const Json::Value& value)
      : ParameterException(name, "Array[" + Parameter::toString<T>() + "]", value,
                           "Parameter \"" + name + "\" must be a Json array where each element has structure: " +
                               Parameter::toString<T>()) {}
};

}  // namespace KRV
