// sorvel-plan on STEP files as engineers' systems write them, each habit in a small
// Part 21 text written here: product names left empty (the id filled in), names of only
// blanks, ids with blanks around them, raw 8-bit bytes in place of the standard's
// escapes, and a fastener flagged standard on its reference, not on each use.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PlanRun.h"
#include "StepWriter.h"

namespace {

using namespace plantest;
using nlohmann::json;

// The structure a STEP file becomes, as --export-structure writes it.
json Exported(const std::vector<std::string>& args, Outcome* run = nullptr) {
  std::vector<std::string> all{"--export-structure"};
  all.insert(all.end(), args.begin(), args.end());
  const Outcome exported = RunPlan(all);
  EXPECT_EQ(exported.status, 0) << exported.err;
  if (run) *run = exported;
  const json structure = json::parse(exported.out, nullptr, false);
  return structure.is_discarded() ? json() : structure;
}

std::vector<std::string> Aliases(const json& structure, const char* list) {
  std::vector<std::string> aliases;
  for (const json& entry : structure[list]) aliases.push_back(entry["alias"].get<std::string>());
  return aliases;
}

// Systems that leave PRODUCT.name empty and fill in PRODUCT.id: the id names the part,
// so that its rows can be read and addressed by path. A name of only blanks is no name,
// for products and usages alike (' ' from two systems).
TEST(StepHabits, AnEmptyOrBlankNameFallsBackToTheIdAndABlankUsageNameIsNone) {
  Scratch scratch;
  const std::string step = scratch.File("unnamed.stp");
  WriteFile(step, steptest::Part21Text({{"ASM-100", ""}, {"PLATE-200", ""}, {"BOLT-300", "   "}, {"", ""}},
                                       {{0, 1, ""}, {0, 2, " "}, {1, 2, "Bolt"}, {0, 3, "\t"}}));
  const json structure = Exported({step});
  EXPECT_EQ(Aliases(structure, "references"),
            (std::vector<std::string>{"ASM-100", "PLATE-200", "BOLT-300", "product"}));
  EXPECT_EQ(Aliases(structure, "instances"),
            (std::vector<std::string>{"PLATE-200.1", "BOLT-300.1", "Bolt", "product.1"}));

  const Outcome run = RunPlan({step, "-c", "set ASM-100/PLATE-200.1/Bolt duplicate", "-c", "children ASM-100"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("ASM-100/PLATE-200.1/Bolt  unset -> duplicate   (the command)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("BOLT-300.1 (BOLT-300)\n"), std::string::npos) << run.out;
}

// Ids keep the blanks around them, as the file has them; a name that fits no id is
// tried once more with the blanks around it and around the ids left out, and every
// candidate shows its exact id.
TEST(StepHabits, AnIdWithBlanksAroundItIsFoundByItsTrimmedNameAndShownExactly) {
  Scratch scratch;
  const std::string step = scratch.File("blanks.stp");
  WriteFile(step, steptest::Part21Text({{"ASM", "Assembly"}, {"M3x25 SHCS ", "Screw"}, {" NUT", "Nut"},
                                        {"PIN ", "Pin"}, {" PIN", "Pin too"}},
                                       {{0, 1, ""}, {0, 2, ""}, {0, 3, ""}, {0, 4, ""}}));
  const json structure = Exported({step});
  ASSERT_EQ(structure["references"].size(), 5u);
  EXPECT_EQ(structure["references"][1]["id"], "M3x25 SHCS ");

  struct Case {
    std::string name;
    int status;
    std::string found;  // in standard output, or in standard error when refused
  };
  const std::vector<Case> cases{
      {"M3x25 SHCS ", 0, "Assembly/Screw.1"},  // exactly
      {"M3x25 SHCS", 0, "Assembly/Screw.1"},   // trimmed
      {"  NUT ", 0, "Assembly/Nut.1"},
      {"M3x25 SHC", 2, "id \"M3x25 SHCS \"  Screw"},
      {"PIN", 2, "(id \"PIN \")"},
      {"PIN", 2, "(id \" PIN\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = RunPlan({step, "-c", "occurrences \"" + c.name + "\""});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.found), std::string::npos) << run.out << run.err;
  }
  const Outcome ambiguous = RunPlan({step, "-c", "allowed PIN"});
  EXPECT_NE(ambiguous.err.find("ambiguous name \"PIN\"; it names 2 components"), std::string::npos) << ambiguous.err;
}

// A system that writes its Cyrillic part names as raw CP1251 bytes: without a code page,
// every byte that is not UTF-8 is kept as \xNN, so that eight parts keep eight names,
// and one warning names the file and the first entity; with --step-codepage CP1251 the
// names read as written.
TEST(StepHabits, RawEightBitNamesStayDistinctAndReadInTheirCodePage) {
  const std::vector<std::string> names{"Корпус", "Крышка", "Вал", "Втулка", "Шайба", "Гайка", "Болт", "Шпилька"};
  // CP1251 of each name: the Cyrillic letters А..я are 0xC0..0xFF in order, Ё/ё apart.
  auto cp1251 = [](const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); i += 2) {
      const unsigned point = ((static_cast<unsigned char>(utf8[i]) & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      out += static_cast<char>(point - 0x410 + 0xC0);
    }
    return out;
  };
  std::vector<steptest::Part21Product> products{{"ASM", "Assembly"}};
  std::vector<steptest::Part21Usage> usages;
  for (std::size_t k = 0; k < names.size(); ++k) {
    products.push_back({"P" + std::to_string(k + 1), cp1251(names[k])});
    usages.push_back({0, static_cast<int>(k + 1), ""});
  }
  Scratch scratch;
  const std::string step = scratch.File("cyrillic.stp");
  WriteFile(step, steptest::Part21Text(products, usages));

  Outcome kept;
  const json raw = Exported({step}, &kept);
  const std::vector<std::string> aliases = Aliases(raw, "references");
  ASSERT_EQ(aliases.size(), 9u);
  EXPECT_EQ(std::set<std::string>(aliases.begin(), aliases.end()).size(), 9u);
  EXPECT_EQ(aliases[1], "\\xCA\\xEE\\xF0\\xEF\\xF3\\xF1");  // Корпус, byte by byte
  for (const std::string& alias : aliases)
    for (unsigned char c : alias) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << alias;
  EXPECT_EQ(kept.err, "sorvel-plan: warning: " + step +
                          ": #13 and 7 more entities hold bytes that are not UTF-8 (raw 8-bit text, not the "
                          "standard's escapes): each such byte is read as \\xNN, so that no two names become one; "
                          "--step-codepage NAME reads them in the file's code page (such as CP1251)\n");

  for (const char* page : {"CP1251", "cp1251"}) {
    Outcome read;
    const json decoded = Exported({step, "--step-codepage", page}, &read);
    EXPECT_EQ(read.err, "");
    std::vector<std::string> expected{"Assembly"};
    expected.insert(expected.end(), names.begin(), names.end());
    EXPECT_EQ(Aliases(decoded, "references"), expected) << page;
  }
  const Outcome unknown = RunPlan({step, "--step-codepage", "KOI8-R"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown code page \"KOI8-R\" for --step-codepage; use CP1250, CP1251"),
            std::string::npos)
      << unknown.err;
  // Every code page the option offers is one the reader takes.
  const std::size_t listed = unknown.err.find("; use ");
  ASSERT_NE(listed, std::string::npos);
  std::string list = unknown.err.substr(listed + 6);
  list = list.substr(0, list.find('\n'));
  int offered = 0;
  for (std::size_t from = 0; from < list.size(); ++offered) {
    const std::size_t comma = std::min(list.find(", ", from), list.size());
    const std::string page = list.substr(from, comma - from);
    from = comma + 2;
    const Outcome taken = RunPlan({step, "--step-codepage", page, "-c", "roots"});
    EXPECT_EQ(taken.status, 0) << page << ": " << taken.err;
    EXPECT_EQ(taken.err, "") << page;
  }
  EXPECT_GE(offered, 20);
  // A UTF-8 file is read as it is, with no warning.
  const std::string utf8 = scratch.File("utf8.stp");
  WriteFile(utf8, steptest::Part21Text({{"ASM", names[0]}}, {}));
  Outcome plain;
  EXPECT_EQ(Aliases(Exported({utf8}, &plain), "references"), std::vector<std::string>{names[0]});
  EXPECT_EQ(plain.err, "");
}

// The engineer flags the fastener's reference, not each of its uses: "standard": true (or
// "isStandard") on a reference makes every use standard, in an overlay of a STEP file
// and in a structure file; a use's own flag still says otherwise.
TEST(StepHabits, AStandardReferenceMakesEveryUseStandard) {
  std::vector<steptest::Part21Product> products{{"TOP", "Top"}, {"M3-HEATSET", "M3 Heatset"}, {"PLATE", "Plate"}};
  std::vector<steptest::Part21Usage> usages{{0, 2, "Plate"}};
  for (int k = 0; k < 13; ++k) usages.push_back({k < 10 ? 2 : 0, 1, ""});
  Scratch scratch;
  const std::string step = scratch.File("heatsets.stp");
  WriteFile(step, steptest::Part21Text(products, usages));
  const std::string overlay = scratch.File("heatsets.json");
  for (const char* flag : {"\"standard\": true", "\"isStandard\": 1"}) {
    SCOPED_TRACE(flag);
    WriteFile(overlay, "{\"import\": \"heatsets.stp\", \"references\": [{\"name\": \"M3-HEATSET\", " +
                           std::string(flag) + "}], \"operation\": {\"reuseStandard\": true}}");
    const Outcome run = RunPlan({overlay, "-c", "set Top duplicate", "-c", "after-simulate"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("> after-simulate\nok\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("13 changed: reuse 13\n"), std::string::npos) << run.out;
  }

  // In a structure file, a use that says it is no standard part stays so; when every
  // use says so, a bulk pass says in one line that only references are flagged.
  const std::string file = scratch.File("flags.json");
  auto write = [&](const char* second, const char* third) {
    WriteFile(file, std::string("{\"references\": [{\"id\": \"top\", \"alias\": \"Top\"},"
                                " {\"id\": \"m3\", \"alias\": \"M3\", \"standard\": true}],"
                                " \"instances\": [{\"id\": \"m3.1\", \"alias\": \"M3.1\", \"of\": \"m3\", \"in\": \"top\", "
                                "\"isStandard\": false}, {\"id\": \"m3.2\", \"alias\": \"M3.2\", \"of\": \"m3\", \"in\": "
                                "\"top\"") + second + "}, {\"id\": \"m3.3\", \"alias\": \"M3.3\", \"of\": \"m3\", \"in\": \"top\"" +
                                third + "}], \"window\": {\"root\": \"top\"}, \"operation\": {\"reuseStandard\": true}}");
  };
  write("", "");
  const Outcome mixed = RunPlan({file, "-c", "set Top duplicate", "-c", "after-simulate"});
  EXPECT_EQ(mixed.status, 0) << mixed.err;
  // The pass takes the flagged use; the other uses follow it, as the rules have it.
  EXPECT_NE(mixed.out.find("  Top/M3.1  duplicate -> reuse   (another use of M3.2)\n"
                           "  Top/M3.2  duplicate -> reuse   (a row of the pass)\n"),
            std::string::npos)
      << mixed.out;
  EXPECT_EQ(mixed.out.find("note:"), std::string::npos) << mixed.out;

  write(", \"isStandard\": false", ", \"isStandard\": 0");
  const Outcome none = RunPlan({file, "-c", "set Top duplicate", "-c", "after-simulate"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.out.find("> after-simulate\nok\nnote: only references are flagged standard (\"m3\"), and the bulk "
                          "passes take flagged instances: none is, as each use of them says \"isStandard\": false or "
                          "they have none\n  no status changed\n"),
            std::string::npos)
      << none.out;

  WriteFile(file, "{\"references\": [{\"id\": \"top\", \"alias\": \"Top\", \"standard\": true, \"isStandard\": true}],"
                  " \"window\": {\"root\": \"top\"}}");
  const Outcome both = RunPlan({file});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("\"standard\" and \"isStandard\" say the same: give one of them (at /references/0/standard)"),
            std::string::npos)
      << both.err;
}

}  // namespace
