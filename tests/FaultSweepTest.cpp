// The central promise under failure: for each scenario, the counted platform calls are
// made to fail one by one (and in the other ways of the fault modes below), and the
// scenario must still release every reference exactly once, close every unlocker and
// performance event, and not crash; on scenes without kinds it must also store no value
// that the fault-free run does not store (ComparesStores says why only there).
//
// Every operation of the four service classes and the marker is called by some
// scenario: each call goes through OP or PEER, which note the operation's name, and a
// test compares the names noted by a fault-free run of every scenario with the full
// list of the library's operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "ExplorePeer.h"
#include "PropagationPeer.h"
#include "SorvelBaseServices.h"
#include "SorvelBrowseServices.h"
#include "SorvelExploreServices.h"
#include "SorvelMarker.h"
#include "SorvelPropagationServices.h"
#include "SorvelTestSupport.h"
#include "StandinDesk.h"
#include "StandinFrame.h"
#include "StandinPreferences.h"
#include "StandinTypes.h"
#include "TOVPreferences.h"
#include "TempDirectory.h"

namespace sorvel_test {
namespace {

// ---- The operations, and the note of which ones a scenario calls -------------------------

// Every service function of the library (public and private: the classes are exported
// whole) and the marker.
const std::set<std::string> kAllOperations = {
    "SorvelBaseServices::IsSorvelActive",
    "SorvelBaseServices::SetNotSupportedCommandAvailability",
    "SorvelBaseServices::ReadDialogBoxPreference",
    "SorvelBaseServices::WriteDialogBoxPreference",
    "SorvelBrowseServices::GetReference",
    "SorvelBrowseServices::GetInstance",
    "SorvelBrowseServices::GetReferenceInstance",
    "SorvelBrowseServices::GetFather",
    "SorvelBrowseServices::GetInstancesOfReference",
    "SorvelBrowseServices::GetOccurencesOfReference",
    "SorvelBrowseServices::GetChildren",
    "SorvelBrowseServices::GetAllChildren",
    "SorvelBrowseServices::GetSorvelRoots",
    "SorvelBrowseServices::GetCompSorvelRoots",
    "SorvelBrowseServices::RetrieveWholeStructure",
    "SorvelBrowseServices::StartPLMDesk",
    "SorvelBrowseServices::IsFolder",
    "SorvelBrowseServices::IsWorkingArea",
    "SorvelBrowseServices::ExpandResultFolder",
    "SorvelBrowseServices::GetItemsToShade",
    "SorvelExploreServices::Explore",
    "SorvelExploreServices::isPPR",
    "SorvelPropagationServices::IsDocument",
    "SorvelPropagationServices::IsSimulation",
    "SorvelPropagationServices::IsValidation",
    "SorvelPropagationServices::_IsRepresentation",
    "SorvelPropagationServices::GetRepNature",
    "SorvelPropagationServices::IsAuthorizedToSetStatus",
    "SorvelPropagationServices::_IsAuthorizedToSetStatus",
    "SorvelPropagationServices::_IsStatusModificationAllowed",
    "SorvelPropagationServices::_CheckFatherSorvelStatus",
    "SorvelPropagationServices::SetDuplicationStatus",
    "SorvelPropagationServices::SetDuplicationStatusOnComponent",
    "SorvelPropagationServices::PropagateDuplicationStatus",
    "SorvelPropagationServices::GetFatherPLMComp",
    "SorvelPropagationServices::GetNavOccsFromPLMComp",
    "SorvelPropagationServices::SetDuplicateStatusAfterStdOption",
    "SorvelPropagationServices::SetReuseStatusAfterSimulate",
    "BRENNIK_OZU2_INTERNAL_SorvelServices",
};

std::set<std::string>* g_noted = nullptr;

// An operation as a scenario calls it: noted by name.
template <class F>
struct Operation {
  const char* name;
  F function;
  template <class... A>
  decltype(auto) operator()(A&&... arguments) const {
    if (g_noted) g_noted->insert(name);
    return function(std::forward<A>(arguments)...);
  }
};
template <class F>
Operation<F> Noted(const char* name, F function) {
  return {name, function};
}

// A public operation, and a private one reached through its class's test peer.
#define OP(cls, fn) Noted(#cls "::" #fn, &cls::fn)
#define PEER(cls, fn) Noted(#cls "::" #fn, &cls##TestPeer::fn)

// ---- The scene -------------------------------------------------------------------------------

// What the current window shows: the bike's tree in a navigator window (expanded, or
// collapsed so that the platform must load it), a component set holding it, a PPR
// component set (root node of kind 0), a working area whose selected objects hold it,
// or a plain layout window whose editor has it as root.
enum class View { Navigator, Collapsed, ComponentSet, PPRSet, WorkingArea, LayoutEditor };

const char* ViewName(View view) {
  switch (view) {
    case View::Navigator: return "Navigator";
    case View::Collapsed: return "Collapsed";
    case View::ComponentSet: return "ComponentSet";
    case View::PPRSet: return "PPRSet";
    case View::WorkingArea: return "WorkingArea";
    case View::LayoutEditor: return "LayoutEditor";
  }
  return "?";
}

// The call-time switches of the status rules.
constexpr int kNoSwitch = 0, kExcludeDocument = 1, kForbidExclusion = 2;

// Sets the call-time environment switches for the life of a run.
class SwitchGuard {
 public:
  explicit SwitchGuard(int switches) {
    if (switches & kExcludeDocument) ::setenv("SORVEL_ExcludeDocument", "1", 1);
    if (switches & kForbidExclusion) ::setenv("SORVEL_Varnek_forbidExclusion", "1", 1);
  }
  ~SwitchGuard() {
    ::unsetenv("SORVEL_ExcludeDocument");
    ::unsetenv("SORVEL_Varnek_forbidExclusion");
  }
};

// A bike with two wheels sharing a reference; a representation of each nature that
// matters; a folder; a simulation category with a model-category child; a document, a
// DEC object and two validation objects; navigate factories; a desk with components
// attached and a standard flag; preferences in a directory of their own.
struct Scene {
  // Without kinds (`plain`) no object has a folder, simulation, document, DEC or
  // validation type: a type lookup that fails then answers what is true anyway.
  Scene(World& world, View view, bool withPreferences, bool plain = false)
      : world(world), frame(world), preferences(world) {
    // Preferences go to a directory of their own, made only for the scenarios that use them.
    if (withPreferences) {
      directory = std::make_unique<TempDirectory>();
      preferences.SetDirectory(directory->path());
    }
    bike = world.Reference("Bike");
    wheel = world.Reference("Wheel");
    spoke = world.Reference("Spoke");
    docs = world.Reference("Docs");
    study = world.Reference("Study");
    run = world.Reference("Run");
    skin = world.RepReference("Skin");
    shape = world.RepReference("Shape");
    if (!plain) standin::SetKnowledgeTypes(world, docs, {"OSKFLD_FolderReference"});
    if (!plain) standin::SetKnowledgeTypes(world, study, {"SIMObjSimulationCategoryReference"});
    standin::SetKnowledgeTypes(world, skin, {"PLMCoreRepReference"});
    standin::SetFlag(world, skin, standin::TypeFlag::Mandatory);
    standin::SetFlag(world, shape, standin::TypeFlag::OnceInstanciable);
    front = world.Instance(wheel, bike, "Front");
    rear = world.Instance(wheel, bike, "Rear");
    spoke1 = world.Instance(spoke, wheel, "Spoke.1");
    docs1 = world.Instance(docs, bike, "Docs.1");
    study1 = world.Instance(study, bike, "Study.1");
    if (!plain) standin::SetKnowledgeTypes(world, study1, {"SIMObjSimulationCategoryInstance"});
    run1 = world.Instance(run, study, "Run.1");
    manual1 = world.Instance(world.Reference("Manual"), bike, "Manual.1");
    if (!plain) standin::SetTypes(world, manual1, {"DOCUMENTS"});
    clamp1 = world.Instance(world.Reference("Clamp"), bike, "Clamp.1");
    if (!plain) standin::SetFlag(world, clamp1, standin::TypeFlag::Dec);
    check1 = world.Instance(world.Reference("Check"), bike, "Check.1");
    if (!plain) standin::SetTypes(world, check1, {"DMUValidationCheck"});
    context1 = world.Instance(world.Reference("Context"), bike, "Context.1");
    if (!plain) standin::SetTypes(world, context1, {"DMUValidationContext"});
    skin1 = world.RepInstance(skin, wheel, "Skin.1");
    standin::SetKnowledgeTypes(world, skin1, {"PLMCoreRepInstance"});
    shape1 = world.RepInstance(shape, spoke, "Shape.1");
    bikeOcc = world.Root(bike);
    frame.SetNavigateFactory(bike, {{12, 1}});
    frame.SetNavigateFactory(wheel, {{14, 1}, {7, 0}});
    Show(view);

    TOVListPtrTOVIPLMComponent attached;
    for (Object* component : {bike, front, skin1, manual1, clamp1, check1, context1}) attached.Append(component);
    standin::OpenDesk(world)->AttachData(attached);
    standin::StoreAttribute(world, bike, "isStandard", 1);
    standin::StoreAttribute(world, clamp1, "isStandard", 1);
    standin::SetOperationAttribute(world, "reuseStandard", 1);
    standin::RecordModelCategoryChild(world, run1);
    standin::RecordPPRCategoryChild(world, docs1);
  }

