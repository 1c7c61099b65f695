// sorvel-plan's loading in process, where a test can count the work done: places in the
// document, "did you mean" suggestions, the printable form of names, and where the copy
// session shows a folder that the retrieval leaves out. Every session test ends with the tool's own release check:
// nothing the library handed out is left unreleased (a release too many aborts).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CopySession.h"
#include "Names.h"
#include "JsonPlace.h"
#include "StepEscapes.h"
#include "StructureFile.h"
#include "Text.h"
#include "WorldBuilder.h"

namespace {

using namespace plan;

// ---- Printable names ------------------------------------------------------------------------

// Every control (C0, DEL, C1) and every byte that is not well-formed UTF-8 is shown as
// \xNN; the characters at either side of each bound are left as they are.
TEST(Printable, EscapesControlsAndMalformedUtf8AtTheirBounds) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x01 \x1f", "\\x01 \\x1f"},                     // C0, its last included
      {" ~", " ~"},                                     // 0x20 and 0x7E
      {"a\x7f", "a\\x7f"},                              // DEL
      {"\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},     // C1, first and last
      {"\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},         // U+00A0 and e acute
      {"\xc0\x80\xc1\xbf", "\\xc0\\x80\\xc1\\xbf"},     // overlong two-byte forms
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},              // a surrogate
      {"\xed\x9f\xbf", "\xed\x9f\xbf"},                 // U+D7FF, the last before them
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(Printable(text), shown) << shown;
  EXPECT_EQ(PathSegment("a/b\\c"), "a\\/b\\\\c");
}

// ---- Ids -------------------------------------------------------------------------------------

// The id index across its growth: every id is found, the first of two components with
// one id keeps it (Assign gives it to the other), and the order is the ids' byte order,
// a byte above 0x7F after every ASCII one.
TEST(IdIndex, FindsEveryIdKeepsTheFirstOfTwoAndListsThemInByteOrder) {
  std::vector<ComponentEntry> components(300);
  for (std::size_t i = 0; i < components.size(); ++i) components[i].id = "c" + std::to_string(299 - i);
  components[10].id = "\xc3\xa9";
  components[11].id = "";
  components[299].id = "c5";  // already components[294]'s
  IdIndex ids;
  for (int i = 0; i < 299; ++i) EXPECT_EQ(ids.Insert(components, i), -1) << i;
  EXPECT_EQ(ids.Insert(components, 299), 294);
  EXPECT_EQ(ids.size(), 299u);
  for (int i = 0; i < 299; ++i) EXPECT_EQ(ids.Find(components, components[static_cast<std::size_t>(i)].id), i);
  EXPECT_EQ(ids.Find(components, "c300"), -1);
  EXPECT_EQ(IdIndex().Find(components, "c1"), -1);

  std::vector<std::string> sorted;
  for (int index : ids.Sorted(components)) sorted.push_back(components[static_cast<std::size_t>(index)].id);
  std::vector<std::string> expected;
  for (int i = 0; i < 299; ++i) expected.push_back(components[static_cast<std::size_t>(i)].id);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);
  EXPECT_EQ(sorted.front(), "");
  EXPECT_EQ(sorted.back(), "\xc3\xa9");

  ids.Assign(components, 299);
  EXPECT_EQ(ids.Find(components, "c5"), 299);
  EXPECT_EQ(ids.size(), 299u);
  EXPECT_EQ(ids.Sorted(components).size(), 299u);
}

// ---- Places ---------------------------------------------------------------------------------

