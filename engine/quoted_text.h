// Text quoted for a message, whatever bytes it holds.
#pragma once

#include <string>

namespace plate {

// `text` quoted for a message, with bytes that are not printable ASCII (and
// the quote and the backslash) written as \xHH.
std::string quote_bytes(const std::string& text);

}  // namespace plate
