// The JSON document written as a stream must be the very bytes nlohmann's dump of the
// whole document gives: the writer's frame on hand-picked values, and the tool's report
// on generated structures and commands (with aliases holding every character from
// U+0000 to U+00A0), streamed against the document built whole.
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Commands.h"
#include "CopyCheck.h"
#include "CopyCommands.h"
#include "CopyResult.h"
#include "CopySession.h"
#include "GeneratedPlans.h"
#include "JsonStream.h"
#include "Names.h"
#include "PlanJson.h"
#include "PlanPrinter.h"
#include "Runner.h"
#include "StructureFile.h"
#include "Why.h"
#include "WorldBuilder.h"

namespace {

using Json = nlohmann::ordered_json;

// Writes `value` through the stream's frame down to `frame` levels, whole below.
void Framed(plan::JsonStream& out, const Json& value, int frame) {
  if (frame <= 0 || !value.is_structured()) {
    out.Value(value);
    return;
  }
  if (value.is_object()) {
    out.BeginObject();
    for (auto it = value.begin(); it != value.end(); ++it) {
      out.Key(it.key());
      Framed(out, it.value(), frame - 1);
    }
  } else {
    out.BeginArray();
    for (const Json& each : value) Framed(out, each, frame - 1);
  }
  out.End();
}

// Equal texts, or where they first differ (a diff of whole documents is too large to show).
testing::AssertionResult SameText(const std::string& got, const std::string& expected) {
  if (got == expected) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return testing::AssertionFailure() << "they differ at byte " << at << " (of " << got.size() << " and "
                                     << expected.size() << "):\n  got      " << testing::PrintToString(got.substr(from, 80))
                                     << "\n  expected " << testing::PrintToString(expected.substr(from, 80));
}

std::string Streamed(const Json& value, int frame, int* pieces = nullptr,
                     plan::JsonLayout layout = plan::JsonLayout::Indented) {
  std::string text;
  plan::JsonStream out(
      [&](const std::string& piece) {
        text += piece;
        if (pieces) ++*pieces;
      },
      layout);
  Framed(out, value, frame);
  EXPECT_EQ(out.Depth(), 0u);
  return text;
}

TEST(JsonStream, WritesWhatTheWholeDumpWritesAtEveryDepthOfFrame) {
  std::string controls;
  for (int c = 0; c < 0x80; ++c) controls += static_cast<char>(c);
  for (int c = 0x80; c <= 0xA0; ++c) controls += "\xC2" + std::string(1, static_cast<char>(c));
  const std::string invalid = "a\xFF" "b\xC2";  // not UTF-8: replaced
  const std::vector<Json> values = {
      Json::object(),
      Json::array(),
      Json::array({Json::object(), Json::array(), nullptr, 0, -7, true, "x"}),
      Json({{"a", Json::object()}, {"b", Json::array()}, {"c", Json::array({Json::array({Json::array()})})}}),
      Json({{controls, controls}, {"nested", {{"deeper", Json::array({controls, invalid, {{invalid, 1}}})}}}}),
      Json({{"formatVersion", 5}, {"commands", Json::array({{{"command", "set top duplicate"}, {"result", nullptr}}})}}),
  };
  // Compact: the dump without an indent, controls as the dump leaves them, no line break
  // at the end.
  const auto compact = [](const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
  for (std::size_t i = 0; i < values.size(); ++i)
    for (int frame = 0; frame <= 4; ++frame) {
      EXPECT_TRUE(SameText(Streamed(values[i], frame), plan::DumpedJson(values[i]) + "\n"))
          << "value " << i << ", frame " << frame;
      EXPECT_TRUE(SameText(Streamed(values[i], frame, nullptr, plan::JsonLayout::Compact), compact(values[i])))
          << "compact, value " << i << ", frame " << frame;
    }

  // A document larger than the writer's block reaches the sink in pieces, the same bytes.
  Json large = Json::array();
  for (int i = 0; i < 20000; ++i) large.push_back({{"component", "i" + std::to_string(i)}, {"alias", controls}});
  int pieces = 0;
  EXPECT_TRUE(SameText(Streamed(large, 1, &pieces), plan::DumpedJson(large) + "\n"));
  EXPECT_GT(pieces, 1);
  pieces = 0;
  EXPECT_TRUE(SameText(Streamed(large, 2, &pieces, plan::JsonLayout::Compact), compact(large)));
  EXPECT_GT(pieces, 1);
}

// Every alias of a generated file gets one more character of U+0000 to U+00A0 in front,
// written as a JSON escape.
std::string WithEscapes(std::string file) {
  const std::string key = R"("alias": ")";
  int next = 0;
  for (std::size_t at = file.find(key); at != std::string::npos; at = file.find(key, at + key.size())) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", next);
    file.insert(at + key.size(), escape);
    next = (next + 1) % 0xA1;
  }
  return file;
}

