/*
 * Supplies the default answers of a reader implementation, so that a format overrides only what it
 * supports, and the shared logging of parse failures. The optional reads and the building-model
 * transfer simply return false, without a log line.
 */
#include "kit/Exchange/Base_Reader_Private.h"

#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_LoggerMessageBuffer.h"
#include "kit/ModelData/ModelData_RepresentationMask.h"

namespace ferrox {

Base_Reader_Private::~Base_Reader_Private() = default;

bool Base_Reader_Private::ReadFile(std::istream&, const Base_UTF16String&) { return false; }

bool Base_Reader_Private::ReadFile(const std::shared_ptr<Base_StreamProviderFactory>&, const Base_UTF16String&) {
  return false;
}

bool Base_Reader_Private::Transfer(ModelData_BIMModel&) { return false; }

// Reading and transfer each get half of the progress range by default.
double Base_Reader_Private::GetReadPhaseScale() const { return 0.5; }

bool Base_Reader_Private::FeedsElementsConcurrently() const { return false; }

unsigned Base_Reader_Private::GetRepresentations() const { return ModelData_RM_BRep; }

void Base_Reader_Private::LogParseFailure(const Base_UTF16String& path, const Base_UTF16String& reason) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  // Asked first, so that the message is only built when the logger takes errors.
  if (logger.CanAccept(Base_Logger::Error)) {
    Base_LoggerMessageBuffer buffer;
    buffer << "Failed to parse file " << path << " due to: " << reason;
    logger.ForcedLog(Base_Logger::Error, buffer.Text(), {__FILE__, __func__, __LINE__});
  }
}

}  // namespace ferrox