  void Show(View view) {
    switch (view) {
      case View::Navigator:
        frame.MakeCurrent(frame.NavigatorWindow("Navigator", bikeOcc));
        return;
      case View::Collapsed:
        for (const auto& object : world.Objects())
          if (object->Kind() == standin::ObjectKind::Occurrence) world.SetExpanded(object.get(), false);
        frame.MakeCurrent(frame.NavigatorWindow("Navigator", bikeOcc));
        return;
      case View::ComponentSet:
        frame.MakeCurrent(frame.NavigatorWindow("Set", world.ComponentSet("Set", {bikeOcc})));
        return;
      case View::PPRSet: {
        Object* set = world.ComponentSet("PPR", {bikeOcc});
        frame.SetNodeKind(set, 0);
        frame.MakeCurrent(frame.NavigatorWindow("PPR", set));
        return;
      }
      case View::WorkingArea: {
        Object* area = world.Reference("Home_Working_Area");
        standin::SetKnowledgeTypes(world, area, {"OSKFLD_FolderRootReference"});
        areaOcc = world.Root(area);
        Object* selected = frame.TreeNode("Selected Objects");
        frame.AddTreeChild(areaOcc, selected);
        frame.AddTreeChild(selected, bikeOcc);
        frame.MakeCurrent(frame.NavigatorWindow("Navigator", areaOcc));
        return;
      }
      case View::LayoutEditor:
        frame.MakeCurrent(frame.LayoutWindow("Layout", frame.Editor("Editor", nullptr, {bikeOcc})));
        return;
    }
  }