TEST(JsonPlaces, TheElementsOfAnArrayArePlacedAsEachPointerIs) {
  const std::string text =
      "\xEF\xBB\xBF{\"a\": 1,\n \"commands\": [\"one\",\n   \"tw\xC3\xA9\", {\"x\": [1, \"]\"]},\n\t\"\\\"four\"  ]}";
  const std::vector<TextPlace> places = PlacesOfElements(text, "/commands");
  ASSERT_EQ(places.size(), 4u);
  for (std::size_t i = 0; i < places.size(); ++i) {
    const TextPlace one = PlaceOfPointer(text, "/commands/" + std::to_string(i));
    EXPECT_EQ(places[i].line, one.line) << i;
    EXPECT_EQ(places[i].column, one.column) << i;
  }
  EXPECT_EQ(places[0].line, 2);
  EXPECT_EQ(places[0].column, 15);  // the byte-order mark is no column
  EXPECT_EQ(places[2].column, 11);  // é is one column
  EXPECT_TRUE(PlacesOfElements(text, "/a").empty());
  EXPECT_TRUE(PlacesOfElements(text, "/missing").empty());
}

TEST(JsonPlaces, TheValuesWrittenMinusZeroAreKnownByPointer) {
  const std::string text = R"({"a": [0, -0, "-0", -0.0, {"b~/": -0}], "c": -1, "d": -0, "e": "\"-0"})";
  ParseProblem problem;
  std::unordered_set<std::string> zeros;
  const nlohmann::json document = ParseJson(text, problem, &zeros);
  ASSERT_FALSE(problem.failed) << problem.message;
  EXPECT_EQ(zeros, (std::unordered_set<std::string>{"/a/1", "/a/4/b~0~1", "/d"}));
  EXPECT_EQ(document["d"], 0);
}

// ---- Printable text ------------------------------------------------------------------------------

// Every character from U+0000 to U+00A0: the C0 controls, DEL and the C1 controls are
// written as their bytes escaped, every other one as it is.
TEST(PrintableText, EscapesEveryControlCharacterAndNothingElse) {
  for (unsigned point = 0; point <= 0xA0; ++point) {
    const std::string text = point < 0x80 ? std::string(1, static_cast<char>(point))
                                          : std::string{static_cast<char>(0xC0 | (point >> 6)),
                                                        static_cast<char>(0x80 | (point & 0x3F))};
    const bool control = point < 0x20 || (point >= 0x7F && point <= 0x9F);
    std::string escaped;
    for (unsigned char byte : text) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
      escaped += buffer;
    }
    EXPECT_EQ(Printable(text), control ? escaped : text) << "U+" << std::hex << point;
    // In JSON, the same controls are escaped by code point, and nothing else changes.
    const std::string json = nlohmann::json(text).dump();
    const std::string written = JsonControlsEscaped(json);
    EXPECT_EQ(nlohmann::json::parse(written), text) << "U+" << std::hex << point;
    EXPECT_EQ(written.find('\x7f'), std::string::npos) << "U+" << std::hex << point;
    if (point >= 0x7F && point <= 0x9F) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\"\\u%04x\"", point);
      EXPECT_EQ(written, buffer);
    } else {
      EXPECT_EQ(written, json) << "U+" << std::hex << point;
    }
  }
}

// ---- STEP escapes --------------------------------------------------------------------------------

