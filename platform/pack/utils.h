// Utility routines of the pack: hexadecimal text of bytes and streams, and
// escaping of text for markup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/types.h"

namespace rtl {
class TStream;
}

namespace pack {

// Two upper-case hexadecimal digits per byte.
std::string BytesToHex(const void* data, size_t size);
std::string BytesToHex(const rtl::TBytes& bytes);
// Two digits (either case) per byte; raises EConvertError on an odd length
// or a character that is not a hexadecimal digit.
rtl::TBytes HexToBytes(std::string_view hex);
// All of the stream, from its beginning, as hexadecimal text.
std::string StreamToHex(rtl::TStream* stream);
// Writes the decoded bytes at the stream's position; raises as HexToBytes
// before writing anything.
void HexToStream(std::string_view hex, rtl::TStream* stream);

// &, <, >, " and ' as character entities.
std::string EscapeMarkup(std::string_view text);
// The five entities above and numeric ones (&#65; &#x41;) back to text;
// anything else, also an unknown or malformed entity, is kept as it is.
std::string UnescapeMarkup(std::string_view text);

}  // namespace pack
