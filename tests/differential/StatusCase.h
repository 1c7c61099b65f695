// Generated cases for the differential test of the duplication-status operations: a
// structure (in the shape of a sorvel-plan structure file, plus what such a file cannot
// say: category children, component-for-status mappings, statuses on occurrences,
// faults), the setup of the desk, and a sequence of calls. A case is plain data, so that
// it can be built twice into identical worlds, run with two implementations, shrunk and
// printed as a structure file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StandinWorld.h"
#include "TOVComponentModel.h"
#include "TOVStrings.h"

namespace sorvel_diff {

enum class FolderKind { None, Root, Reference, Instance };

// A reference or an instance, as a structure file has it.
struct Component {
  std::string id;
  std::optional<std::string> alias;  // none: the object answers no alias
  bool isInstance = false;
  int of = -1;  // instance: the reference it instantiates
  int in = -1;  // instance: the reference that aggregates it
  bool representation = false;  // reference: a representation reference
  bool mandatory = false, onceInstantiable = false;
  std::vector<std::string> types;  // user and knowledge types
  bool dec = false, entityRelation = false;
  FolderKind folder = FolderKind::None;
  std::optional<short> isStandard, duplicationStatus;
};

// An object of the built world, named so that it survives a rebuild and a shrink.
struct Target {
  enum Kind { Null, Component, Occurrence, WindowTop, DeskRoot, DeskRootOccurrence, DeskResults, Operation };
  Kind kind = Null;
  int component = -1;     // Component
  std::vector<int> path;  // Occurrence: the position of a window root, then instance components
};

enum class WindowKind { Root, Roots, ComponentSet, WorkingArea, LayoutEditor };

struct Window {
  WindowKind kind = WindowKind::Root;
  std::vector<int> references;  // the window roots, or the working area's selection
  std::string alias;
  std::optional<std::string> nodeName;
  bool expanded = false;
};

struct Row {
  Target first, second;
};

enum class Op {
  Set,                  // SetDuplicationStatus
  Force,                // SetDuplicationStatusOnComponent
  Allowed,              // IsAuthorizedToSetStatus
  AuthorizedCheck,      // _IsAuthorizedToSetStatus
  FatherCheck,          // _CheckFatherSorvelStatus
  ModificationAllowed,  // _IsStatusModificationAllowed
  Propagate,            // PropagateDuplicationStatus
  StdOption,            // SetDuplicateStatusAfterStdOption
  AfterSimulate,        // SetReuseStatusAfterSimulate
  SetEnv,
  UnsetEnv,
};

extern const char* const kEnvironmentVariables[2];

struct Call {
  Op op = Op::Set;
  Target target;
  short status = 1;
  short selector = 1;
  unsigned char isRepresentation = 0;  // ModificationAllowed
  bool presetMessage = false;          // the message output starts with text
  int variable = 0;                    // SetEnv / UnsetEnv: index into kEnvironmentVariables
};

// A fault that answers on every call of its key.
struct FaultSpec {
  enum By { ByObject, ByName, All };
  By by = ByObject;
  std::string operation;
  Target target;     // ByObject (Null: the null object)
  std::string name;  // ByName
  HRESULT result = E_FAIL;
  std::vector<Target> gives;
};

struct Case {
  std::uint32_t seed = 0;
  bool withFaults = false;
  std::vector<Component> components;  // references and instances, in file order
  Window window;
  std::optional<short> reuseStandard;
  std::map<short, std::vector<Row>> rows;
  std::vector<std::pair<Target, Target>> forStatus;  // listed entry -> status component
  std::vector<std::pair<Target, short>> extraStatuses, extraStandard;  // on objects of any kind
  std::vector<Target> modelChildren, pprChildren;
  bool environment[2] = {false, false};  // the variables defined when the calls start
  std::vector<FaultSpec> faults;
  std::vector<Call> calls;
};

// A case drawn from the seed. `scale` multiplies the structure's size (1: 3 to 60
// components and at most 400 occurrences).
Case Generate(std::uint32_t seed, bool withFaults, int scale = 1);

// What one call answered and left in the store.
struct Write {
  int object;
  std::string name;
  short value;
  bool operator==(const Write& o) const { return object == o.object && name == o.name && value == o.value; }
};
struct Observation {
  HRESULT result = 0;
  std::string message;
  short allowances[3] = {0, 0, 0};
  std::string refusalKey;
  std::map<int, short> store;  // "duplicationStatus" by object id
  std::vector<Write> effective;  // writes that changed or created an entry, in order
  std::string accounting;        // empty when no reference is held and nothing left open
};

// The two sets of operations under comparison.
struct Implementation {
  const char* name;
  HRESULT (*set)(TOVIPLMComponent*, short, TOVUnicodeString&);
  HRESULT (*force)(TOVIPLMComponent*, short);
  HRESULT (*allowed)(TOVIPLMComponent*, short&, short&, short&);
  HRESULT (*authorizedCheck)(TOVIPLMComponent*, short, TOVString&);
  HRESULT (*fatherCheck)(TOVIPLMComponent*, TOVUnicodeString&);
  HRESULT (*modificationAllowed)(TOVIPLMComponent*, short, unsigned char, TOVUnicodeString&);
  HRESULT (*propagate)(TOVIPLMComponent*, short);
  HRESULT (*stdOption)(short, short);
  HRESULT (*afterSimulate)();
};
const Implementation& Oracle();
const Implementation& Library();

struct Trace {
  std::map<int, std::string> names;  // every object of the built world, by id
  std::vector<Observation> observations;  // one per call
  std::string setupProblem;               // accounting after the build, before any call
  std::map<int, short> initialStore;      // "duplicationStatus" by object id before the first call
};

// Builds the case's world, runs its calls and tears the world down. Restores the
// environment variables it touched.
// `beforeCall`, when given, hears the index of each call before it is made.
Trace Run(const Case& c, const Implementation& implementation,
          const std::function<void(std::size_t)>& beforeCall = nullptr);

// The first difference between two traces, if any.
struct Mismatch {
  int call = -1;  // -1: the worlds differ
  std::string what;
};
std::optional<Mismatch> Compare(const Case& c, const Trace& expected, const Trace& actual);

// Runs both implementations; the first difference, or an accounting problem of either.
std::optional<Mismatch> Check(const Case& c);

// A smaller case that still fails, within `budget` re-runs.
Case Shrink(const Case& failing, int budget);

// The case as a sorvel-plan structure file, with the calls it can run as commands and the
// rest in its description.
std::string StructureFile(const Case& c);
std::string Describe(const Case& c, const Call& call);
std::string DescribeObservation(const Trace& trace, const Call& call, const Observation& o);

// A tally of what the generated cases contain and what the oracle answered, so that the
// suite can check the generator reaches every rule.
struct Coverage {
  std::map<std::string, int> counts;
  void Note(const std::string& what, int n = 1) { counts[what] += n; }
};
void NoteCase(const Case& c, Coverage& coverage);
void NoteTrace(const Case& c, const Trace& trace, Coverage& coverage);

}  // namespace sorvel_diff