  // The occurrence of Spoke.1 in the front wheel, and of the front wheel.
  Object* SpokeOcc() const { return world.OccurrenceAt(bikeOcc, {front, spoke1}); }
  Object* FrontOcc() const { return world.OccurrenceAt(bikeOcc, {front}); }

  World& world;
  std::unique_ptr<TempDirectory> directory;
  standin::Frame frame;
  standin::Preferences preferences;
  Object *bike, *wheel, *spoke, *docs, *study, *run, *skin, *shape;
  Object *front, *rear, *spoke1, *docs1, *study1, *run1, *manual1, *clamp1, *check1, *context1, *skin1, *shape1;
  Object* bikeOcc;
  Object* areaOcc = nullptr;
};

template <class T>
void Drop(TOVListPtr<T>& list) {
  TOVReleaseAll(list);
}

// ---- The scenarios -----------------------------------------------------------------------------

// What a scenario needs of its scene.
constexpr int kPreferences = 1, kPlain = 2;

struct Scenario {
  Scenario(std::string name, View view, int switches, std::function<void(Scene&)> run, int traits = 0,
           std::function<void(World&)> checkClean = {})
      : name(std::move(name)),
        view(view),
        switches(switches),
        run(std::move(run)),
        preferences((traits & kPreferences) != 0),
        plain((traits & kPlain) != 0),
        checkClean(std::move(checkClean)) {}
  std::string name;
  View view;
  int switches;
  std::function<void(Scene&)> run;
  bool preferences;  // whether the scenario reads or writes preferences
  bool plain;        // a scene without kinds, where what is stored is compared
  // Checks of the fault-free run, beyond the accounting.
  std::function<void(World&)> checkClean;
};

// The navigator kinds an exploration opened: the one the window calls for, and the
// multi-document navigator for the wheel's factory.
void ExpectsOpened(World& world, const std::string& first) {
  std::vector<std::string> opened;
  for (const standin::RecordedCall& call : world.Recorded("TOVOpenPLMNav")) opened.push_back(call.arguments);
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.front(), first);
  EXPECT_NE(std::find(opened.begin(), opened.end(), "Wheel,TOVImmMultiDag"), opened.end());
}

// The result folder's expansion reaches the desk's "Results" node.
void ExpectsResultsExpanded(World& world) {
  bool expanded = false;
  for (const standin::RecordedCall& call : world.Recorded("ExpandAll"))
    expanded = expanded || call.arguments.rfind("Results,", 0) == 0;
  EXPECT_TRUE(expanded);
}

// ---- The load-time settings ---------------------------------------------------------------------

// Whether a variable was in the environment when the process (and so the library) was
// loaded: nothing in this program changes these two.
bool SetAtLoad(const char* name) { return std::getenv(name) != nullptr; }

// The retrieval asks for the basic-attributes flag (0x20) below the simulation category
// exactly when "SORVEL_OnlyBasicAttributes" was set at load.
void ExpectsBasicAttributesFlag(World& world) {
  bool flagged = false;
  for (const standin::RecordedCall& call : world.Recorded("Expand")) {
    const std::size_t comma = call.arguments.find(',');
    const unsigned long flags = std::stoul(call.arguments.substr(comma + 1), nullptr, 16);
    flagged = flagged || (flags & 0x20) != 0;
  }
  EXPECT_EQ(flagged, SetAtLoad("SORVEL_OnlyBasicAttributes"));
}

// The reuse pass lists selector 10 after its trace exactly when "SORVEL_Verbose" was set
// at load.
void ExpectsVerboseListing(World& world) {
  bool listed = false;
  for (const standin::RecordedCall& call : world.Recorded("ListOperationComponents"))
    listed = listed || call.arguments == "10";
  EXPECT_EQ(listed, SetAtLoad("SORVEL_Verbose"));
}

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

void Resolve(Scene& s) {
  for (Object* object : {s.SpokeOcc(), s.FrontOcc(), s.bikeOcc, s.front, s.skin1, s.wheel}) {
    TOVBaseUnknown_var handle = object;
    TOVIPLMComponent_var reference, instance, fatherReference, fatherInstance;
    TOVBaseUnknown_var fatherOccurrence;
    OP(SorvelBrowseServices, GetReference)(handle, reference);
    OP(SorvelBrowseServices, GetInstance)(handle, instance);
    OP(SorvelBrowseServices, GetReferenceInstance)(handle, reference, instance);
    OP(SorvelBrowseServices, GetFather)(handle, fatherReference, fatherInstance, fatherOccurrence);
  }
  for (Object* object : {s.wheel, s.spoke1, s.bike}) {
    TOVBaseUnknown_var handle = object;
    TOVListPtrTOVIPLMComponent instances;
    OP(SorvelBrowseServices, GetInstancesOfReference)(handle, instances);
    Drop(instances);
    TOVListPtrTOVIPLMNavOccurrence occurrences;
    OP(SorvelBrowseServices, GetOccurencesOfReference)(handle, occurrences);
    Drop(occurrences);
  }
}

void RootsAndChildren(Scene& s) {
  TOVListValTOVBaseUnknown_var handles;
  OP(SorvelBrowseServices, GetSorvelRoots)(handles);
  TOVListPtrTOVIPLMComponent roots, references, instances, fathers;
  OP(SorvelBrowseServices, GetCompSorvelRoots)(roots);
  Drop(roots);
  TOVBaseUnknown_var top = s.bikeOcc;
  TOVListValTOVBaseUnknown_var children;
  OP(SorvelBrowseServices, GetAllChildren)(top, references, instances, fathers, children);
  Drop(references);
  Drop(instances);
  Drop(fathers);
  for (Object* object : {s.wheel, s.FrontOcc()}) {
    TOVBaseUnknown_var handle = object;
    TOVListValTOVBaseUnknown_var direct;
    OP(SorvelBrowseServices, GetChildren)(handle, references, instances, direct);
    Drop(references);
    Drop(instances);
  }
  TOVBaseUnknown_var wheelOccurrences = s.wheel;
  TOVListPtrTOVIPLMNavOccurrence occurrences;
  OP(SorvelBrowseServices, GetOccurencesOfReference)(wheelOccurrences, occurrences);
  Drop(occurrences);
}

void RetrieveAndShade(Scene&) {
  TOVListPtrTOVIPLMComponent references, instances, fathers;
  OP(SorvelBrowseServices, RetrieveWholeStructure)(references, instances, fathers);
  Drop(references);
  Drop(instances);
  Drop(fathers);
  TOVListPtrTOVBaseUnknown items, reps;
  OP(SorvelBrowseServices, GetItemsToShade)(items, reps);
  Drop(items);
  Drop(reps);
}

void FolderTests(Scene& s) {
  std::vector<Object*> components{s.docs, s.docs1, s.bike, s.front};
  if (s.areaOcc) components.push_back(s.areaOcc);
  for (Object* component : components) {
    unsigned char isFolder = 0, isFolderRoot = 0;
    OP(SorvelBrowseServices, IsFolder)(component, isFolder, isFolderRoot);
    OP(SorvelBrowseServices, IsWorkingArea)(component);
  }
}

void Classify(Scene& s) {
  for (Object* component : {s.manual1, s.clamp1, s.check1, s.context1, s.run1, s.study1, s.skin1, s.shape1,
                            s.SpokeOcc()}) {
    unsigned char flag = 0;
    TOVUnicodeString kind;
    OP(SorvelPropagationServices, IsDocument)(component, flag);
    OP(SorvelPropagationServices, IsSimulation)(component, flag, kind);
    OP(SorvelPropagationServices, IsValidation)(component, flag, kind);
    PEER(SorvelPropagationServices, _IsRepresentation)(component, flag);
    int nature = 0;
    PEER(SorvelPropagationServices, GetRepNature)(component, nature);
    TOVIPLMComponent* father = nullptr;
    PEER(SorvelPropagationServices, GetFatherPLMComp)(component, father);
    if (father) father->Release();
    TOVListPtrTOVIPLMNavOccurrence occurrences;
    PEER(SorvelPropagationServices, GetNavOccsFromPLMComp)(component, occurrences);
    Drop(occurrences);
  }
}

// The rules, with the statuses they know and one they do not, on a group of components.
void Authorize(Scene& s, const std::vector<Object*>& components) {
  standin::StoreAttribute(s.world, s.bike, "duplicationStatus", 2);
  // The statuses no rule is about, once.
  for (short status : {0, 4, 5}) {
    TOVString key;
    PEER(SorvelPropagationServices, _IsAuthorizedToSetStatus)(components.front(), status, key);
  }
  for (Object* component : components) {
    short duplicate = 0, reuse = 0, exclude = 0;
    OP(SorvelPropagationServices, IsAuthorizedToSetStatus)(component, duplicate, reuse, exclude);
    for (short status : {1, 2, 3}) {
      TOVString key;
      PEER(SorvelPropagationServices, _IsAuthorizedToSetStatus)(component, status, key);
    }
    TOVUnicodeString message;
    PEER(SorvelPropagationServices, _IsStatusModificationAllowed)(component, 1, 0, message);
    PEER(SorvelPropagationServices, _IsStatusModificationAllowed)(component, 2, 1, message);
    PEER(SorvelPropagationServices, _CheckFatherSorvelStatus)(component, message);
  }
}

// One status on components of every kind, after the bike was duplicated; then the
// unchecked setters.
void SetStatus(Scene& s, short status) {
  standin::StoreAttribute(s.world, s.bike, "duplicationStatus", 1);
  for (Object* component : {s.front, s.skin1, s.manual1, s.clamp1, s.check1}) {
    TOVUnicodeString text;
    OP(SorvelPropagationServices, SetDuplicationStatus)(component, status, text);
  }
  OP(SorvelPropagationServices, SetDuplicationStatusOnComponent)(s.rear, status);
  PEER(SorvelPropagationServices, PropagateDuplicationStatus)(s.spoke1, status);
}

// Duplication held back by a father that is not duplicated.
void HeldBack(Scene& s) {
  standin::StoreAttribute(s.world, s.bike, "duplicationStatus", 2);
  TOVUnicodeString message;
  OP(SorvelPropagationServices, SetDuplicationStatus)(s.front, 1, message);
  // A mandatory representation is held back by the fathers of its father.
  OP(SorvelPropagationServices, SetDuplicationStatus)(s.skin1, 1, message);
}

// The standard option with one status, on every row and on an unknown selector.
void StdOption(Scene&, short status) {
  OP(SorvelPropagationServices, SetDuplicateStatusAfterStdOption)(1, status);
  OP(SorvelPropagationServices, SetDuplicateStatusAfterStdOption)(7, status);
}

// The reuse pass with and without "reuseStandard", its validation and DEC rows forced
// to reuse either way.
void ReuseAfterSimulate(Scene& s) {
  OP(SorvelPropagationServices, SetReuseStatusAfterSimulate)();
  standin::SetOperationAttribute(s.world, "reuseStandard", 0);
  OP(SorvelPropagationServices, SetReuseStatusAfterSimulate)();
}

void DeskStart(Scene& s, unsigned char flag) {
  TOVListPtrTOVIPLMComponent components;
  components.Append(s.bike);
  components.Append(s.front);
  OP(SorvelBrowseServices, StartPLMDesk)(components, flag);
  // The desk's tree shown in a navigator window, as the client shows it: its result
  // folder is what is expanded. (The stand-in's folder-explore window has the desk root
  // reference, not its occurrence, at the top, and there is nothing to expand.)
  if (!standin::HasDesk(s.world)) return;
  s.frame.MakeCurrent(s.frame.NavigatorWindow("Desk", standin::DeskRootOccurrence(s.world)));
  OP(SorvelBrowseServices, ExpandResultFolder)();
}

void ExploreAndCommands(Scene& s) {
  OP(SorvelBaseServices, IsSorvelActive)();
  Noted("BRENNIK_OZU2_INTERNAL_SorvelServices", &BRENNIK_OZU2_INTERNAL_SorvelServices)();
  PEER(SorvelExploreServices, isPPR)();
  OP(SorvelExploreServices, Explore)(s.bike, 1);
  OP(SorvelExploreServices, Explore)(s.bike, 0);
  OP(SorvelExploreServices, Explore)(s.wheel, 0);
  OP(SorvelExploreServices, Explore)(s.spoke, 1);
  OP(SorvelBaseServices, SetNotSupportedCommandAvailability)(0);
  OP(SorvelBaseServices, SetNotSupportedCommandAvailability)(1);
}

void DialogPreferences(Scene&) {
  TOVVidFraDialogBox dialog("SorvelCopy");
  dialog.SetDimension(TOVMathPoint2Df(300.5f, 200.25f));
  dialog.SetMinimizeFlag(1);
  OP(SorvelBaseServices, WriteDialogBoxPreference)(&dialog);
  TOVVidFraDialogBox other("SorvelOther");
  OP(SorvelBaseServices, WriteDialogBoxPreference)(&other);
  TOVVidFraDialogBox restored("SorvelCopy");
  OP(SorvelBaseServices, ReadDialogBoxPreference)(&restored);
  TOVVidFraDialogBox unsaved("SorvelNever");
  OP(SorvelBaseServices, ReadDialogBoxPreference)(&unsaved);
}

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> all;
  const View views[] = {View::Navigator,    View::Collapsed,   View::ComponentSet,
                        View::PPRSet,       View::WorkingArea, View::LayoutEditor};
  for (View view : views) {
    all.push_back({std::string("RootsAndChildren") + ViewName(view), view, kNoSwitch, RootsAndChildren});
    all.push_back({std::string("RetrieveAndShade") + ViewName(view), view, kNoSwitch, RetrieveAndShade, 0,
                   ExpectsBasicAttributesFlag});
  }
  all.push_back({"Resolve", View::Navigator, kNoSwitch, Resolve});
  all.push_back({"ResolveCollapsed", View::Collapsed, kNoSwitch, Resolve});
  all.push_back({"FolderTests", View::WorkingArea, kNoSwitch, FolderTests});
  all.push_back({"Classify", View::Navigator, kNoSwitch, Classify});
  const std::vector<std::pair<std::string, std::function<std::vector<Object*>(Scene&)>>> groups = {
      {"Parts", [](Scene& s) { return std::vector<Object*>{s.front, s.skin1, s.shape1}; }},
      {"Kinds", [](Scene& s) { return std::vector<Object*>{s.manual1, s.clamp1, s.check1}; }},
      {"Others", [](Scene& s) { return std::vector<Object*>{s.context1, s.docs1, s.run1}; }}};
  for (const auto& [group, members] : groups)
    all.push_back({"Authorize" + group, View::Navigator, kNoSwitch, [members = members](Scene& s) {
                     Authorize(s, members(s));
                   }});
  for (int switches : {kExcludeDocument, kForbidExclusion}) {
    const std::string suffix = switches & kExcludeDocument ? "ExcludeDocument" : "ForbidExclusion";
    all.push_back({"AuthorizeKinds" + suffix, View::Navigator, switches,
                   [](Scene& s) { Authorize(s, {s.manual1, s.docs1, s.check1}); }});
    all.push_back({"SetStatus3" + suffix, View::Navigator, switches, [](Scene& s) { SetStatus(s, 3); }});
  }
  for (short status : {-1, 0, 1, 2, 3, 4, 5})
    all.push_back({"SetStatus" + std::string(status < 0 ? "Minus" : "") + std::to_string(status < 0 ? -status : status),
                   View::Navigator, kNoSwitch, [status](Scene& s) { SetStatus(s, status); }});
  for (short status : {1, 2, 3, 4})
    all.push_back({"PlainSetStatus" + std::to_string(status), View::Navigator, kNoSwitch,
                   [status](Scene& s) { SetStatus(s, status); }, kPlain});
  all.push_back({"PlainStdOption1", View::Navigator, kNoSwitch, [](Scene& s) { StdOption(s, 1); }, kPlain});
  all.push_back({"SetStatus2Collapsed", View::Collapsed, kNoSwitch, [](Scene& s) { SetStatus(s, 2); }});
  all.push_back({"HeldBack", View::Navigator, kNoSwitch, HeldBack});
  // Reuse and reused-in-place rows go the same way as single changes (SetStatus2, 4).
  for (short status : {1, 3})
    all.push_back({"StdOption" + std::to_string(status), View::Navigator, kNoSwitch,
                   [status](Scene& s) { StdOption(s, status); }});
  all.push_back({"StdOption3ForbidExclusion", View::Navigator, kForbidExclusion, [](Scene& s) { StdOption(s, 3); }});
  all.push_back({"ReuseAfterSimulate", View::Navigator, kNoSwitch, ReuseAfterSimulate, 0, ExpectsVerboseListing});
  all.push_back({"DeskStartFlag0", View::Navigator, kNoSwitch, [](Scene& s) { DeskStart(s, 0); }, 0,
                 ExpectsResultsExpanded});
  all.push_back({"DeskStartFlag1", View::Navigator, kNoSwitch, [](Scene& s) { DeskStart(s, 1); }, 0,
                 ExpectsResultsExpanded});
  all.push_back({"ExploreInAPPRSet", View::PPRSet, kNoSwitch, ExploreAndCommands, kPreferences,
                 [](World& world) { ExpectsOpened(world, "Bike,HEWPPRNavDoc"); }});
  all.push_back({"ExploreInANavigator", View::Navigator, kNoSwitch, ExploreAndCommands, kPreferences,
                 [](World& world) { ExpectsOpened(world, "Bike,TOVImmNavDoc"); }});
  all.push_back({"DialogPreferences", View::Navigator, kNoSwitch, DialogPreferences, kPreferences});
  return all;
}

