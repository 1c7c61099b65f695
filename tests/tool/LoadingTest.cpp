// Loading a structure file end to end: bytes the parser would skip or stop at, numbers
// beyond every range, inputs that cannot be read, and large inputs whose messages must
// still name the right place. Each run is refused with one message and exit status 2.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "PlanRun.h"

namespace {

using namespace plantest;

// One input that must be refused. The message starts at the line and column, because the fixed
// front part with the path is added when the run is compared.
struct Refused {
  const char* name;
  std::string document;
  std::string message;  // after "sorvel-plan: FILE:"
};

// A std::string rather than a bare literal, so that + can join it to the literals below. The mark
// must not move a column: in the syntax error case the stray x is the 19th character after it, and
// 1:19 is expected.
const std::string kBom = "\xEF\xBB\xBF";

std::string WithReference(const std::string& fields) {
  return "{\"references\": [{\"id\": \"a\", \"alias\": \"A\"" + fields + "}],\n \"window\": {\"root\": \"a\"}}\n";
}

TEST(Loading, EveryRefusalIsPlacedWhereItsCauseIs) {
  const std::vector<Refused> cases = {
      {"a byte-order mark, then a wrong field", kBom + WithReference(",\n \"bogus\": 1"),
       "2:11: unknown field \"bogus\" in a reference; its fields are id, alias, types, representation, mandatory, "
       "onceInstantiable, dec, entityRelation, folder, navigateFactory, isStandard, standard, duplicationStatus (at "
       "/references/0/bogus)"},
      {"a byte-order mark, then a syntax error", kBom + "{\"references\": [] x}",
       "1:19: not JSON: syntax error while parsing object - invalid literal; last read: '\"references\": [] x'; "
       "expected '}'"},
      {"a NUL byte and more after the document", WithReference("") + std::string(1, '\0') + "{\"more\": 1}",
       "3:1: not JSON: a NUL byte after the document (nothing may follow the document)"},
      {"a NUL byte after the document", WithReference("") + "  " + std::string(1, '\0'),
       "3:3: not JSON: a NUL byte after the document (nothing may follow the document)"},
      {"2^64 as a flag", WithReference(", \"isStandard\": 18446744073709551616"),
       "1:57: \"isStandard\" is out of range (-32768 to 32767) (at /references/0/isStandard)"},
      {"-2^64 as a status", WithReference(", \"duplicationStatus\": -18446744073709551616"),
       "1:64: \"duplicationStatus\" is out of range (-32768 to 32767) (at /references/0/duplicationStatus)"},
      {"2^64 as a navigate-factory answer", WithReference(", \"navigateFactory\": {\"1\": 18446744073709551616}"),
       "1:68: \"navigateFactory 1\" is out of range (-2147483648 to 2147483647) (at /references/0/navigateFactory/1)"},
      {"a status word beyond a short", WithReference(", \"duplicationStatus\": \"99999\""),
       "1:64: status \"99999\" is out of range (-32768 to 32767) (at /references/0/duplicationStatus)"},
      {"a negative zero as a status word", WithReference(", \"duplicationStatus\": \"-0\""),
       "1:64: unknown status \"-0\"; use duplicate, reuse, exclude, reused-in-place, none, unset or a number (at "
       "/references/0/duplicationStatus)"},
      {"a negative zero as a status number",
       WithReference(", \"isStandard\": -0, \"types\": [], \"duplicationStatus\": -0"),
       "1:95: unknown status -0; use duplicate, reuse, exclude, reused-in-place, none, unset or a number (at "
       "/references/0/duplicationStatus)"},
      {"a selector beyond a short",
       "{\"references\": [{\"id\": \"a\", \"alias\": \"A\"}], \"window\": {\"root\": \"a\"},\n"
       " \"operation\": {\"rows\": {\"70000\": []}}}",
       "2:34: the selector \"70000\" is out of range (-32768 to 32767) (at /operation/rows/70000)"},
      {"a fraction, still one", WithReference(", \"isStandard\": 1.5"),
       "1:57: \"isStandard\" must be true, false or an integer, not a number with a fraction (at "
       "/references/0/isStandard)"},
  };
  Scratch scratch;
  const std::string file = scratch.File("refused.json");
  for (const Refused& c : cases) {
    WriteFile(file, c.document);
    const Outcome run = RunPlan({file});
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, "sorvel-plan: " + file + ":" + c.message + "\n") << c.name;
  }
}

