#include "kit/Generator/Base_GeneratorV2.h"

#include <Message_MsgFile.hxx>

#include "kit/Base/Base_Helper.h"
#include "kit/Generator/Base_GeneratorImplV2.h"

namespace ferrox::internal {

Base_GeneratorV2 Base_GeneratorV2::Create(bool setting, double firstValue, double secondValue,
                                          const std::shared_ptr<Base_RWInfo>& information,
                                          const std::shared_ptr<Base_GeneratorContext>& context) {
  Base_Helper::InitStatic();
  return Base_GeneratorV2(
      std::make_shared<Base_GeneratorImplV2>(setting, firstValue, secondValue, information, context));
}

Message_Msg Base_GeneratorV2::tr(const char* key) const {
  const TCollection_AsciiString name(key != nullptr ? key : "");
  const TCollection_ExtendedString text =
      Message_MsgFile::HasMsg(name) ? Message_MsgFile::Msg(name) : TCollection_ExtendedString(name, true);
  // The text goes in as the argument of a lone "%s": Get() gives an
  // argument as it is, while "%" sequences of the message body itself
  // would be taken for unfilled arguments and replaced.
  Message_Msg message;
  message.Set("%s");
  message.Arg(text);
  return message;
}

const std::shared_ptr<Base_GeneratorContext>& Base_GeneratorV2::Context() const noexcept {
  static const std::shared_ptr<Base_GeneratorContext> none;
  return myImpl ? myImpl->Context() : none;
}

Base_ProgressStatus Base_GeneratorV2::ProgressStatus() const {
  return myImpl ? myImpl->ProgressStatus() : Base_ProgressStatus();
}

void Base_GeneratorV2::SetProgressStatus(const Base_ProgressStatus& status) {
  if (myImpl) myImpl->ProgressStatus() = status;
}

}  // namespace ferrox::internal
