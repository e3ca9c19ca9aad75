/*
 * Passes OpenCASCADE's messages to the global logger at a single level; send leaves their gravity
 * unused.
 */
#include "kit/Base/Base_OCCMessagePrinter.h"

#include <TCollection_AsciiString.hxx>

#include <string_view>

#include "kit/Base/Base_Logger.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::Base_OCCMessagePrinter, Message_Printer)

namespace ferrox {

Base_OCCMessagePrinter::Base_OCCMessagePrinter() {
  // Every gravity reaches send; the logger's threshold decides.
  SetTraceLevel(Message_Trace);
}

void Base_OCCMessagePrinter::send(const TCollection_AsciiString& text, const Message_Gravity) const {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  // Debug is 1, so at the default threshold of 3 a message is dropped here, before its text is
  // converted.
  if (!logger.CanAccept(Base_Logger::Debug)) {
    return;
  }
  const std::string_view utf8(text.ToCString(), static_cast<std::size_t>(text.Length()));
  logger.ForcedLog(Base_Logger::Debug, Base_UTF16String(utf8), {"OpenCASCADE", "", 0});
}

}  // namespace ferrox