// A key that holds '/' and '~' is placed through its escaped pointer, and an id with a
// control character is refused where it stands.
TEST(Loading, AnEscapedPointerAndAControlCharacterInAnIdArePlaced) {
  const std::vector<Refused> cases = {
      {"a field named with '/' and '~'", "{\"references\": [{\"id\": \"a\", \"alias\": \"A\",\n \"x/y~z\": 1}],\n \"window\": {\"root\": \"a\"}}\n",
       "2:11: unknown field \"x/y~z\" in a reference; its fields are id, alias, types, representation, mandatory, "
       "onceInstantiable, dec, entityRelation, folder, navigateFactory, isStandard, standard, duplicationStatus (at "
       "/references/0/x~1y~0z)"},
      {"a BEL in an id", "{\"references\": [{\"id\": \"a\", \"alias\": \"A\"},\n  {\"id\": \"b\\u0007c\"}],\n \"window\": {\"root\": \"a\"}}\n",
       "2:10: an id must not hold control characters: \"b\\x07c\" (at /references/1/id)"},
  };
  Scratch scratch;
  const std::string file = scratch.File("refused.json");
  for (const Refused& c : cases) {
    WriteFile(file, c.document);
    const Outcome run = RunPlan({file});
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.err, "sorvel-plan: " + file + ":" + c.message + "\n") << c.name;
  }
}

// Runs the program with standard input closed, or a directory.
Outcome RunWithInput(const std::vector<std::string>& args, bool closed) {
  Scratch scratch;
  const std::string out = scratch.File("stdout"), err = scratch.File("stderr");
  // Built before the fork, so that the child has little left to do but system calls.
  std::vector<std::string> argv = Arguments(args), envp = Environment({});
  std::vector<char*> argvp = Pointers(argv), envpp = Pointers(envp);
  const pid_t child = fork();
  if (child == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
              e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The relative path "data" below, and those in the arguments, are resolved from kTests, so the
    // directory changes first. Status 126 marks a failed setup and 127 a failed exec; neither can
    // pass for the expected 2. _exit keeps the child from running the test program's own exit
    // handlers.
    if (o < 0 || e < 0 || chdir(kTests.c_str()) != 0) _exit(126);
    dup2(o, 1);
    dup2(e, 2);
    // Closed only after both outputs are open, or one of them could have taken descriptor 0. The
    // next open gets the lowest free descriptor, so the directory lands on 0, and the comparison
    // confirms it. When nothing is opened, 0 stays closed across the exec and a read gives "Bad
    // file descriptor".
    close(0);
    if (!closed && open("data", O_RDONLY | O_DIRECTORY) != 0) _exit(126);
    execve(argvp[0], argvp.data(), envpp.data());
    _exit(127);
  }
  Outcome outcome;
  // Comes before the files are read, as they are complete only once the child has ended.
  outcome.status = ExitStatus(child);
  outcome.out = ReadFile(out);
  outcome.err = ReadFile(err);
  return outcome;
}

TEST(Loading, InputThatCannotBeReadIsAReadErrorWithTheSystemsReason) {
  // On Linux this file opens normally, but reading from its start fails because nothing is mapped
  // at address 0. That reaches the read error rather than the open error.
  const Outcome device = RunPlan({"/proc/self/mem"});
  EXPECT_EQ(device.status, 2);
  EXPECT_EQ(device.err, "sorvel-plan: /proc/self/mem: cannot read the structure file: Input/output error\n");
  const Outcome script = RunPlan({"data/rules.json", "-s", "/proc/self/mem"});
  EXPECT_EQ(script.status, 2);
  EXPECT_EQ(script.err, "sorvel-plan: /proc/self/mem: cannot read the script: Input/output error\n");
  // A directory given by path has its own wording, whereas one on standard input, below, is
  // reported with the system's reason.
  const Outcome directory = RunPlan({"data/rules.json", "-s", "data"});
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.err, "sorvel-plan: data: cannot read the script: it is a directory\n");

  const Outcome closed = RunWithInput({"data/rules.json", "-s", "-"}, true);
  EXPECT_EQ(closed.status, 2);
  EXPECT_EQ(closed.out, "");
  EXPECT_EQ(closed.err, "sorvel-plan: cannot read the commands from standard input: Bad file descriptor\n");
  const Outcome inputDirectory = RunWithInput({"data/rules.json", "-s", "-"}, false);
  EXPECT_EQ(inputDirectory.status, 2);
  EXPECT_EQ(inputDirectory.out, "");
  EXPECT_EQ(inputDirectory.err, "sorvel-plan: cannot read the commands from standard input: Is a directory\n");
}

