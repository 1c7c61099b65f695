// The display width of text where there is no terminal (the WebAssembly desk): one cell
// per UTF-8 character, one per byte that is not UTF-8. The desk's text output is never
// shown in columns, so utf8proc's tables are not worth their size there.
#include "Text.h"

namespace plan {

std::size_t Width(const std::string& text) {
  std::size_t width = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++width;
  return width;
}

}  // namespace plan