// ---- Fault modes --------------------------------------------------------------------------------

enum class Mode { Fail, NoInterface, OutOfMemory, Nothing, FailFromOn, TwoFaults };

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::Fail: return "Fail";
    case Mode::NoInterface: return "NoInterface";
    case Mode::OutOfMemory: return "OutOfMemory";
    case Mode::Nothing: return "Nothing";
    case Mode::FailFromOn: return "FailFromOn";
    case Mode::TwoFaults: return "TwoFaults";
  }
  return "?";
}

// One faulted run: which call (or calls) fail, and how.
struct Injection {
  Mode mode;
  long k;
  long m;  // the second call of TwoFaults
  std::string Describe(const std::vector<std::string>& trace) const {
    auto call = [&trace](long n) {
      const std::string name = n >= 1 && n <= static_cast<long>(trace.size()) ? trace[n - 1] : "beyond";
      return std::to_string(n) + " (" + name + ")";
    };
    std::string text = std::string(ModeName(mode)) + " at call " + call(k);
    if (mode == Mode::TwoFaults) text += " and " + std::to_string(m);
    return text + " of " + std::to_string(trace.size());
  }
  void Install(World& world) const {
    switch (mode) {
      case Mode::Fail: world.FailCall(k, E_FAIL); return;
      case Mode::NoInterface: world.FailCall(k, E_NOINTERFACE); return;
      case Mode::OutOfMemory: world.FailCall(k, E_OUTOFMEMORY); return;
      case Mode::Nothing: world.FailCall(k, S_FALSE); return;
      case Mode::FailFromOn: world.FailCallsFrom(k, E_FAIL); return;
      case Mode::TwoFaults:
        world.FailCall(k, E_FAIL);
        world.FailCall(m, E_FAIL);
        return;
    }
  }
};

