// The answer the Worker gives a command text that the SDK refused to queue
// (it answers such a push with false and never calls the callback): an error
// in the form of the SDK's command errors, which the command's callback
// receives at the next pumping call, as other answers come.
#pragma once

#include <string>
#include <string_view>

namespace kwNode {

// The error's JSON text: {"errorCode": 703, "commandName": <the name, when
// the text names one>, "info": "command text", "message": <why>}. The
// message names the parse failure of a text that is not JSON, or the
// missing "name" member of one that is; a text that parses and names a
// command was refused for another reason (no SDK worker), which the message
// says.
std::string refusedCommandError(std::string_view text);

}  // namespace kwNode
