// The copy of an imported STEP file, written as a STEP file: a rewrite of the file's
// Part 21 text, which keeps every byte that the copy does not change.
// - A duplicated product's PRODUCT entity takes the new id and name (its other
//   attributes, its definition, formation and shape stay as they are).
// - A replaced use's NEXT_ASSEMBLY_USAGE_OCCURRENCE names the replacing product
//   definition as its child.
// - An excluded use's NEXT_ASSEMBLY_USAGE_OCCURRENCE goes, and so does every product
//   definition the copy no longer holds. Then, until nothing changes: an entity that
//   names a removed one goes too, unless the name stands in a list with other entries,
//   when only that entry goes; and an entity that only removed entities named goes
//   (its geometry, placements and contexts, when nothing else uses them).
// - Reused products and all their geometry stay as they were.
// A product that the copy holds both as the original and as a new one cannot be written
// this way (the file would need a second copy of its entities): the copy is refused,
// naming it; the structure-file copy (--write-copy FILE.json) holds it.
#pragma once

#include <string>

#include "CopyResult.h"

namespace plan {

// Writes the copy of the session's imported STEP file to `path` (whole or not at all,
// WriteFile.h); false with the complete reason.
bool WriteStepCopy(const CopySession& session, const CopyResult& result, const std::string& path, bool force,
                   std::string& error);

// The Part 21 text of a string value: quoted, with '' and \\, and \X2\...\X0\ for
// what is not printable ASCII.
std::string StepString(const std::string& utf8);

// The rewrite of a Part 21 text, for the tests and the writer: every entity's number
// and what it holds. Exposed so that tests can read what a written copy holds.
struct StepEntity {
  long number = 0;
  std::size_t start = 0, end = 0;  // the text from '#' to after ';'
  std::string keyword;             // a simple entity's; empty for a complex one
  std::vector<std::pair<std::size_t, std::size_t>> attributes;  // a simple entity's top-level attributes
  struct Ref {
    long target;
    std::size_t at, length;
    int group;  // the parenthesised group it stands in
  };
  std::vector<Ref> refs;
  struct Group {
    bool list = false;  // a list (not an entity's attributes)
    int elements = 0;
  };
  std::vector<Group> groups;
};

// The entities of the DATA sections, in file order; false with `error` on a text that
// is not Part 21.
bool ScanStepEntities(const std::string& text, std::vector<StepEntity>& entities, std::string& error);

}  // namespace plan