// The runs of a mode over a fault-free run's calls. E_FAIL, alone or persisting, is
// tried at every call. The library tells failure codes apart only by their sign, so the
// other codes are tried at every third call (each code at its own third), which keeps
// the sweep's time in the sanitizer build reasonable. S_FALSE is tried only on the calls
// that may answer it. Two faults pair a call with the next one (a failure while
// handling a failure) at every other call, and with one half a run further on at every
// fourth.
//
// The sanitizer build runs about thirty times slower: there, E_FAIL at every call stays
// complete and the other modes take every other call of theirs.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSampled = true;
#else
constexpr bool kSampled = false;
#endif

std::vector<Injection> Injections(Mode mode, const std::vector<std::string>& trace) {
  const long calls = static_cast<long>(trace.size());
  std::vector<Injection> runs;
  bool skip = false;
  for (long k = 1; k <= calls; ++k) {
    if (kSampled && mode != Mode::Fail && (skip = !skip)) continue;
    if (mode == Mode::Nothing && !World::MayAnswerNothing(trace[k - 1])) continue;
    if (mode == Mode::NoInterface && k % 3 != 0) continue;
    if (mode == Mode::OutOfMemory && k % 3 != 1) continue;
    if (mode == Mode::TwoFaults) {
      if (k % 2 == 1) runs.push_back({mode, k, k + 1});
      if (k % 4 == 2) runs.push_back({mode, k, k + calls / 2});
      continue;
    }
    runs.push_back({mode, k, 0});
  }
  return runs;
}

