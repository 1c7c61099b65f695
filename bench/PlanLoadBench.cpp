// The load of structure files by sorvel-plan's input layer at growing sizes, each as a
// ratio to the JSON parse of the same text (the counter `ratio`): a ratio that stays
// flat as the size grows is a load linear in the file.
//
//   BM_LoadCommands/N   a file of N commands: their places come from one pass
//   BM_RefuseUnknownId/N  N references and an instance naming an id close to none of
//                       them: the "did you mean" search over every id, then the refusal
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "StructureFile.h"

namespace {

std::string WithCommands(long count) {
  std::string text = "{\"references\": [{\"id\": \"top\", \"alias\": \"Top\"}], \"window\": {\"root\": \"top\"},\n"
                     "\"commands\": [";
  for (long i = 0; i < count; ++i) text += std::string(i ? "," : "") + "\n  \"allowed top\"";
  return text + "]}\n";
}

std::string WithUnknownId(long count) {
  std::string text = "{\"references\": [{\"id\": \"top\", \"alias\": \"Top\"}";
  for (long i = 0; i < count; ++i) text += ",\n{\"id\": \"part-" + std::to_string(1000000 + i) + "\", \"alias\": \"P\"}";
  return text + "],\n\"instances\": [{\"id\": \"u\", \"alias\": \"U\", \"of\": \"gearbox-housing\", \"in\": \"top\"}],\n" +
         "\"window\": {\"root\": \"top\"}}\n";
}

// The mean seconds of a JSON parse of `text`, the baseline of its size.
double ParseSeconds(const std::string& text) {
  constexpr int kRuns = 5;
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kRuns; ++k) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

template <class Load>
void Measure(benchmark::State& state, const std::string& text, Load load) {
  const double baseline = ParseSeconds(text);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    load();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["ratio"] = total / static_cast<double>(state.iterations()) / baseline;
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_LoadCommands(benchmark::State& state) {
  const std::string text = WithCommands(state.range(0));
  Measure(state, text, [&] {
    plan::StructureModel model = plan::LoadStructureText(text, "commands.json");
    benchmark::DoNotOptimize(model);
  });
}
BENCHMARK(BM_LoadCommands)->Arg(3000)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_RefuseUnknownId(benchmark::State& state) {
  const std::string text = WithUnknownId(state.range(0));
  Measure(state, text, [&] {
    try {
      (void)plan::LoadStructureText(text, "unknown.json");
      state.SkipWithError("the unknown id was accepted");
    } catch (const plan::FileError& refused) {
      benchmark::DoNotOptimize(refused);
    }
  });
}
BENCHMARK(BM_RefuseUnknownId)->Arg(10000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
