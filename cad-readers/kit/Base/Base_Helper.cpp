#include "kit/Base/Base_Helper.h"

#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPCAFControl_Controller.hxx>

#include <mutex>
#include <string_view>

#include "kit/Base/Base_OCCMessagePrinter.h"

namespace ferrox {

namespace {

constexpr std::u16string_view kSeparators = u"/\\";

std::size_t LastSeparator(std::u16string_view path) { return path.find_last_of(kSeparators); }

std::u16string_view FileNameView(std::u16string_view path) {
  const std::size_t separator = LastSeparator(path);
  return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace

void Base_Helper::InitStatic() {
  static std::once_flag once;
  std::call_once(once, [] {
    const Handle(Message_Messenger)& messenger = Message::DefaultMessenger();
    messenger->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
    messenger->AddPrinter(new Base_OCCMessagePrinter());
    // The translators' process-wide parameters, set once here and never per
    // call: readers and writers run side by side. (The IGES translator is
    // set up by the IGES module, when its first reader is made.)
    STEPCAFControl_Controller::Init();
    // Of several shape representations of one product, the advanced B-rep.
    Interface_Static::SetIVal("read.step.shape.repr", 2);
    // Names of bodies and faces, both ways.
    Interface_Static::SetIVal("read.stepcaf.subshapes.name", 1);
    Interface_Static::SetIVal("write.stepcaf.subshapes.name", 1);
  });
}

Base_UTF16String Base_Helper::FileName(const Base_UTF16String& path) {
  return Base_UTF16String(FileNameView(path.View()));
}

Base_UTF16String Base_Helper::Extension(const Base_UTF16String& path) {
  const std::u16string_view name = FileNameView(path.View());
  const std::size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? Base_UTF16String() : Base_UTF16String(name.substr(dot + 1));
}

Base_UTF16String Base_Helper::BaseName(const Base_UTF16String& path) {
  const std::u16string_view name = FileNameView(path.View());
  return Base_UTF16String(name.substr(0, name.rfind(u'.')));
}

Base_UTF16String Base_Helper::FileDir(const Base_UTF16String& path) {
  const std::u16string_view view = path.View();
  const std::size_t separator = LastSeparator(view);
  return separator == std::u16string_view::npos ? Base_UTF16String() : Base_UTF16String(view.substr(0, separator));
}

double Base_Helper::UnitCoef(Base_LengthUnit unit) noexcept {
  switch (unit) {
    case Base_LU_Millimeters: return 1;
    case Base_LU_Centimeters: return 10;
    case Base_LU_Meters: return 1000;
    case Base_LU_Inches: return 25.4;
    case Base_LU_Feet: return 304.8;
    case Base_LU_Yards: return 914.4;
    case Base_LU_Micrometers: return 0.001;
    case Base_LU_Decimeters: return 100;
    case Base_LU_Kilometers: return 1e6;
    case Base_LU_Mils: return 0.0254;
    case Base_LU_Miles: return 1609344;
  }
  return 1;
}

}  // namespace ferrox