// ---- What is stored ---------------------------------------------------------------------------

// An attribute write by the object's number in the world (scenes are built the same way
// every time), so that runs in different worlds compare.
struct Write {
  int object;
  std::string alias;
  std::string name;
  short value;
  bool operator==(const Write& other) const {
    return object == other.object && name == other.name && value == other.value;
  }
};

std::vector<Write> WritesOf(World& world) {
  std::vector<Write> writes;
  if (!standin::HasDesk(world)) return writes;
  for (const standin::AttributeWrite& w : standin::AttributeWrites(world))
    writes.push_back({w.component ? w.component->Id() : 0, w.component ? w.component->DebugName() : "<null>", w.name,
                      w.value});
  return writes;
}

std::string Show(const std::vector<Write>& writes) {
  std::ostringstream text;
  for (const Write& w : writes) text << w.alias << "#" << w.object << "." << w.name << "=" << w.value << " ";
  return text.str();
}

// Every write of the faulted run is one the fault-free run makes or a value that run
// leaves stored (`kept`), the same value on the same component; or a 4 where that run
// writes 2 (see below).
::testing::AssertionResult WritesNothingElse(const std::vector<Write>& faulted, const std::vector<Write>& clean,
                                             const std::vector<Write>& kept) {
  auto among = [](const std::vector<Write>& writes, const Write& write) {
    for (const Write& other : writes)
      if (other == write) return true;
    return false;
  };
  for (const Write& write : faulted) {
    Write asReuse = write;
    asReuse.value = 2;
    if (among(clean, write) || among(kept, write) || (write.value == 4 && among(clean, asReuse))) continue;
    return ::testing::AssertionFailure() << "the write " << write.alias << "." << write.name << "=" << write.value
                                         << " of " << Show(faulted) << "is not among the fault-free " << Show(clean);
  }
  return ::testing::AssertionSuccess();
}

