// sorvel_make_structure FAMILY SIZE [SEED]: writes a scale-benchmark structure
// (ScaleStructures.h: families A, B and C, and the structures of the quadratic cases) to
// standard output as a sorvel-plan structure file, streamed one entry per line so that
// 500k occurrences need no document in memory. The first reference has the id "top";
// references are "r1", "r2"..., instances "i0", "i1"...; every component carries
// "isStandard" (true for the standard parts), a representation its nature, the window
// shows the roots expanded (the top, or every root of FlatRoots as a component set of
// roots), and the operation reuses standard parts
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
  std::fputs("usage: sorvel_make_structure FAMILY SIZE [SEED]\n"
             "  FAMILY  A (one reference per level, used 5 times in the one above),\n"
             "          B (a realistic assembly with standard parts), C (one bolt under\n"
             "          2,000 sub-assemblies; SIZE rounded to bolts): SIZE occurrences,\n"
             "          the nearest the family allows;\n"
             "          BoltPerSub (one bolt in each of SIZE sub-assemblies),\n"
             "          SharedMandatoryRep, SharedOnceRep (SIZE parts sharing one\n"
             "          mandatory or once-instantiable representation), FlatRoots (SIZE\n"
             "          references, each a window root)\n"
             "  SIZE    e.g. 100000\n"
             "  SEED    for B (default 1)\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) return Usage();
  sorvel_bench::Family family;
  if (!sorvel_bench::ParseFamily(argv[1], family)) return Usage();
  char* end = nullptr;
  const long size = std::strtol(argv[2], &end, 10);
  if (!end || *end || size < 1) return Usage();
  unsigned long long seed = 1;
  if (argc == 4) {
    seed = std::strtoull(argv[3], &end, 10);
    if (!end || *end) return Usage();
  }

  sorvel_bench::StructureDescription d;
  try {
    d = sorvel_bench::Describe(family, size, seed);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sorvel_make_structure: %s\n", e.what());
    return 2;
  }

  std::printf("{\n  \"description\": \"Scale family %s, %ld occurrences, %zu references, %zu instances, %d levels, "
              "seed %llu.\",\n",
              sorvel_bench::FamilyName(family), d.occurrences, d.references.size(), d.instances.size(), d.depth, seed);
  std::printf("  \"references\": [\n");
  for (std::size_t i = 0; i < d.references.size(); ++i) {
    const auto& reference = d.references[i];
    const char* nature = reference.nature == 1   ? ", \"mandatory\": true"
                         : reference.nature == 2 ? ", \"onceInstantiable\": true"
                                                 : "";
    std::printf("    {\"id\": %s, \"alias\": %s, \"isStandard\": %s%s%s}%s\n", Quoted(ReferenceId(int(i))).c_str(),
                Quoted(reference.alias).c_str(), reference.standard ? "true" : "false",
                reference.representation ? ", \"representation\": true" : "", nature,
                i + 1 < d.references.size() ? "," : "");
  }
  std::printf("  ],\n  \"instances\": [\n");
  for (std::size_t i = 0; i < d.instances.size(); ++i) {
    const auto& use = d.instances[i];
    std::printf("    {\"id\": %s, \"alias\": %s, \"of\": %s, \"in\": %s, \"isStandard\": %s}%s\n",
                Quoted(InstanceId(int(i))).c_str(), Quoted(use.alias).c_str(), Quoted(ReferenceId(use.of)).c_str(),
                Quoted(ReferenceId(use.in)).c_str(),
                d.references[static_cast<std::size_t>(use.of)].standard ? "true" : "false",
                i + 1 < d.instances.size() ? "," : "");
  }
  if (d.roots.size() == 1) {
    std::printf("  ],\n  \"window\": {\"root\": %s, \"expanded\": true},\n", Quoted(ReferenceId(d.roots[0])).c_str());
  } else {
    std::printf("  ],\n  \"window\": {\"expanded\": true, \"roots\": [\n");
    for (std::size_t i = 0; i < d.roots.size(); ++i)
      std::printf("    %s%s\n", Quoted(ReferenceId(d.roots[i])).c_str(), i + 1 < d.roots.size() ? "," : "");
    std::printf("  ]},\n");
  }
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
