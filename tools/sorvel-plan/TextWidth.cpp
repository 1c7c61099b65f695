// The display width of text in terminal cells, from utf8proc's character widths. The
// width belongs to the terminal: the WebAssembly build, which has no terminal, counts
// with TextWidthPlain.cpp instead.
#include <algorithm>

#include <utf8proc.h>

#include "Text.h"

namespace plan {

std::size_t Width(const std::string& text) {
  std::size_t width = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    utf8proc_int32_t point = -1;
    const utf8proc_ssize_t length =
        utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &point);
    if (length <= 0) {  // not UTF-8: shown as one cell per byte
      ++width;
      ++i;
      continue;
    }
    // 0 for a combining mark, 2 for a wide (East Asian) character.
    width += static_cast<std::size_t>(std::max(0, utf8proc_charwidth(point)));
    i += static_cast<std::size_t>(length);
  }
  return width;
}

}  // namespace plan
