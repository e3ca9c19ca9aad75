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

namespace {

CATRM_InvalidSource InvalidAt(std::string_view what, std::size_t offset, std::string_view reason)
{
    std::string message(what);
    message += " at ";
    message += std::to_string(offset);
    message += ": ";
    message += reason;
    return CATRM_InvalidSource(ferrox::Base_UTF16String(message));
}

} // namespace

void CATBase_ByteReader::Invalid(std::string_view what, std::string_view reason) const
{
    // The exception is made whole in its own frame: this frame and the
    // readers' frames above it hold nothing to destroy, so unwinding to a
    // record's handler stops at no cleanup on the way. Records that cannot
    // be decoded end here once each.
    throw InvalidAt(what, Offset(), reason);
}

} // namespace ferrox::internal