// Each escape that decodes to no printable character becomes U+FFFD, with one problem
// naming its entity; good escapes, and escapes outside a string's meaning (\S\, a
// backslash written \\, a quote written ''), are left as they are.
TEST(StepEscapes, EachEscapeOfNoPrintableCharacterBecomesTheReplacementCharacter) {
  struct Case {
    const char* name;  // as written between the quotes
    const char* repaired;
    const char* problem;  // after "#7: the escape ..."; empty: left as it is
  };
  const Case cases[] = {
      {"\\X2\\00E9\\X0\\ and \\X4\\0001F600\\X0\\ \\X2\\D83DDE00\\X0\\ \\X\\E9 \\S\\a \\\\X2\\ it''s", nullptr, ""},
      {"a\\X2\\00E\\X0\\b", "a\\X2\\FFFD\\X0\\b",
       "\"\\X2\\00E\\X0\\\" has 3 hex digits, not a whole number of characters (4 each)"},
      {"\\X2\\D800\\X0\\", "\\X2\\FFFD\\X0\\", "\"\\X2\\D800\\X0\\\" encodes a lone surrogate, D800"},
      {"\\X2\\00E9DC00\\X0\\", "\\X2\\FFFD\\X0\\", "\"\\X2\\00E9DC00\\X0\\\" encodes a lone surrogate, DC00"},
      {"\\X2\\000E\\X0\\", "\\X2\\FFFD\\X0\\", "\"\\X2\\000E\\X0\\\" encodes the control character U+000E"},
      {"\\X2\\007F\\X0\\", "\\X2\\FFFD\\X0\\", "\"\\X2\\007F\\X0\\\" encodes the control character U+007F"},
      {"\\X4\\00110000\\X0\\", "\\X2\\FFFD\\X0\\", "\"\\X4\\00110000\\X0\\\" encodes U+110000, beyond Unicode"},
      {"\\X4\\0000009F\\X0\\", "\\X2\\FFFD\\X0\\", "\"\\X4\\0000009F\\X0\\\" encodes the control character U+009F"},
      {"\\X2\\ZZZZ\\X0\\", "\\X2\\FFFD\\X0\\", "\"\\X2\\ZZZZ\\X0\\\" holds \"Z\", which is no hex digit"},
      {"x\\X2\\\\X0\\", "x\\X2\\FFFD\\X0\\", "\"\\X2\\\\X0\\\" holds no character"},
      {"\\X2\\00E9", "\\X2\\FFFD\\X0\\", "\"\\X2\\00E9\" is not ended by \\X0\\"},
      {"\\X\\0A", "\\X2\\FFFD\\X0\\", "\"\\X\\0A\" encodes the control character U+000A"},
      {"\\X\\G1", "\\X2\\FFFD\\X0\\", "\"\\X\\G1\" is not followed by two hex digits"},
  };
  for (const Case& c : cases) {
    // The escape stands in the record of #7, after a comment and a reference that are
    // not its name.
    const std::string head = "DATA;\n#6=A('x');\n/* #9= '\\X2\\D800\\X0\\' */ #7 = PRODUCT(#6,'";
    const std::string text = head + c.name + "','');\n";
    EscapeRepair repair;
    const bool repaired = RepairEscapes(text, repair);
    EXPECT_EQ(repaired, c.repaired != nullptr) << c.name;
    if (!c.repaired) {
      EXPECT_TRUE(repair.problems.empty()) << c.name << ": " << repair.problems.front();
      continue;
    }
    EXPECT_EQ(repair.text, head + c.repaired + "','');\n") << c.name;
    EXPECT_EQ(repair.problems, std::vector<std::string>{std::string("#7: the escape ") + c.problem +
                                                        "; it is read as U+FFFD"})
        << c.name;
  }
}

// ---- Ranged integers ----------------------------------------------------------------------------

