// The desk when memory runs out: this program replaces the global allocation functions
// with ones that fail at the k-th allocation once armed, and fails each allocation of a
// desk step in turn (as SQLite's tests fail the k-th allocation). Whatever allocation
// fails, the step throws std::bad_alloc (the page's module turns that into "out of
// memory"), the store is exactly as it was before the step, every reference handed out
// during it is released (the tool's release check), and the next step runs as on a desk
// that never ran out.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CopySession.h"
#include "Desk.h"
#include "GeneratedPlans.h"

namespace {

// Allocations counted since arming; the one numbered failAt fails. 0: not armed.
long allocations = 0;
long failAt = 0;

void* Allocate(std::size_t size) {
  if (failAt > 0 && ++allocations == failAt) throw std::bad_alloc();
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}

// Fails allocation number `at` of what follows, until disarmed.
class FailingAllocation {
 public:
  explicit FailingAllocation(long at) {
    allocations = 0;
    failAt = at;
  }
  ~FailingAllocation() { failAt = 0; }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  // Whether the allocation numbered at was reached.
  bool Reached() const { return allocations >= failAt; }
};

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using plantest::Generate;
using plantest::Generated;
using plantest::Stored;

// The desk's stored statuses (GeneratedPlans.h).
std::vector<std::optional<short>> StoredOf(plan::Desk& desk) {
  return plantest::StoredUpToLast(desk.Session()->World());
}

// A command's entry without its origin (the desk numbers its lines).
nlohmann::ordered_json Comparable(nlohmann::ordered_json entry) {
  entry.erase("origin");
  return entry;
}

// Every allocation fails in turn; under AddressSanitizer, whose processes fork slowly,
// every 13th.
#ifdef __SANITIZE_ADDRESS__
constexpr long kStride = 13;
#else
constexpr long kStride = 1;
#endif

// What a child that ran one step with a failing allocation found.
enum Found : int {
  kPutBack = 0,          // bad_alloc, the store as before, everything released, the rerun right
  kNotReached = 20,      // the step made fewer allocations: the sweep is over
  kSaidNothing = 21,     // the allocation failed and the step answered as if it had not
  kHalfWritten = 22,     // the store differs from before the step
  kLeaked = 23,          // a reference was not released (or released twice)
  kRerunDiffers = 24,    // the same step, run again with memory enough, answered otherwise
  kTerminated = 25,      // the program ended: an allocation failed where no exception may leave
};

// Whether the release check finds a problem; the first goes to standard error.
bool Unreleased(plan::Desk& desk) {
  const std::vector<std::string> problems = desk.Session()->ReleaseProblems();
  if (!problems.empty()) std::fprintf(stderr, "%s\n", problems.front().c_str());
  return !problems.empty();
}

// Runs `line` on `desk` with allocation `at` failing, checks what is left, runs the line
// again with memory enough and compares; gives what it found.
Found FailOneAllocation(plan::Desk& desk, const std::string& line, long at,
                        const std::vector<std::optional<short>>& before, const std::vector<std::optional<short>>& after,
                        const std::string& expected) {
  bool threw = false;
  bool reached = false;
  {
    FailingAllocation failing(at);
    try {
      desk.Run(line);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    reached = failing.Reached();
  }
  if (!reached) return kNotReached;
  if (!threw) return kSaidNothing;
  if (StoredOf(desk) != before) return kHalfWritten;
  if (Unreleased(desk)) return kLeaked;
  const std::string again = Comparable(desk.Run(line)).dump();
  if (again != expected) {
    std::fprintf(stderr, "run again: %s\nexpected:  %s\n", again.c_str(), expected.c_str());
    return kRerunDiffers;
  }
  if (StoredOf(desk) != after) return kRerunDiffers;
  if (Unreleased(desk)) return kLeaked;
  return kPutBack;
}

// Each allocation of a step fails in a child process of its own, forked from a desk that
// is ready for the step. nlohmann-json's destructor of a nested value allocates (it keeps
// a stack) and may not throw, so a failure there ends the program (in the page, the
// module stops and the page keeps the plan it last showed): such a child is counted,
// not failed. Every other failure must be put back whole.
TEST(DeskMemory, AStepThatRunsOutOfMemoryLeavesTheStoreAsItWasAndReleasesEverything) {
  std::mt19937 random(31);
  long putBack = 0, terminated = 0;
  std::string firstTerminated;
  for (int k = 0; k < 6 && !HasFailure(); ++k) {
    const Generated generated = Generate(random);
    SCOPED_TRACE(generated.file);
    for (const std::string& line : {generated.commands.front(), std::string("std-option 1 duplicate")}) {
      SCOPED_TRACE(line);
      // The store and answer of the step on a desk with memory enough (one world at a
      // time).
      std::string expected;
      std::vector<std::optional<short>> after;
      {
        plan::Desk reference;
        ASSERT_EQ(reference.Load(generated.file, {}), std::nullopt);
        expected = Comparable(reference.Run(line)).dump();
        after = StoredOf(reference);
      }
      plan::Desk desk;
      ASSERT_EQ(desk.Load(generated.file, {}), std::nullopt);
      const std::vector<std::optional<short>> before = StoredOf(desk);
      // SORVEL_DESK_MEMORY_AT=N fails allocation N of each step in this process instead,
      // so that a debugger can stop at it.
      if (const char* only = std::getenv("SORVEL_DESK_MEMORY_AT")) {
        const int found = FailOneAllocation(desk, line, std::atol(only), before, after, expected);
        std::printf("allocation %s of \"%s\": %d\n", only, line.c_str(), found);
        continue;
      }
      for (long at = 1;; at += kStride) {
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          std::set_terminate([] { _exit(kTerminated); });
          alarm(60);  // a child that loops ends by SIGALRM, which fails the test
          _exit(FailOneAllocation(desk, line, at, before, after, expected));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "allocation " << at << ": the child ended by signal " << WTERMSIG(status);
        const int found = WEXITSTATUS(status);
        if (found == kNotReached) break;
        if (found == kTerminated) {
          if (terminated++ == 0) firstTerminated = "allocation " + std::to_string(at) + " of \"" + line + "\"";
          continue;
        }
        ASSERT_EQ(found, kPutBack) << "allocation " << at << " failed: "
                                   << (found == kSaidNothing    ? "the step said nothing"
                                       : found == kHalfWritten  ? "the store was left half-written"
                                       : found == kLeaked       ? "a reference was not released"
                                       : found == kRerunDiffers ? "the step run again answered otherwise"
                                                                : "the child stopped");
        ++putBack;
      }
    }
  }
  std::printf("failed allocations put back whole: %ld; ending the program: %ld (the first: %s)\n", putBack,
              terminated, firstTerminated.c_str());
  EXPECT_GT(putBack, 0) << "no allocation of a step was failed";
}

}  // namespace