// What is stored after a fault, compared with the fault-free run. Not as a prefix: the
// steps of a status change keep a running result and go on past a failed step (a
// reference that cannot be found is not written, its children still are), a component
// the fault-free run reaches by one path is then reached later by another, and a value
// read back as "nothing stored" is written once more. What holds is that no value is
// written that the fault-free run does not write, on a scene without kinds: with kinds,
// a failed type or interface lookup answers as a negative one by design (a folder whose
// type cannot be read is walked as a plain component and its content takes a status;
// a validation check whose classification fails is no longer refused exclusion), and
// the steps then rightly write what that path writes. Likewise a father's status that
// cannot be read (or reads as nothing stored) counts as not duplicated: an instance
// then takes 4, reused in place, where the fault-free run gives it 2; the 4 turns into
// 2 once the father is duplicated. A read of the store that succeeds with nothing says
// truly that nothing is stored: the steps then set the status asked for, on components
// the fault-free run leaves alone, so that answer is not compared either. A fault that
// persists fails every later store as well, which makes the comparison say nothing new
// there.
bool ComparesStores(const Scenario& scenario, const Injection& injection, const std::string& failed) {
  if (!scenario.plain || injection.mode == Mode::FailFromOn) return false;
  return injection.mode != Mode::Nothing || (failed != "GetComponentAttribute" && failed != "GetOperationAttribute");
}

// ---- The sweep --------------------------------------------------------------------------------

// One scene and one scenario run, fault-free or with an injection.
struct Outcome {
  std::vector<std::string> trace;
  std::vector<Write> writes;
  std::vector<Write> kept;  // every status stored at the end
};

class FaultSweepTest : public ::testing::TestWithParam<std::tuple<Scenario, Mode>> {
 protected:
  // Numbered faults: the library as built for use, without the checking mode.
  ShortcutChecks checks_{false};

  Outcome RunOnce(const Injection* injection) {
    const Scenario& scenario = std::get<0>(GetParam());
    Outcome outcome;
    World world;
    Scene scene(world, scenario.view, scenario.preferences, scenario.plain);
    SwitchGuard switches(scenario.switches);
    // Only the fault-free run is traced: it names the calls the faulted runs fail.
    if (injection)
      injection->Install(world);
    else
      world.TraceCalls();
    scenario.run(scene);
    if (!injection && scenario.checkClean) scenario.checkClean(world);
    outcome.trace = world.CallTrace();
    outcome.writes = WritesOf(world);
    if (standin::HasDesk(world))
      for (const auto& object : world.Objects())
        if (auto value = standin::StoredAttribute(world, object.get(), "duplicationStatus"))
          outcome.kept.push_back({object->Id(), object->DebugName(), "duplicationStatus", *value});
    const std::string what = injection ? injection->Describe(clean_.trace) : std::string("fault-free");
    EXPECT_TRUE(NoReferencesHeld(world)) << what;
    EXPECT_EQ(world.UnlockerDepth(), 0) << what;
    EXPECT_EQ(world.OpenPerformanceEvents(), 0) << what;
    return outcome;
  }
  Outcome clean_;
};

TEST_P(FaultSweepTest, EveryFaultStillReleasesEverything) {
  clean_ = RunOnce(nullptr);
  ASSERT_FALSE(HasFailure());
  ASSERT_FALSE(clean_.trace.empty());
  const std::vector<Injection> runs = Injections(std::get<1>(GetParam()), clean_.trace);
  for (const Injection& injection : runs) {
    const Outcome faulted = RunOnce(&injection);
    if (ComparesStores(std::get<0>(GetParam()), injection,
                       clean_.trace[static_cast<std::size_t>(injection.k - 1)])) {
      EXPECT_TRUE(WritesNothingElse(faulted.writes, clean_.writes, clean_.kept)) << injection.Describe(clean_.trace);
    }
    if (HasFailure()) return;  // the first faulted run that fails says enough
  }
}