// Every ranged field at both ends of its range: the bounds are taken, one beyond each is
// out of range. A status and a flag are shorts; a navigate-factory answer an int; a
// selector and a navigate-factory option are shorts written as keys, and a status may
// be a word that is a number.
TEST(RangedIntegers, EveryRangedFieldTakesBothBoundsAndRefusesOneBeyond) {
  struct Field {
    const char* name;
    std::string (*document)(const std::string& value);
    long long (*stored)(const StructureModel& model);
    long long low, high;
  };
  const Field fields[] = {
      {"duplicationStatus",
       [](const std::string& v) {
         return "{\"references\": [{\"id\": \"a\", \"alias\": \"A\", \"duplicationStatus\": " + v +
                "}], \"window\": {\"root\": \"a\"}}";
       },
       [](const StructureModel& m) -> long long { return *m.At(0).duplicationStatus; }, -32768, 32767},
      {"a status word",
       [](const std::string& v) {
         return "{\"references\": [{\"id\": \"a\", \"alias\": \"A\", \"duplicationStatus\": \"" + v +
                "\"}], \"window\": {\"root\": \"a\"}}";
       },
       [](const StructureModel& m) -> long long { return *m.At(0).duplicationStatus; }, -32768, 32767},
      {"isStandard",
       [](const std::string& v) {
         return "{\"references\": [{\"id\": \"a\", \"alias\": \"A\", \"isStandard\": " + v +
                "}], \"window\": {\"root\": \"a\"}}";
       },
       [](const StructureModel& m) -> long long { return *m.At(0).isStandard; }, -32768, 32767},
      {"an instance's isStandard",
       [](const std::string& v) {
         return "{\"references\": [{\"id\": \"a\", \"alias\": \"A\"}, {\"id\": \"b\", \"alias\": \"B\"}],"
                " \"instances\": [{\"id\": \"b.1\", \"alias\": \"B\", \"of\": \"b\", \"in\": \"a\", "
                "\"isStandard\": " + v + "}], \"window\": {\"root\": \"a\"}}";
       },
       [](const StructureModel& m) -> long long { return *m.At(2).isStandard; }, -32768, 32767},
      {"reuseStandard",
       [](const std::string& v) {
         return "{\"references\": [{\"id\": \"a\", \"alias\": \"A\"}], \"window\": {\"root\": \"a\"},"
                " \"operation\": {\"reuseStandard\": " + v + "}}";
       },
       [](const StructureModel& m) -> long long { return *m.operation.reuseStandard; }, -32768, 32767},
      {"a selector",
       [](const std::string& v) {
         return "{\"references\": [{\"id\": \"a\", \"alias\": \"A\"}], \"window\": {\"root\": \"a\"},"
                " \"operation\": {\"rows\": {\"" + v + "\": []}}}";
       },
       [](const StructureModel& m) -> long long { return m.operation.rows.begin()->first; }, -32768, 32767},
      {"a navigate-factory option",
       [](const std::string& v) {
         return "{\"references\": [{\"id\": \"a\", \"alias\": \"A\", \"navigateFactory\": {\"" + v +
                "\": 1}}], \"window\": {\"root\": \"a\"}}";
       },
       [](const StructureModel& m) -> long long { return m.At(0).navigateFactory.begin()->first; }, -32768, 32767},
      {"a navigate-factory answer",
       [](const std::string& v) {
         return "{\"references\": [{\"id\": \"a\", \"alias\": \"A\", \"navigateFactory\": {\"1\": " + v +
                "}}], \"window\": {\"root\": \"a\"}}";
       },
       [](const StructureModel& m) -> long long { return m.At(0).navigateFactory.at(1); }, -2147483648LL,
       2147483647LL},
  };
  for (const Field& field : fields) {
    for (const long long value : {field.low, field.high}) {
      const std::string text = field.document(std::to_string(value));
      try {
        EXPECT_EQ(field.stored(LoadStructureText(text, "bounds.json")), value) << field.name << " " << value;
      } catch (const FileError& error) {
        ADD_FAILURE() << field.name << " " << value << " refused: " << error.what();
      }
    }
    for (const long long value : {field.low - 1, field.high + 1}) {
      const std::string text = field.document(std::to_string(value));
      try {
        LoadStructureText(text, "bounds.json");
        ADD_FAILURE() << field.name << " " << value << " accepted";
      } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("out of range (" + std::to_string(field.low) + " to " +
                                                 std::to_string(field.high) + ")"),
                  std::string::npos)
            << field.name << " " << value << ": " << error.what();
      }
    }
  }
}

// ---- Suggestions ------------------------------------------------------------------------------

std::size_t FullDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
  return d[a.size()][b.size()];
}

TEST(Suggestions, TheBandedDistanceIsTheDistanceWithinItsLimitAndLimitPlusOneBeyond) {
  const std::vector<std::string> words = {"",      "a",      "wheel",      "whel",   "wheels",    "rim",
                                          "frame", "framer", "front-rack", "rack",   "kitten",    "sitting",
                                          "abcdef", "badcfe", "aaaaaaaaab", "baaaaaaaaa", "Front wheel"};
  for (const std::string& a : words)
    for (const std::string& b : words)
      for (std::size_t limit : {0, 1, 2, 3, 5, 20}) {
        const std::size_t full = FullDistance(a, b);
        EXPECT_EQ(BoundedDistance(a, b, limit), full <= limit ? full : limit + 1)
            << '"' << a << "\" \"" << b << "\" within " << limit;
      }
}

