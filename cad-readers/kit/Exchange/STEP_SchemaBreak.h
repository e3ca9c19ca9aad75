#pragma once

namespace ferrox {

// What a break of the schema that the text scan found in an instance is
// about, so that what the readers do with it does not hang on its message's
// words: the instance's parameter count, the length of one of its lists, a
// value of a kind the attribute does not take (a number where a reference
// belongs), a reference to an entity of a type the attribute does not take,
// "$" where the attribute is not optional, "*" where it is not derived.
enum class STEP_SchemaBreak : unsigned char { Count, Length, Kind, Target, Unset, Derived };

}  // namespace ferrox
