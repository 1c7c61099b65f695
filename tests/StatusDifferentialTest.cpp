// The duplication-status operations compared with their literal transcription
// (tests/oracle): thousands of generated structures, each built twice from its seed, one
// sequence of calls run with the oracle on the first build and with the library on the
// second, and every answer and every stored status compared after every call. A failing
// seed is shrunk and printed as a sorvel-plan structure file with its calls.
//
// Knobs (environment):
//   SORVEL_DIFF_CASES=N      cases per mode (default: a CI-sized number)
//   SORVEL_DIFF_SEED=S       only seed S, in each mode
//   SORVEL_DIFF_SEED_BASE=B  seeds B+1 .. B+N instead of 1 .. N
//   SORVEL_DIFF_SCALE=K      structures K times larger (K*60 components at most)
//   SORVEL_DIFF_SHRINK=0     print the failing case as generated, unshrunk
//   SORVEL_DIFF_PRINT=1      print every case before running it
//   SORVEL_DIFF_COVERAGE=1   print the tally of what the cases reached
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "PropagationPeer.h"
#include "differential/StatusCase.h"

namespace sorvel_test {
namespace {

using namespace sorvel_diff;

// Sanitized and unoptimised builds run a sixth of the default cases.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif

std::optional<long> EnvNumber(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end) {
    ADD_FAILURE() << name << " is not a number: " << text;
    return std::nullopt;
  }
  return value;
}

struct Plan {
  std::vector<std::uint32_t> seeds;
  std::vector<std::uint32_t> pinned;  // run at scale 1 after the seeds
  bool defaultRun = true;  // the CI-sized run, for which the coverage is checked
};

// Pinned seeds: seeds that once showed the library answering otherwise than the oracle,
// or caught a slip planted in the status scope's bookkeeping. They run in every build and
// whatever SORVEL_DIFF_CASES or SORVEL_DIFF_SEED_BASE say (at scale 1); only
// SORVEL_DIFF_SEED, which asks for one seed, leaves them out.
const std::vector<std::uint32_t>& RegressionSeeds(bool withFaults) {
  static const std::vector<std::uint32_t> plain;
  // 2925: a status read that answers without reading; 112686: a component whose
  // queries answer as another's, so that an instance is its own status holder; 28231
  // and 49998: stores that fail, or answer S_FALSE without storing, which the checking
  // mode's dry runs must take as changing nothing.
  static const std::vector<std::uint32_t> faults = {2925, 112686, 28231, 49998};
  return withFaults ? faults : plain;
}

Plan Seeds(long defaultCases, bool withFaults) {
  Plan plan;
  if (const auto seed = EnvNumber("SORVEL_DIFF_SEED")) {
    plan.seeds.push_back(static_cast<std::uint32_t>(*seed));
    plan.defaultRun = false;
    return plan;
  }
  long cases = kSlowBuild ? defaultCases / 6 : defaultCases;
  if (const auto n = EnvNumber("SORVEL_DIFF_CASES")) {
    cases = *n;
    plan.defaultRun = false;
  }
  const long base = EnvNumber("SORVEL_DIFF_SEED_BASE").value_or(0);
  if (base != 0 || EnvNumber("SORVEL_DIFF_SCALE").value_or(1) != 1) plan.defaultRun = false;
  for (long i = 1; i <= cases; ++i) plan.seeds.push_back(static_cast<std::uint32_t>(base + i));
  for (std::uint32_t seed : RegressionSeeds(withFaults))
    if (std::find(plan.seeds.begin(), plan.seeds.end(), seed) == plan.seeds.end()) plan.pinned.push_back(seed);
  return plan;
}

// While a case runs, a crash (a stack overflow in an endless walk, a release at 0) names
// its seed before the process dies, since no failure message will.
class CrashNote {
 public:
  CrashNote() {
    stack_.resize(1 << 18);
    stack_t alternate{};
    alternate.ss_sp = stack_.data();
    alternate.ss_size = stack_.size();
    sigaltstack(&alternate, &previousStack_);
    struct sigaction action{};
    action.sa_handler = &CrashNote::Handle;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous_[i]);
    active_ = this;
  }
  ~CrashNote() {
    active_ = nullptr;
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    sigaltstack(&previousStack_, nullptr);
    note_[0] = 0;
  }
  CrashNote(const CrashNote&) = delete;
  CrashNote& operator=(const CrashNote&) = delete;

  static void Running(const Case& c, const char* implementation, std::size_t call = 0) {
    std::snprintf(note_, sizeof note_,
                  "\nStatusDifferential: crashed in seed %u (%s) running the %s, call %zu of %zu; rerun it with "
                  "SORVEL_DIFF_SEED=%u SORVEL_DIFF_PRINT=1 to see the case\n",
                  static_cast<unsigned>(c.seed), c.withFaults ? "with faults" : "plain", implementation, call + 1,
                  c.calls.size(), static_cast<unsigned>(c.seed));
  }

