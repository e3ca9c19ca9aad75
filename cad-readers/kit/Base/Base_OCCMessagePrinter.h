#pragma once

#include <Message_Printer.hxx>

namespace ferrox {

// Takes the place of OpenCASCADE's console printer in its default
// messenger (Base_Helper::InitStatic): every message OpenCASCADE sends goes
// to Base_Logger at the debug level, so that nothing of it reaches standard
// output, which belongs to the programs.
class Base_OCCMessagePrinter : public Message_Printer {
  DEFINE_STANDARD_RTTIEXT(Base_OCCMessagePrinter, Message_Printer)
public:
  Base_OCCMessagePrinter();

protected:
  void send(const TCollection_AsciiString& text, const Message_Gravity gravity) const override;
};

}  // namespace ferrox