// A FIFO or a device given as the structure file is refused at once, as a STEP file of
// that kind is: reading it could wait for ever, or never end. (Should the program open
// the FIFO and wait, a writer comes after 10 s, so that the test fails instead of
// hanging.) A script may still be a pipe.
TEST(Loading, AFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  Scratch scratch;
  const std::string fifo = scratch.File("structure.json");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> ended{false};
  std::thread unblock([&] {
    while (!ended) {
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) {  // a reader is waiting: it has waited too long
        std::this_thread::sleep_for(std::chrono::seconds(10));
        close(writer);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const Outcome run = RunPlan({fifo, "-c", "roots"});
  ended = true;
  unblock.join();
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "sorvel-plan: " + fifo + ": cannot read the structure file: it is a FIFO, not a regular file\n");

  // (/dev/null, which would end at once if it were read: /dev/zero never would.)
  const Outcome device = RunPlan({"/dev/null"});
  EXPECT_EQ(device.status, 2);
  EXPECT_EQ(device.err, "sorvel-plan: /dev/null: cannot read the structure file: it is a character device, not a "
                        "regular file\n");

  // A script from a pipe is read as it comes.
  const Outcome script = RunPlan({"data/rules.json", "-s", "/dev/stdin"}, "roots\n");
  EXPECT_EQ(script.status, 0) << script.err;
  EXPECT_EQ(script.out, "> roots\nTop\n");
}

// 30,000 commands, one a line: the last is wrong, and its place is told.
TEST(Loading, ManyCommandsOfTheFileAreEachPlaced) {
  std::string document = "{\"references\": [{\"id\": \"top\", \"alias\": \"Top\"}], \"window\": {\"root\": \"top\"},\n"
                         "\"commands\": [";
  for (int i = 0; i < 30000; ++i) document += "\n  \"allowed top\",";
  document += "\n    \"allowed tpo\"]}\n";
  Scratch scratch;
  const std::string file = scratch.File("commands.json");
  WriteFile(file, document);
  const Outcome run = RunPlan({file});
  EXPECT_EQ(run.status, 2);
  // rfind from position 0 tests only the beginning, so whatever follows the first suggestion is
  // left open.
  EXPECT_EQ(run.err.rfind("sorvel-plan: " + file + ":30003:5: unknown name \"tpo\"; close ids:\n  id \"top\"  Top", 0),
            0u)
      << run.err.substr(0, 300);
}

// A file of 4 MB whose last instance names an id with a typo: the closest id is
// suggested; an id far from every other is refused without one.
TEST(Loading, AnUnknownIdInALargeFileGetsItsSuggestion) {
  std::string references = "{\"id\": \"top\", \"alias\": \"Top\"}", instances;
  for (int i = 0; i < 100000; ++i) {
    const std::string id = "part-" + std::to_string(1000000 + i);
    references += ",\n{\"id\": \"" + id + "\", \"alias\": \"Part " + std::to_string(i) + "\"}";
  }
  Scratch scratch;
  const std::string file = scratch.File("large.json");
  // Ten ids, part-1099909 to part-1099999 in steps of ten, differ from the first name by one
  // character; the first in file order is expected. The second name is near none of them, and the
  // exact comparison below also proves that no suggestion is added.
  for (const auto& [of, expected] : std::vector<std::pair<std::string, std::string>>{
           {"part-10999x9", "unknown id \"part-10999x9\"; did you mean \"part-1099909\"?"},
           {"gearbox-housing", "unknown id \"gearbox-housing\"; \"of\" names a reference"}}) {
    WriteFile(file, "{\"references\": [" + references + "],\n\"instances\": [{\"id\": \"u\", \"alias\": \"U\", \"of\": \"" +
                        of + "\", \"in\": \"top\"}],\n\"window\": {\"root\": \"top\"}}\n");
    const Outcome run = RunPlan({file});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "sorvel-plan: " + file + ":100002:47: " + expected + " (at /instances/0/of)\n");
  }
}

// An instance's "of" and "in" are checked once every component is read, each refusal
// placed at the field of the instance at fault (the second here, after a good one).
TEST(Loading, EachFaultOfAnInstancesOfAndInIsPlacedAtItsField) {
  struct Case {
    std::string fields;  // the second instance's, after its id and alias
    std::string expected;
  };
  const Case cases[] = {
      {"\"of\": \"wheel\", \"in\": \"tpo\"", "8:56: unknown id \"tpo\"; did you mean \"top\"? (at /instances/1/in)"},
      {"\"of\": \"wheel\", \"in\": \"front\"",
       "8:56: \"in\" must name a reference, and \"front\" is an instance (at /instances/1/in)"},
      {"\"of\": 7, \"in\": \"top\"", "8:41: \"of\" must be a string, not an integer (at /instances/1/of)"},
      {"\"in\": \"top\"", "8:3: missing field \"of\" (at /instances/1)"},
      {"\"of\": \"front\", \"in\": \"nowhere\"",
       "8:56: unknown id \"nowhere\"; \"in\" names a reference (at /instances/1/in)"},
  };
  Scratch scratch;
  const std::string file = scratch.File("instance.json");
  for (const Case& c : cases) {
    WriteFile(file, "{\n\"references\": [\n  {\"id\": \"top\", \"alias\": \"Top\"},\n"
                    "  {\"id\": \"wheel\", \"alias\": \"Wheel\"}\n],\n\"instances\": [\n"
                    "  {\"id\": \"front\", \"alias\": \"Front\", \"of\": \"wheel\", \"in\": \"top\"},\n"
                    "  {\"id\": \"rear\", \"alias\": \"Rear\", " + c.fields + "}\n],\n"
                    "\"window\": {\"root\": \"top\"}\n}\n");
    const Outcome run = RunPlan({file});
    EXPECT_EQ(run.status, 2) << c.fields;
    EXPECT_EQ(run.err, "sorvel-plan: " + file + ":" + c.expected + "\n") << c.fields;
  }
}

}  // namespace
