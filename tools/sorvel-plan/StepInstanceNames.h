// The entity instance names of a STEP file (ISO 10303-21), checked before Open
// CASCADE's reader sees the file: a name defined twice sends that reader's resolution of
// references through a pass that reads memory it never wrote, so the same file may load,
// hang or crash depending on what an earlier read left on the heap.
#pragma once

#include <string>

namespace plan {

struct RedefinedName {
  std::string name;  // "#40"; empty when every name is defined once
  long firstLine = 0;
  long secondLine = 0;
  // The line of the first empty element of a list ("(,", ",," or ",)" outside strings and
  // comments: an absent value is written $), which makes the file damaged; 0 for none.
  long emptyElementLine = 0;
};

// Scans the file's text for definitions "#N =" outside strings and comments, and gives
// the first name defined a second time (leading zeros do not make a name of their own:
// the reader takes #040 for #40). `error` is set, and the result empty, when the file
// cannot be read.
RedefinedName FirstRedefinedName(const std::string& path, std::string& error);

}  // namespace plan
