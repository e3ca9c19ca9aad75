#include "base/CATBase_ByteReader.h"

#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {

std::string_view CATBase_ByteReader::NulTerminatedText(std::string_view what)
{
    if (myPos == mySize) {
        Truncated(what);
    }
    const void* nul = std::memchr(myData + myPos, 0, mySize - myPos);
    if (nul == nullptr) {
        Truncated(what);
    }
    const std::size_t length = static_cast<const unsigned char*>(nul) - (myData + myPos);
    std::string_view text(reinterpret_cast<const char*>(myData + myPos), length);
    myPos += length + 1;
    return text;
}

void CATBase_ByteReader::Truncated(std::string_view what) const
{
    Invalid(what, "truncated");
}

void CATBase_ByteReader::Invalid(std::string_view what, std::string_view reason) const
{
    std::string message(what);
    message += " at ";
    message += std::to_string(Offset());
    message += ": ";
    message += reason;
    RaiseInvalidSource(std::move(message));
}

} // namespace ferrox::internal