 private:
  static void Handle(int signal) {
    if (note_[0]) {
      const ssize_t written = ::write(2, note_, std::strlen(note_));
      (void)written;
    }
    // The actions from before (the default, or a sanitizer's report) are put back: the
    // signal comes again from the faulting instruction, or is raised again, and ends the
    // process as it would have.
    if (active_)
      for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &active_->previous_[i], nullptr);
    if (signal != SIGSEGV && signal != SIGBUS) std::raise(signal);
  }

  static constexpr std::array<int, 4> kSignals{SIGSEGV, SIGBUS, SIGABRT, SIGFPE};
  static char note_[256];
  static CrashNote* active_;
  std::vector<char> stack_;
  stack_t previousStack_{};
  std::array<struct sigaction, 4> previous_{};
};
char CrashNote::note_[256] = {0};
CrashNote* CrashNote::active_ = nullptr;

// The report of a failing seed: what differs first, then the shrunk case as a structure
// file and the difference it shows.
std::string Report(const Case& generated, const Mismatch& mismatch) {
  std::ostringstream out;
  const char* mode = generated.withFaults ? "with faults" : "plain";
  out << "seed " << generated.seed << " (" << mode << ", rerun alone with SORVEL_DIFF_SEED=" << generated.seed
      << "): the library differs from the oracle at " << mismatch.what << "\n";
  Case shown = generated;
  if (EnvNumber("SORVEL_DIFF_SHRINK").value_or(1) != 0) {
    shown = Shrink(generated, 600);
    out << "shrunk from " << generated.components.size() << " components and " << generated.calls.size()
        << " calls to " << shown.components.size() << " and " << shown.calls.size() << ":\n";
    if (const auto again = Check(shown)) out << "  " << again->what << "\n";
  }
  out << "reproducer (sorvel-plan structure file):\n" << StructureFile(shown);
  return out.str();
}

void RunMode(bool withFaults, long defaultCases, Coverage& coverage) {
  const Plan plan = Seeds(defaultCases, withFaults);
  // Every status step the library skips is re-run as a dry run, and one that would
  // change something aborts the run naming the step.
  const ShortcutChecks checks(true);
  CrashNote crashNote;
  std::vector<std::uint32_t> failing;
  bool reported = false;
  const bool print = EnvNumber("SORVEL_DIFF_PRINT").value_or(0) != 0;
  const int scale = static_cast<int>(EnvNumber("SORVEL_DIFF_SCALE").value_or(1));
  std::vector<std::pair<std::uint32_t, int>> runs;
  for (std::uint32_t seed : plan.seeds) runs.emplace_back(seed, scale);
  for (std::uint32_t seed : plan.pinned) runs.emplace_back(seed, 1);
  for (const auto& [seed, caseScale] : runs) {
    const Case c = Generate(seed, withFaults, caseScale);
    if (print) {
      std::printf("%s", StructureFile(c).c_str());
      std::fflush(stdout);
    }
    NoteCase(c, coverage);
    const Trace expected = Run(c, Oracle(), [&c](std::size_t call) { CrashNote::Running(c, "oracle", call); });
    NoteTrace(c, expected, coverage);
    const Trace actual = Run(c, Library(), [&c](std::size_t call) { CrashNote::Running(c, "library", call); });
    const std::optional<Mismatch> mismatch = Compare(c, expected, actual);
    if (!mismatch) continue;
    failing.push_back(seed);
    if (!reported) {
      CrashNote::Running(c, "shrinking");
      ADD_FAILURE() << Report(c, *mismatch);
      reported = true;
    }
    if (failing.size() >= 20) break;
  }
  if (!failing.empty()) {
    std::string seeds;
    for (std::uint32_t seed : failing) seeds += " " + std::to_string(seed);
    ADD_FAILURE() << failing.size() << " failing seed(s) " << (failing.size() >= 20 ? "(stopped at 20)" : "") << ":"
                  << seeds;
  }
  coverage.Note("cases", static_cast<int>(runs.size()));
  if (EnvNumber("SORVEL_DIFF_COVERAGE").value_or(0) != 0)
    for (const auto& [what, n] : coverage.counts) std::printf("%8d  %s\n", n, what.c_str());
  // The coverage is that of a whole default run.
  if (!plan.defaultRun || !failing.empty()) coverage.counts.clear();
}

