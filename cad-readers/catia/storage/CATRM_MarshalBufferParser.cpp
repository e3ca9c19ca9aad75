/*
 * Reads tagged values through a shared byte-order parser, from a reader it doesn't own and which
 * must outlive it. Two- and four-byte numbers follow their tag directly; single bytes, buffers and
 * texts go through one length-prefixed run.
 */
#include "storage/CATRM_MarshalBufferParser.h"

namespace ferrox::internal {

void CATRM_MarshalBufferParser::SkipTag(unsigned char)
{
    unsigned char tag = 0;
    myParser->Parse(*myData, tag);
}

void CATRM_MarshalBufferParser::Unmarshal(short& value)
{
    SkipTag(0);
    myParser->Parse(*myData, value);
}

void CATRM_MarshalBufferParser::Unmarshal(int& value)
{
    SkipTag(0);
    myParser->Parse(*myData, value);
}

// Returns a span, not a copy, of at most 255 bytes since the length is a single byte; the public
// methods copy out of it.
std::span<const unsigned char> CATRM_MarshalBufferParser::Run()
{
    SkipTag(0);
    unsigned char length = 0;
    myParser->Parse(*myData, length);
    CATRM_MarshalAtomicParser::Need(*myData, length);
    return myData->Bytes(length, "marshalled buffer");
}

void CATRM_MarshalBufferParser::Unmarshal(unsigned char& value)
{
    const auto run = Run();
    value = run.empty() ? 0 : run[0];
}

std::vector<unsigned char> CATRM_MarshalBufferParser::UnmarshalByteBuffer()
{
    const auto run = Run();
    return {run.begin(), run.end()};
}

std::string CATRM_MarshalBufferParser::UnmarshalCharBuffer()
{
    const auto run = Run();
    return {reinterpret_cast<const char*>(run.data()), run.size()};
}

void CATRM_MarshalBufferParser::Skip(std::size_t n)
{
    CATRM_MarshalAtomicParser::Need(*myData, n);
    myData->Skip(n, "marshalled data");
}

} // namespace ferrox::internal
