// The desk that the page's module runs, in process: on generated structures and random
// steps, undo restores every stored status of each earlier point exactly (a status not
// stored before is gone again), redo restores each later one, a try leaves the store as
// it was and answers as the run does, and the script, like the structure with its
// decisions, replays to the same store; its answers are the tool's JSON entries. Every
// desk ends with the tool's release check.
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CopyCheck.h"
#include "CopyCommands.h"
#include "CopyResult.h"
#include "CopySession.h"
#include "Desk.h"
#include "GeneratedPlans.h"
#include "PlanJson.h"
#include "Runner.h"
#include "StandinDesk.h"
#include "StructureFile.h"
#include "Why.h"
#include "WorldBuilder.h"

namespace {

using Json = nlohmann::ordered_json;
using plantest::Generate;
using plantest::Generated;
using plantest::Stored;

// The desk's stored statuses (GeneratedPlans.h).
std::vector<std::optional<short>> StoredOf(plan::Desk& desk) {
  return plantest::StoredUpToLast(desk.Session()->World());
}

// The stored statuses of the components the structure file names, in file order: what
// a structure file can carry (not a root occurrence's, which no file names).
std::vector<std::optional<short>> StoredOfFile(plan::Desk& desk) {
  std::vector<std::optional<short>> stored;
  for (standin::Object* object : desk.Session()->GetScene().objects)
    stored.push_back(standin::StoredAttribute(desk.Session()->World(), object, "duplicationStatus"));
  return stored;
}

void ExpectReleased(plan::Desk& desk) {
  const std::vector<std::string> problems = desk.Session()->ReleaseProblems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

// A random step of the generated structure's names.
std::string RandomLine(std::mt19937& random, const Generated& generated) {
  std::vector<std::string> lines = generated.commands;
  lines.push_back("after-simulate");
  lines.push_back("std-option 1 duplicate");
  return lines[std::uniform_int_distribution<std::size_t>(0, lines.size() - 1)(random)];
}

Json WithoutOrigin(Json entry) {
  entry.erase("origin");
  return entry;
}

TEST(Desk, UndoAndRedoRestoreEveryStoredStatusOfEachPointExactly) {
  std::mt19937 random(20);
  for (int k = 0; k < 150 && !HasFailure(); ++k) {
    const Generated generated = Generate(random);
    SCOPED_TRACE(generated.file);
    plan::Desk desk;
    ASSERT_EQ(desk.Load(generated.file, {}), std::nullopt);
    std::vector<std::vector<std::optional<short>>> points{StoredOf(desk)};
    const int steps = std::uniform_int_distribution<int>(1, 6)(random);
    for (int s = 0; s < steps; ++s) {
      const std::string line = RandomLine(random, generated);
      const Json entry = desk.Run(line);
      if (entry.contains("error")) continue;  // why-not is no step
      if (line.rfind("why-not", 0) == 0) continue;
      points.push_back(StoredOf(desk));
    }
    for (std::size_t back = points.size() - 1; back-- > 0;) {
      const Json undone = desk.Undo();
      ASSERT_TRUE(undone["ok"].get<bool>());
      ASSERT_EQ(StoredOf(desk), points[back]) << "undo to step " << back;
    }
    EXPECT_FALSE(desk.Undo()["ok"].get<bool>());
    for (std::size_t forward = 1; forward < points.size(); ++forward) {
      ASSERT_TRUE(desk.Redo()["ok"].get<bool>());
      ASSERT_EQ(StoredOf(desk), points[forward]) << "redo to step " << forward;
    }
    EXPECT_FALSE(desk.Redo()["ok"].get<bool>());
    ExpectReleased(desk);
  }
}

TEST(Desk, ATryAnswersAsTheRunAndKeepsNothing) {
  std::mt19937 random(7);
  for (int k = 0; k < 100 && !HasFailure(); ++k) {
    const Generated generated = Generate(random);
    plan::Desk desk;
    ASSERT_EQ(desk.Load(generated.file, {generated.commands.front()}), std::nullopt);
    const std::string line = RandomLine(random, generated);
    const std::vector<std::optional<short>> before = StoredOf(desk);
    // What why says of every component before the try, which must stay: the trial's
    // causes go with its writes.
    auto whys = [&] {
      std::vector<Json> answers;
      static const std::regex id("\"id\": \"([ri][0-9]+)\"");
      for (std::sregex_iterator it(generated.file.begin(), generated.file.end(), id), end; it != end; ++it)
        answers.push_back(WithoutOrigin(desk.Run("why " + (*it)[1].str())));
      return answers;
    };
    const std::vector<Json> whyBefore = whys();
    const Json tried = desk.Try(line);
    EXPECT_EQ(StoredOf(desk), before) << line;
    EXPECT_EQ(whys(), whyBefore) << line;
    EXPECT_FALSE(desk.Undo()["ok"].get<bool>()) << "a try is no step";
    EXPECT_EQ(WithoutOrigin(desk.Run(line)), WithoutOrigin(tried)) << line;
    ExpectReleased(desk);
  }
}

TEST(Desk, TheScriptReplaysToTheSameStoreWithoutTheUndoneSteps) {
  std::mt19937 random(11);
  for (int k = 0; k < 100 && !HasFailure(); ++k) {
    const Generated generated = Generate(random);
    SCOPED_TRACE(generated.file);
    std::string script;
    std::vector<std::optional<short>> end;
    {
      plan::Desk desk;
      ASSERT_EQ(desk.Load(generated.file, {generated.commands.front(), "show"}), std::nullopt);
      for (int s = 0; s < 5; ++s) desk.Run(RandomLine(random, generated));
      desk.Undo();
      desk.Undo();
      desk.Run(RandomLine(random, generated));  // drops what was undone
      desk.Redo();
      end = StoredOf(desk);
      script = desk.Script();
      ExpectReleased(desk);
    }
    ASSERT_FALSE(script.empty());
    std::vector<std::string> lines;
    for (std::size_t at = 0, next; at < script.size(); at = next + 1) {
      next = script.find('\n', at);
      ASSERT_NE(next, std::string::npos) << "every line ends";
      lines.push_back(script.substr(at, next - at));
    }
    if (generated.commands.front().rfind("why-not", 0) != 0) {
      EXPECT_EQ(lines.front(), generated.commands.front()) << "the start's commands come first";
    }
    plan::Desk replay;
    ASSERT_EQ(replay.Load(generated.file, lines), std::nullopt);
    EXPECT_EQ(StoredOf(replay), end) << script;
  }
}

TEST(Desk, TheStructureWithItsDecisionsLoadsBackToTheSameStore) {
  std::mt19937 random(5);
  for (int k = 0; k < 60 && !HasFailure(); ++k) {
    const Generated generated = Generate(random);
    SCOPED_TRACE(generated.file);
    std::string structure;
    std::vector<std::optional<short>> end;
    {
      plan::Desk desk;
      ASSERT_EQ(desk.Structure(), std::nullopt);
      ASSERT_EQ(desk.Load(generated.file, {generated.commands.front()}), std::nullopt);
      for (int s = 0; s < 4; ++s) desk.Run(RandomLine(random, generated));
      desk.Undo();
      end = StoredOfFile(desk);
      structure = desk.Structure().value();
      ExpectReleased(desk);
    }
    plan::Desk again;
    ASSERT_EQ(again.Load(structure, {}), std::nullopt) << structure;
    EXPECT_EQ(StoredOfFile(again), end) << structure;
  }
}

// Lines of every kind that answers something, on the generated structure's ids: its
// steps, the listings, the explaining commands and the copy's.
std::vector<std::string> AnswerLines(std::mt19937& random, const Generated& generated) {
  std::vector<std::string> ids;
  const std::regex id(R"re("id": "([^"]+)")re");
  for (std::sregex_iterator it(generated.file.begin(), generated.file.end(), id), end; it != end; ++it)
    ids.push_back((*it)[1]);
  auto any = [&] { return ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(random)]; };
  std::vector<std::string> lines = generated.commands;
  for (int k = 0; k < 6; ++k)
    for (const char* verb : {"allowed", "why", "children", "father", "instances", "occurrences"})
      lines.push_back(verb + (" " + any()));
  for (int k = 0; k < 4; ++k) lines.push_back("why-not " + any() + " duplicate");
  for (const char* line : {"roots", "shade", "summary", "check", "result", "show", "after-simulate"}) lines.push_back(line);
  std::shuffle(lines.begin(), lines.end(), random);
  lines.resize(12);
  return lines;
}

// The desk's runner has the JSON sink alone; the tool's has the text sink before it. A
// desk's answers, and its plan with the objects they touched, are the tool's entries.
TEST(Desk, EachAnswerIsTheToolsJsonEntryAndThePlanAndCopyTheTools) {
  std::mt19937 random(23);
  for (int k = 0; k < 60 && !HasFailure(); ++k) {
    const Generated generated = Generate(random);
    SCOPED_TRACE(generated.file);
    const std::vector<std::string> lines = AnswerLines(random, generated);
    std::vector<Json> entries;
    Json plan, copy;
    {
      const plan::StructureModel model = plan::LoadStructureText(generated.file, "generated.json");
      plan::Scene scene = plan::BuildScene(model);
      plan::CopySession session(model, scene);
      session.Start();
      plan::RecordCauses(session);
      const plan::NameResolver names(session);
      plan::JsonReport report(session);
      std::ostringstream text;
      const plan::Painter painter{false};
      plan::Runner runner(session, painter, text, &report);
      for (const std::string& line : lines) {
        const plan::ParsedLine parsed = plan::ParseCommand(line, "tool", names);
        ASSERT_TRUE(parsed.command) << line << ": " << parsed.error;
        runner.Run(*parsed.command, true);
        entries.push_back(WithoutOrigin(report.LastCommand()));
      }
      ASSERT_FALSE(text.str().empty());
      plan = report.Plan();
      const plan::CopyResult result(session, runner.Edits());
      copy = plan::CopyJson(session, runner.Edits(), result, plan::CheckCopy(session, result));
    }
    plan::Desk desk;
    ASSERT_EQ(desk.Load(generated.file, {}), std::nullopt);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(WithoutOrigin(desk.Run(lines[i])), entries[i]) << lines[i];
    EXPECT_EQ(desk.Plan(), plan);
    EXPECT_EQ(desk.Copy(), copy);
    ExpectReleased(desk);
  }
}

TEST(Desk, WhatCannotRunSaysWhy) {
  // (one desk at a time: the stand-in has one world)
  {
    plan::Desk idle;
    EXPECT_EQ(idle.Run("roots")["error"], "no structure is loaded");
  }
  {
    plan::Desk bad;
    const std::optional<std::string> error = bad.Load("{\"references\": [", {});
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("structure"), std::string::npos) << *error;
  }
  std::mt19937 random(3);
  const Generated generated = Generate(random);
  {
    plan::Desk desk;
    const std::optional<std::string> error = desk.Load(generated.file, {"frobnicate"});
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("frobnicate"), std::string::npos) << *error;
  }
  plan::Desk good;
  ASSERT_EQ(good.Load(generated.file, {"", "# a comment"}), std::nullopt);
  const std::vector<std::optional<short>> before = StoredOf(good);
  for (const char* line : {"frobnicate", "set nobody duplicate", "", "help", "set r0 duplicate\nset r1 reuse"}) {
    const Json answer = good.Run(line);
    EXPECT_TRUE(answer.contains("error")) << line;
    EXPECT_EQ(answer["command"], line);
  }
  EXPECT_EQ(StoredOf(good), before);
  EXPECT_EQ(good.Script(), "");
  ExpectReleased(good);
}

}  // namespace