// What the generated cases must reach across a default run, so that a generator change
// cannot quietly leave a rule untested.
void ExpectCovered(const Coverage& coverage, const std::vector<std::string>& required) {
  if (coverage.counts.empty()) return;  // not the default run
  std::string missing;
  for (const std::string& what : required)
    if (!coverage.counts.count(what)) missing += "\n  " + what;
  EXPECT_TRUE(missing.empty()) << "the generated cases never reached:" << missing;
}

TEST(StatusDifferential, LibraryAnswersAsTheOracleOnGeneratedStructures) {
  Coverage coverage;
  RunMode(false, 3000, coverage);
  std::vector<std::string> required{
      "shared under fathers at different depths", "reference used three times or more", "folder reference",
      "folder instance", "folder root reference", "working area", "plain folder-root window", "root window",
      "roots window", "component-set window", "layout-editor window", "PPR component set",
      "representation nature 1", "representation nature 2", "representation nature 3", "representation nature 4",
      "DEC object", "entity-relation object", "no alias", "model-category children", "PPR-category children",
      "status stored on a non-component target", "reuseStandard 0", "reuseStandard 1", "rows of selector 1",
      "rows of selector 10", "rows of selector 7", "row with a null first entry", "row with a null second entry",
      "component for status: null", "component for status: another", "isStandard 0", "isStandard 1",
      "initially set SORVEL_ExcludeDocument", "initially set SORVEL_Varnek_forbidExclusion",
      "target null", "target occurrence", "target window top", "target desk root", "target instance",
      "target reference", "target representation instance", "target representation reference",
      "call setenv SORVEL_ExcludeDocument", "call unsetenv SORVEL_Varnek_forbidExclusion",
      "call SetDuplicationStatus", "call SetDuplicationStatusOnComponent", "call IsAuthorizedToSetStatus",
      "call _IsAuthorizedToSetStatus", "call _CheckFatherSorvelStatus", "call _IsStatusModificationAllowed",
      "call PropagateDuplicationStatus", "call SetDuplicateStatusAfterStdOption", "call SetReuseStatusAfterSimulate",
      "held back by a father", "refusal message", "effective writes", "allowance 0 refused", "allowance 1 refused",
      "allowance 2 refused", "written status 1", "written status 2", "written status 3", "written status 4",
      "answer SetDuplicationStatus 0x80004001", "answer SetDuplicationStatus 0x00000001",
      "answer SetDuplicationStatus 0x80004005", "answer _CheckFatherSorvelStatus 0x00000001"};
  for (short status : {-1, 0, 1, 2, 3, 4, 7}) {
    required.push_back("stored status " + std::to_string(status));
    required.push_back("requested status " + std::to_string(status));
  }
  for (const char* key : {"NoExclusionAllowedForSimuObj", "NoExclusionOrReusedAllowedForSimuObj",
                          "NoDuplicationOrExcludeAllowedForValObj", "NoReuseAllowedForValObj",
                          "NoExclusionOrReusedAllowedForValObj", "NoDuplicateForDECObj"})
    required.push_back(std::string("refusal key ") + key);
  for (const char* type :
       {"SIMObjSimulationRepReference", "SIMObjSimulationV5RepInstanceGeneric", "SIMObjSimulationObjectGeneric",
        "SIMObjSimulationCategoryReference", "SIMObjSimulationCategoryInstance", "DMUValidationContext",
        "DMUValidationExposedPresentation", "DMUValidationValidation", "DMUValidationReviewInstance",
        "DMUValidationReviewRepInstance", "DMUValidationCheck", "DMUValidationParticipants", "DMUValidationValidated",
        "DOCUMENTS", "PLMDMTDocument", "Requirement Specification"})
    required.push_back(std::string("type ") + type);
  ExpectCovered(coverage, required);
}

TEST(StatusDifferential, LibraryAnswersAsTheOracleUnderPersistentFaults) {
  Coverage coverage;
  RunMode(true, 2000, coverage);
  std::vector<std::string> required{"fault that gives", "fault S_OK", "fault S_FALSE", "fault E_FAIL",
                                    "fault other negative"};
  for (const char* op :
       {"GetComponentAttribute", "SetComponentAttribute", "GetReferenceOfInstance", "GetFatherReference",
        "GetReferenceOfOccurrence", "GetInstanceOfOccurrence", "GetFatherOccurrence", "ListInstances",
        "ListOccurrences", "ListChildEntities", "ListChildOccurrences", "QueryInterface", "GetCurrentPLMOperation",
        "IsPPRCategoryChild", "IsModelCategoryChild", "DoesObjectSupportsType", "RetrieveKnowledgeType", "IsA",
        "ListOperationComponents", "GetComponentForStatus", "IsZOLDEC", "IsMandatory", "BuildMessage",
        "GetOperationAttribute"})
    required.push_back(std::string("fault ") + op);
  ExpectCovered(coverage, required);
}

}  // namespace
}  // namespace sorvel_test