std::string SweepName(const ::testing::TestParamInfo<std::tuple<Scenario, Mode>>& info) {
  return std::get<0>(info.param).name + "_" + ModeName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Sweep, FaultSweepTest,
                         ::testing::Combine(::testing::ValuesIn(Scenarios()),
                                            ::testing::Values(Mode::Fail, Mode::NoInterface, Mode::OutOfMemory,
                                                              Mode::Nothing, Mode::FailFromOn, Mode::TwoFaults)),
                         SweepName);

// The stand-in's numbered faults, as the sweep uses them.
TEST(FaultSweepModes, NumberedFaultsAddUpPersistAndAnswerNothingOnlyWhereAnOperationMay) {
  World world;
  Object* wheel = world.Reference("Wheel");
  Object* front = world.Instance(wheel, world.Reference("Bike"), "Front");
  TOVIPLMNavInstance* instance = static_cast<TOVIPLMNavInstance*>(front);
  // Each call: GetReferenceOfInstance on Front, answering its result; the reference given
  // is released at once.
  auto call = [&]() {
    TOVIPLMNavReference* reference = nullptr;
    const HRESULT result = instance->GetReferenceOfInstance(reference);
    if (reference) reference->Release();
    return result;
  };
  world.FailCall(2, E_OUTOFMEMORY);
  world.FailCall(4, E_NOINTERFACE);
  EXPECT_EQ(std::vector<HRESULT>({call(), call(), call(), call(), call()}),
            (std::vector<HRESULT>{S_OK, E_OUTOFMEMORY, S_OK, E_NOINTERFACE, S_OK}));

  world.ClearFaults();
  world.FailCallsFrom(2, E_FAIL);
  EXPECT_EQ(std::vector<HRESULT>({call(), call(), call()}), (std::vector<HRESULT>{S_OK, E_FAIL, E_FAIL}));

  // S_FALSE: a lookup answers it with nothing given; an interface query never does.
  world.ClearFaults();
  world.FailCall(1, S_FALSE);
  TOVIPLMNavReference* reference = nullptr;
  EXPECT_EQ(instance->GetReferenceOfInstance(reference), S_FALSE);
  EXPECT_EQ(reference, nullptr);
  world.FailCall(1, S_FALSE);
  TOVIPLMComponent_var component = static_cast<TOVBaseUnknown*>(instance);
  EXPECT_TRUE(component);
  EXPECT_TRUE(World::MayAnswerNothing("GetReferenceOfInstance"));
  EXPECT_FALSE(World::MayAnswerNothing("QueryInterface"));
  EXPECT_FALSE(World::MayAnswerNothing("SetComponentAttribute"));
  component = nullptr;

  // The trace names each counted call.
  world.ClearFaults();
  world.TraceCalls();
  call();
  EXPECT_EQ(world.CallTrace(), std::vector<std::string>{"GetReferenceOfInstance"});
  EXPECT_TRUE(NoReferencesHeld(world));
}

// The scenarios between them call every operation of the library.
TEST(FaultSweepCoverage, TheScenariosCallEveryOperation) {
  std::set<std::string> noted;
  for (const Scenario& scenario : Scenarios()) {
    std::set<std::string> own;
    g_noted = &own;
    {
      World world;
      Scene scene(world, scenario.view, scenario.preferences, scenario.plain);
      SwitchGuard switches(scenario.switches);
      scenario.run(scene);
      EXPECT_TRUE(NoReferencesHeld(world)) << scenario.name;
    }
    EXPECT_FALSE(own.empty()) << scenario.name << " calls no operation";
    noted.insert(own.begin(), own.end());
  }
  g_noted = nullptr;
  std::vector<std::string> missing, unknown;
  for (const std::string& op : kAllOperations)
    if (!noted.count(op)) missing.push_back(op);
  for (const std::string& op : noted)
    if (!kAllOperations.count(op)) unknown.push_back(op);
  EXPECT_EQ(kAllOperations.size(), 39u);
  EXPECT_TRUE(missing.empty()) << "never called: " << ::testing::PrintToString(missing);
  EXPECT_TRUE(unknown.empty()) << "not in the list: " << ::testing::PrintToString(unknown);
}

// The settings read at load change what the retrieval and the reuse pass do: their
// sweeps run again in a child process started with both settings defined.
TEST(FaultSweepLoadSettings, TheSweepHoldsWithBothLoadTimeSettingsDefined) {
  std::vector<std::string> environment = SanitizerEnvironment();
  environment.push_back("SORVEL_OnlyBasicAttributes=1");
  environment.push_back("SORVEL_Verbose=1");
  const std::string output =
      RunChild("/proc/self/exe", environment,
               {"--gtest_filter=Sweep/FaultSweepTest.EveryFaultStillReleasesEverything/RetrieveAndShadeCollapsed_Fail:"
                "Sweep/FaultSweepTest.EveryFaultStillReleasesEverything/ReuseAfterSimulate_FailFromOn"});
  EXPECT_NE(output.find("[  PASSED  ] 2 tests."), std::string::npos) << output;
}

}  // namespace
}  // namespace sorvel_test
