#pragma once

namespace ferrox::internal {

// The three bytes that type an attribute's or a literal's value: flag bit
// 0x20 makes it a list, `type` is the type number, extra bit 0x01 adds a
// trailing block after the value.
struct CATSchema_TypeCode
{
    unsigned char flags = 0;
    unsigned char type = 0;
    unsigned char extra = 0;
};

} // namespace ferrox::internal
