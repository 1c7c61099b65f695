// What a STEP product structure becomes in a structure model:
// - each product definition: a reference; its alias is the product's name, its id the
//   product's id (an empty id gives "product"; a repeated one, such as a product with
//   two definitions, gets "~2", "~3" in file order, skipping every id that a product
//   has as its own). A name that is empty or only blanks is no name: the alias is then
//   the product's id (the reference's id when that is blank too). Blanks around an id
//   are kept: the id is the file's;
// - each assembly usage: an instance of its child in its parent, with the id
//   "PARENT:CHILD.K" (the K-th usage of that child in that parent) and the usage's name
//   as its alias. A usage without a name (Open CASCADE's "=>[0:1:1:2]", the document
//   label it was written from, and a name of only blanks count as none), or whose name another usage of the same
//   parent also has, gets the client's form instead: its reference's alias with ".K",
//   K counting that reference's usages in that parent in file order (the next free
//   number when a named usage of that parent already has that alias);
// - the product definitions that no usage has as its child: the window's roots, in
//   file order.
// A part used in several places stays one reference with one instance per usage.
#pragma once

#include <string>
#include <vector>

#include "StepImport.h"
#include "StructureFile.h"

namespace plan {

struct ImportedStructure {
  std::vector<ComponentEntry> references;  // in file order
  std::vector<ComponentEntry> instances;   // in file order; of and in index references
  std::vector<int> roots;                  // indexes of references
};

// Maps `structure`; a cycle of usages throws FileError naming `shown` and the entity of
// the usage that closes it.
ImportedStructure MapStepStructure(const StepStructure& structure, const std::string& shown);

}  // namespace plan