struct ReportRun {
  std::string text;    // the streamed document
  Json lastCommand;    // the report's last command, once the commands ran
  std::vector<std::string> releaseProblems;
};

// The commands run on a new session of `file`, its report streamed or built whole.
ReportRun RunReport(const std::string& file, const std::vector<std::string>& commands, bool stream) {
  ReportRun run;
  const plan::StructureModel model = plan::LoadStructureText(file, "generated.json");
  plan::Scene scene = plan::BuildScene(model);
  {
    plan::CopySession session(model, scene);
    session.Start();
    plan::RecordCauses(session);
    const plan::NameResolver names(session);
    plan::JsonReport report(session);
    if (stream) report.Stream([&](const std::string& piece) { run.text += piece; });
    const plan::Painter painter{false};
    std::ostringstream answers;
    plan::Runner runner(session, painter, answers, &report);
    for (const std::string& line : commands) {
      const plan::ParsedLine parsed = plan::ParseCommand(line, "generated", names);
      EXPECT_TRUE(parsed.command) << line << ": " << parsed.error;
      if (parsed.command) runner.Run(*parsed.command, false);
    }
    run.lastCommand = report.LastCommand();
    const plan::CopyResult copy(session, runner.Edits());
    const std::vector<plan::CopyProblem> problems = plan::CheckCopy(session, copy);
    if (stream) {
      report.Copy(runner.Edits(), copy, problems);
      report.Finish();
    } else {
      // The copy as its commands give it whole: the streamed rows must match it too.
      report.Copy(plan::CopyJson(session, runner.Edits(), copy, problems));
      run.text = plan::DumpedJson(report.Document()) + "\n";
    }
    run.releaseProblems = session.ReleaseProblems();
  }
  return run;
}

TEST(JsonStream, TheReportStreamedIsTheDocumentBuiltWhole) {
  std::mt19937 random(23);
  for (int k = 0; k < 150 && !HasFailure(); ++k) {
    plantest::Generated generated = plantest::Generate(random);
    generated.file = WithEscapes(generated.file);
    // Answers that list and explain objects, and a plan in a command's entry.
    generated.commands.insert(generated.commands.begin() + 1, "roots");
    generated.commands.push_back("why r1");
    generated.commands.push_back("show");
    if (k % 3 == 0) generated.commands.push_back("check");
    const ReportRun whole = RunReport(generated.file, generated.commands, false);
    const ReportRun streamed = RunReport(generated.file, generated.commands, true);
    std::string shown;
    for (const std::string& line : generated.commands) shown += line + "; ";
    ASSERT_TRUE(SameText(streamed.text, whole.text)) << generated.file << "\n" << shown;
    const Json document = Json::parse(whole.text);
    EXPECT_EQ(streamed.lastCommand, document["commands"].back()) << shown;
    EXPECT_EQ(whole.lastCommand, streamed.lastCommand);
    EXPECT_TRUE(document.contains("copy"));
    EXPECT_EQ(whole.releaseProblems, std::vector<std::string>{});
    EXPECT_EQ(streamed.releaseProblems, std::vector<std::string>{});
  }
}

}  // namespace