TEST(Suggestions, TheClosestIsTheFirstAtTheLeastDistanceWithinTheLimit) {
  CloseNames close("whel", 2);
  std::vector<std::string> offered;
  for (const char* candidate : {"rim", "whale", "wheel", "wheels", "wheen", "w"})
    if (close.Offer(candidate)) offered.push_back(candidate);
  EXPECT_EQ(offered, (std::vector<std::string>{"whale", "wheel"}));

  CloseNames none("frame", 1);
  EXPECT_FALSE(none.Offer("rim"));
  EXPECT_FALSE(none.Found());
}

TEST(Suggestions, OneNameSpendsABoundedWorkWhateverTheCandidates) {
  // A long name: within a third of its length, one candidate would take 6.7 * 10^9
  // cells, beyond what one name may spend, so it is not compared; within two edits it
  // takes 5 * 10^5 and is.
  const std::string name(100000, 'a');
  const std::string oneOff = name.substr(1) + "b", threeOff = name.substr(3) + "bbb";
  CloseNames wide(name, name.size() / 3);
  EXPECT_FALSE(wide.Within(oneOff));
  CloseNames narrow(name, 2);
  EXPECT_TRUE(narrow.Within(oneOff));
  EXPECT_FALSE(narrow.Within(threeOff));
  // The budget is spent once: 100 comparisons of 5 * 10^5 cells fit, 101 do not.
  CloseNames spent(name, 2);
  int found = 0;
  for (int k = 0; k < 101; ++k) found += spent.Within(oneOff) ? 1 : 0;
  EXPECT_EQ(found, 99);
}

TEST(Suggestions, ContainsFindsAPartInLinearTime) {
  EXPECT_TRUE(Contains("front-wheel", "wheel"));
  EXPECT_TRUE(Contains("aaaaaaaab", "aaab"));
  EXPECT_TRUE(Contains("abababc", "ababc"));
  EXPECT_TRUE(Contains("x", ""));
  EXPECT_FALSE(Contains("wheel", "wheels"));
  EXPECT_FALSE(Contains("abababab", "abc"));
}

// ---- Folder placement --------------------------------------------------------------------------

// A window root with a chain of 23 references below it; at its end, a folder reference
// r holds the folder f, which holds a document. r is also used outside the window under
// `levels` levels of two references, each used under both of the next level, and those
// instances come first in r's listing: climbing them all tries 2^levels paths that never
// reach the window.
std::string FolderAboveManyPaths(int levels) {
  std::string references = R"({"id": "w", "alias": "W"})", instances;
  auto instance = [&](const std::string& id, const std::string& of, const std::string& in, bool folder) {
    instances += std::string(instances.empty() ? "" : ",\n") + R"({"id": ")" + id + R"(", "alias": ")" + of +
                 R"(", "of": ")" + of + R"(", "in": ")" + in + "\"" + (folder ? R"(, "folder": "instance")" : "") +
                 "}";
  };
  for (int i = 1; i <= 23; ++i) {
    references += ",\n{\"id\": \"c" + std::to_string(i) + "\", \"alias\": \"C" + std::to_string(i) + "\"}";
    instance("c" + std::to_string(i) + ".1", "c" + std::to_string(i), i == 1 ? "w" : "c" + std::to_string(i - 1), false);
  }
  references += R"(,
{"id": "r", "alias": "R", "folder": "reference"}, {"id": "f", "alias": "F", "folder": "reference"},
{"id": "doc", "alias": "Doc"})";
  instance("f.1", "f", "r", true);
  instance("doc.1", "doc", "f", false);
  auto x = [](int level, char side) { return "x" + std::to_string(level) + side; };
  for (int level = 1; level <= levels; ++level)
    for (char side : {'a', 'b'}) {
      references += ",\n{\"id\": \"" + x(level, side) + "\", \"alias\": \"X\"}";
      if (level == 1) instance(std::string("r.") + side, "r", x(level, side), false);
      if (level < levels)
        for (char above : {'a', 'b'})
          instance(x(level, side) + "." + above, x(level, side), x(level + 1, above), false);
    }
  instance("r.window", "r", "c23", true);
  return "{\"references\": [" + references + "],\n\"instances\": [" + instances + "],\n\"window\": {\"root\": \"w\"}}\n";
}

