// The load of a large STEP file by sorvel-plan's input layer: a generated AP214 file of
// 5,000 products and 50,000 assembly usages (a top assembly, 50 sub-assemblies that
// use 999 parts each out of 4,949, so parts are shared between sub-assemblies), read
// with Open CASCADE (no geometry transferred) and then mapped and checked into a
// structure model, as `sorvel-plan FILE.stp` does before it builds anything.
//
//   sorvel_step_bench                      the benchmarks
//   sorvel_step_bench --write-step FILE    write the generated file and stop
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "StepImport.h"
#include "StructureFile.h"

namespace {

constexpr int kProducts = 5000;
constexpr int kSubAssemblies = 50;
constexpr int kUsesPerSub = 999;  // 50 + 50 * 999 = 50,000 usages

// Entity numbers: product k has PRODUCT #(10+4k), formation #(11+4k), definition
// #(12+4k); the usages follow the products.
void WriteGeneratedStep(std::ostream& out) {
  out << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('generated assembly'),'2;1');\n"
         "FILE_NAME('large.stp','2026-01-01T00:00:00',(''),(''),'','','');\n"
         "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n"
         "#1=APPLICATION_CONTEXT('automotive design');\n"
         "#2=PRODUCT_CONTEXT('',#1,'mechanical');\n"
         "#3=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');\n";
  auto definition = [](int k) { return 12 + 4 * k; };
  for (int k = 0; k < kProducts; ++k) {
    const int base = 10 + 4 * k;
    const char* kind = k == 0 ? "Assembly" : k <= kSubAssemblies ? "Sub-assembly" : "Part";
    out << '#' << base << "=PRODUCT('P-" << k << "','" << kind << ' ' << k << "','',(#2));\n"
        << '#' << base + 1 << "=PRODUCT_DEFINITION_FORMATION('A','',#" << base << ");\n"
        << '#' << base + 2 << "=PRODUCT_DEFINITION('design','',#" << base + 1 << ",#3);\n";
  }
  long entity = 10 + 4L * kProducts;
  const int parts = kProducts - 1 - kSubAssemblies;
  for (int s = 1; s <= kSubAssemblies; ++s)
    out << '#' << entity++ << "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('U','Sub " << s << "','',#" << definition(0) << ",#"
        << definition(s) << ",$);\n";
  for (int s = 1; s <= kSubAssemblies; ++s)
    for (int j = 0; j < kUsesPerSub; ++j) {
      const int part = 1 + kSubAssemblies + (s * 97 + j) % parts;
      // Every fourth usage has no name: it gets the client's form.
      out << '#' << entity++ << "=NEXT_ASSEMBLY_USAGE_OCCURRENCE('U','" << (j % 4 == 0 ? "" : "Use " + std::to_string(j))
          << "','',#" << definition(s) << ",#" << definition(part) << ",$);\n";
    }
  out << "ENDSEC;\nEND-ISO-10303-21;\n";
}

// The generated file, written once per process and removed at exit.
const std::string& GeneratedFile() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/sorvel-step-bench-" + std::to_string(getpid()) + ".stp";
    std::ofstream out(name, std::ios::binary);
    WriteGeneratedStep(out);
    std::atexit([] { std::remove(GeneratedFile().c_str()); });
    return name;
  }();
  return path;
}

void BM_StepRead(benchmark::State& state) {
  const std::string& file = GeneratedFile();
  std::size_t usages = 0;
  for (auto _ : state) {
    plan::StepStructure structure = plan::ReadStepProducts(file, file, false);
    usages = structure.usages.size();
    benchmark::DoNotOptimize(structure);
  }
  state.counters["usages"] = static_cast<double>(usages);
}
BENCHMARK(BM_StepRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StepLoadModel(benchmark::State& state) {
  const std::string& file = GeneratedFile();
  std::size_t components = 0;
  for (auto _ : state) {
    plan::StructureModel model = plan::LoadStructureFile(file);
    components = model.components.size();
    benchmark::DoNotOptimize(model);
  }
  state.counters["components"] = static_cast<double>(components);
}
BENCHMARK(BM_StepLoadModel)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-step") == 0) {
    std::ofstream out(argv[2], std::ios::binary);
    WriteGeneratedStep(out);
    return out ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
