// Reading the product structure of a STEP file (ISO 10303-21; AP203, AP214, AP242).
//
// Only the product structure is read: every PRODUCT_DEFINITION and every
// NEXT_ASSEMBLY_USAGE_OCCURRENCE, straight from the parsed file, with no transfer of
// geometry. The solids, shells and compounds inside a part are items of its shape
// representation, not products, so they never appear here.
//
// This header does not depend on Open CASCADE. StepImport.cpp reads with it;
// StepImportMissing.cpp takes its place in a build without it and refuses every file.
#pragma once

#include <string>
#include <vector>

namespace plan {

// One product definition: the product's id and name, and the entity's number (#N).
struct StepProduct {
  std::string productId;
  std::string name;
  long entity = 0;
};

// One assembly usage: indexes into the products, its name, and its entity number.
struct StepUsage {
  int parent = -1;
  int child = -1;
  std::string name;
  long entity = 0;
};

struct StepStructure {
  std::vector<StepProduct> products;  // in file order
  std::vector<StepUsage> usages;      // in file order
  // What was read otherwise than written, each naming the file ("bike.stp: #10: ..."):
  // the escapes that decode to no printable character (StepEscapes.h).
  std::vector<std::string> warnings;
};

// Whether this build reads STEP files.
bool StepInputBuilt();

// Reads `path`; `shown` is how messages name the file. What the library prints while it
// reads goes to standard error when `verbose`, else nowhere. A file that cannot be read
// or is not a complete STEP file, or whose usages name a product definition that is not
// there, throws FileError with one message naming the file and the entity.
// `codePage` names the code page of a file whose strings hold raw 8-bit bytes (one of
// StepCodePages()); empty: the standard's encodings, and such bytes are kept as \xNN
// (StepEscapes.h), with a warning.
StepStructure ReadStepProducts(const std::string& path, const std::string& shown, bool verbose,
                               const std::string& codePage = std::string());

// ReadStepProducts in a child process, whose answer comes back through a pipe: the reader
// of Open CASCADE can crash on a damaged file (it reads memory it never wrote), and such
// a crash then refuses the file with FileError instead of ending the caller. The answer
// and every message are ReadStepProducts' own. Where the build reads no STEP, this is
// ReadStepProducts.
StepStructure ReadStepProductsApart(const std::string& path, const std::string& shown, bool verbose,
                                    const std::string& codePage = std::string());

// The code pages --step-codepage takes, in the reader's own spelling ("CP1251",
// "iso8859-5"); a name is matched in any case.
const std::vector<std::string>& StepCodePages();

// Whether `path` is to be read as STEP: a .stp, .step or .p21 name (any case), or a
// file that starts with the Part 21 header keyword.
bool IsStepPath(const std::string& path);

}  // namespace plan