struct Placement {
  std::vector<std::string> lines;  // "depth alias" of each element, folders marked
  long steps = 0;
  std::vector<std::string> releaseProblems;
};

Placement Place(const std::string& text) {
  const StructureModel model = LoadStructureText(text, "shape.json");
  Scene scene = BuildScene(model);
  Placement placement;
  CopySession session(model, scene);
  session.Start();
  EXPECT_EQ(session.Failures(), 0);
  for (const Element& element : session.Elements())
    placement.lines.push_back(std::to_string(element.depth) + " " + plan::ElementNames(session).AliasOf(element.Holder()) +
                              (element.folder ? " (folder)" : ""));
  placement.steps = session.FolderSteps();
  placement.releaseProblems = session.ReleaseProblems();
  return placement;
}

TEST(FolderPlacement, AFolderAboveExponentiallyManyPathsIsPlacedThroughTheWindow) {
  const Placement placement = Place(FolderAboveManyPaths(40));
  EXPECT_TRUE(placement.releaseProblems.empty()) << placement.releaseProblems.front();
  ASSERT_EQ(placement.lines.size(), 27u);
  EXPECT_EQ(placement.lines[0], "0 W");
  EXPECT_EQ(placement.lines[23], "23 c23");
  EXPECT_EQ(placement.lines[24], "24 r (folder)");
  EXPECT_EQ(placement.lines[25], "25 f (folder)");
  EXPECT_EQ(placement.lines[26], "26 doc");
}

TEST(FolderPlacement, ItsWorkIsTheRootsStructureWhateverLiesAboveTheFolder) {
  // The root's structure is gathered once (w, c1 to c23, r, f, doc: 27 references) and
  // the climb goes through f and r; the levels outside the window add nothing.
  for (int levels : {1, 5, 10, 20, 40}) {
    const Placement placement = Place(FolderAboveManyPaths(levels));
    EXPECT_TRUE(placement.releaseProblems.empty()) << levels;
    EXPECT_EQ(placement.lines.back(), "26 doc") << levels;
    EXPECT_EQ(placement.steps, 27 + 2) << levels;
  }
}

// Two roots share a folder's reference: each root places it through its own structure,
// and a father of another root's structure is never taken.
TEST(FolderPlacement, EachRootPlacesAFolderThroughItsOwnStructure) {
  const Placement placement = Place(R"({
    "references": [{"id": "p", "alias": "P"}, {"id": "q", "alias": "Q"}, {"id": "m", "alias": "M"},
                   {"id": "f", "alias": "F", "folder": "reference"}, {"id": "doc", "alias": "Doc"}],
    "instances": [{"id": "m.q", "alias": "Mq", "of": "m", "in": "q"},
                  {"id": "f.m", "alias": "Fm", "of": "f", "in": "m", "folder": "instance"},
                  {"id": "f.p", "alias": "Fp", "of": "f", "in": "p", "folder": "instance"},
                  {"id": "doc.1", "alias": "Doc", "of": "doc", "in": "f"}],
    "window": {"roots": ["p", "q"]}})");
  EXPECT_TRUE(placement.releaseProblems.empty()) << placement.releaseProblems.front();
  EXPECT_EQ(placement.lines, (std::vector<std::string>{"0 P", "1 Fp (folder)", "2 Doc", "0 Q", "1 Mq", "2 Fm (folder)",
                                                       "3 Doc"}));
}

}  // namespace
