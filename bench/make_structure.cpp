// sorvel_make_structure FAMILY OCCURRENCES [SEED]: writes a scale-benchmark structure
// (ScaleStructures.h: families A, B and C) to standard output as a sorvel-plan
// structure file, streamed one entry per line so that 500k occurrences need no document
// in memory. The top has the id "top" (alias "Top"); references are "r1", "r2"...,
// instances "i0", "i1"...; every component carries "isStandard" (true for the standard
// parts), the window shows the top expanded, and the operation reuses standard parts
// and lists every reference and instance once under selectors 1 and 2, so that
//   sorvel-plan FILE -c "set top duplicate" -c "std-option 2 reuse" -c "after-simulate"
// runs the bulk passes over the whole structure.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "ScaleStructures.h"

namespace {

std::string ReferenceId(int index) { return index == 0 ? "top" : "r" + std::to_string(index); }
std::string InstanceId(int index) { return "i" + std::to_string(index); }

// The aliases are of our own making (letters, digits and dots); quoting still escapes
// what JSON needs, so that a change of naming cannot write a broken file.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void Rows(const sorvel_bench::StructureDescription& d, const char* selector, bool last) {
  std::printf("    \"%s\": [\n", selector);
  const std::size_t total = d.references.size() + d.instances.size();
  std::size_t written = 0;
  for (std::size_t i = 0; i < d.references.size(); ++i)
    std::printf("      [%s, null]%s\n", Quoted(ReferenceId(int(i))).c_str(), ++written < total ? "," : "");
  for (std::size_t i = 0; i < d.instances.size(); ++i)
    std::printf("      [%s, null]%s\n", Quoted(InstanceId(int(i))).c_str(), ++written < total ? "," : "");
  std::printf("    ]%s\n", last ? "" : ",");
}

int Usage() {
  std::fputs("usage: sorvel_make_structure FAMILY OCCURRENCES [SEED]\n"
             "  FAMILY       A (one reference per level, used 5 times in the one above),\n"
             "               B (a realistic assembly with standard parts), C (one bolt under\n"
             "               2,000 sub-assemblies; OCCURRENCES rounded to bolts)\n"
             "  OCCURRENCES  the size asked, e.g. 100000 (the nearest the family allows)\n"
             "  SEED         for B (default 1)\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) return Usage();
  sorvel_bench::Family family;
  if (!sorvel_bench::ParseFamily(argv[1], family)) return Usage();
  char* end = nullptr;
  const long occurrences = std::strtol(argv[2], &end, 10);
  if (!end || *end || occurrences < 1) return Usage();
  unsigned long long seed = 1;
  if (argc == 4) {
    seed = std::strtoull(argv[3], &end, 10);
    if (!end || *end) return Usage();
  }

  sorvel_bench::StructureDescription d;
  try {
    d = sorvel_bench::Describe(family, occurrences, seed);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sorvel_make_structure: %s\n", e.what());
    return 2;
  }

  std::printf("{\n  \"description\": \"Scale family %s, %ld occurrences, %zu references, %zu instances, %d levels, "
              "seed %llu.\",\n",
              sorvel_bench::FamilyName(family), d.occurrences, d.references.size(), d.instances.size(), d.depth, seed);
  std::printf("  \"references\": [\n");
  for (std::size_t i = 0; i < d.references.size(); ++i)
    std::printf("    {\"id\": %s, \"alias\": %s, \"isStandard\": %s}%s\n", Quoted(ReferenceId(int(i))).c_str(),
                Quoted(d.references[i].alias).c_str(), d.references[i].standard ? "true" : "false",
                i + 1 < d.references.size() ? "," : "");
  std::printf("  ],\n  \"instances\": [\n");
  for (std::size_t i = 0; i < d.instances.size(); ++i) {
    const auto& use = d.instances[i];
    std::printf("    {\"id\": %s, \"alias\": %s, \"of\": %s, \"in\": %s, \"isStandard\": %s}%s\n",
                Quoted(InstanceId(int(i))).c_str(), Quoted(use.alias).c_str(), Quoted(ReferenceId(use.of)).c_str(),
                Quoted(ReferenceId(use.in)).c_str(),
                d.references[static_cast<std::size_t>(use.of)].standard ? "true" : "false",
                i + 1 < d.instances.size() ? "," : "");
  }
  std::printf("  ],\n  \"window\": {\"root\": \"top\", \"expanded\": true},\n");
  std::printf("  \"operation\": {\n    \"reuseStandard\": true,\n    \"rows\": {\n");
  Rows(d, "1", false);
  Rows(d, "2", true);
  std::printf("    }\n  }\n}\n");
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::perror("sorvel_make_structure: writing the file");
    return 1;
  }
  return 0;
}
