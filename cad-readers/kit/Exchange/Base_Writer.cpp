/*
 * Keeps the model given to Transfer and has the derived class write it in WriteFile, turning the
 * exceptions caught there into a log line and a false result. Transfer must come before WriteFile.
 */
#include "kit/Exchange/Base_Writer.h"

#include <Standard_Failure.hxx>

#include <exception>

#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"

namespace ferrox {

namespace {

// Returns false whether or not the message was logged, so callers can log and fail in one
// statement.
bool LogWriteFailure(const Base_UTF16String& path, const Base_UTF16String& reason) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Error)) {
    Base_LoggerMessageBuffer buffer;
    buffer << "Failed to write file " << path << " due to: " << reason;
    logger.ForcedLog(Base_Logger::Error, buffer.Text(), {__FILE__, __func__, __LINE__});
  }
  return false;
}

}  // namespace

Base_Writer::~Base_Writer() = default;

// A later call replaces the model kept before, and the same model can be written to several paths.
bool Base_Writer::Transfer(const ModelData_Model& model) {
  myModel = model;
  myTransferred = true;
  return true;
}

bool Base_Writer::WriteFile(const Base_UTF16String& path) {
  // Tested before the transfer check, so an unavailable format is reported as such even when no
  // model was given.
  if (myUnavailable != nullptr) {
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (logger.CanAccept(Base_Logger::Error)) {
      logger.ForcedLog(Base_Logger::Error,
                       Base_UTF16String(myUnavailable) + ": this format cannot be written in this build",
                       {__FILE__, __func__, __LINE__});
    }
    return false;
  }
  if (!myTransferred) {
    return LogWriteFailure(path, "no model was transferred");
  }
  try {
    Write(myModel, Base_FileSystemHelper::ToBoostPath(path).native());
    return true;
  } catch (const std::bad_alloc&) {
    // Has to precede the std::exception handler, which would otherwise catch std::bad_alloc too.
    return LogWriteFailure(path, "out of memory");
  } catch (const std::exception& error) {
    return LogWriteFailure(path, Base_UTF16String(error.what()));
  } catch (const Standard_Failure& failure) {
    return LogWriteFailure(path, Base_UTF16String(failure.GetMessageString()));
  }
}

}  // namespace ferrox
