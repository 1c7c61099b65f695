// The stand-in's application frame: the layout, its windows, editors, the selected-
// editor slot and the command-header registry (the model is described in
// StandinFrame.h). All of it lives in the world's FrameState and dies with the world;
// headers made while no world exists are kept until the process ends.
#include "StandinFrame.h"

#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "StandinFaults.h"

// The frame's owner of command headers: the one place that destroys them.
class TOVCommandHeaderOwner {
 public:
  // The delete expression picks TOVCommandHeader's own operator delete, which hands the memory to
  // the global one. That matches both ways a header is allocated here: the class's operator new
  // and RegisterHeader each take memory from the global operator new.
  static void Destroy(TOVCommandHeader* header) { delete header; }
};

namespace standin {
namespace {

// An editor: the document object's queries and references, the fixture's roots.
class StandinEditor final : public TOVFrmEditor {
 public:
  StandinEditor(std::string editorName, Object* documentObject)
      : name(std::move(editorName)), document(documentObject) {}
  // Identity and reference count are the document's, so releasing an editor never destroys the
  // editor itself; FrameState::editors owns it. The document must not be null, which Frame::Editor
  // ensures.
  HRESULT QueryInterface(const TOVIID& iid, void** out) override { return document->QueryInterface(iid, out); }
  unsigned long AddRef() override { return document->AddRef(); }
  unsigned long Release() override { return document->Release(); }

  std::string name;
  Object* document;
  std::vector<Object*> roots;
};

// What every window of the stand-in knows about itself.
class WindowData {
 public:
  // Virtual because FrameState owns windows as WindowData pointers and deletes them through this
  // base.
  virtual ~WindowData() = default;
  virtual TOVFrmWindow* AsWindow() = 0;

  World* world = nullptr;
  std::string name;
  std::vector<std::string> classes;  // most derived first
  // Not owned; null for a window without an editor.
  TOVFrmEditor* editor = nullptr;
  Object* root = nullptr;            // navigator windows only

  // A fault answers null whatever result or objects it carries.
  TOVFrmEditor* Editor() {
    if (world->EnterByName("GetWindowEditor", name)) return nullptr;
    return editor;
  }
  // The fault check comes before the null check, so a call with a null class name still reaches
  // EnterByName.
  int KindOf(const char* className) const {
    if (world->EnterByName("IsAKindOf", name)) return 0;
    if (!className) return 0;
    for (const std::string& c : classes)
      if (c == className) return 1;
    return 0;
  }
};

class PlainWindow final : public TOVFrmWindow, public WindowData {
 public:
  TOVFrmWindow* AsWindow() override { return this; }
  TOVFrmEditor* GetWindowEditor() override { return Editor(); }
  int IsAKindOf(const char* className) const override { return KindOf(className); }
};

// A null object gives an empty handle, which is how both an empty tree and a fault without an
// object look to the caller of GetRoot.
TOVBaseUnknown_var CountedHandle(Object* object) {
  if (!object) return TOVBaseUnknown_var();
  World::Give(object);
  return TOVBaseUnknown_var::Adopt(object->Base());
}

class NavigatorWindowImpl final : public TOVLumoFrmWindow, public WindowData {
 public:
  TOVFrmWindow* AsWindow() override { return this; }
  TOVFrmEditor* GetWindowEditor() override { return Editor(); }
  int IsAKindOf(const char* className) const override { return KindOf(className); }
  TOVBaseUnknown_var GetRoot() override {
    if (const Fault* fault = world->EnterByName("GetRoot", name))
      return CountedHandle(fault->gives.empty() ? nullptr : fault->gives.front());
    return CountedHandle(root);
  }
};

struct FrameState;

class Layout final : public TOVFrmLayout {
 public:
  // FrameState passes itself in while it is still being constructed, so this may only bind the
  // reference and must not read the state.
  explicit Layout(FrameState& frameState) : state(frameState) {}
  // Defined below FrameState, because its body reads a member of a type that is only declared at
  // this point.
  TOVFrmWindow* GetCurrentWindow() override;
  FrameState& state;
};

struct FrameState : World::Extension {
  FrameState() : layout(*this) {}
  ~FrameState() override {
    // Headers are held as raw pointers, so they need this explicit loop. The lookup map points at
    // the same headers and owns none of them.
    for (TOVCommandHeader* header : headers) TOVCommandHeaderOwner::Destroy(header);
  }

  Layout layout;
  bool layoutPresent = true;
  // Held by unique_ptr so that growth of the vector never moves a window: the raw pointers given
  // to fixtures and kept in current stay valid. The same holds for editors.
  std::vector<std::unique_ptr<WindowData>> windows;
  std::vector<std::unique_ptr<StandinEditor>> editors;
  TOVFrmWindow* current = nullptr;
  TOVFrmEditor* selectedEditor = nullptr;
  // What SelectedEditor refers to when a fault answers, kept apart so that a caller writing
  // through that reference does not change selectedEditor.
  TOVFrmEditor* faultedSlot = nullptr;

  std::vector<TOVCommandHeader*> headers;                      // owned, in registration order
  std::unordered_map<std::string, TOVCommandHeader*> firstById;
  // A name with no entry counts as available, so lookups must tell a missing entry from a stored
  // 0.
  std::unordered_map<std::string, int> availability;           // by header name
  // Results that TOVAfrSetCHAvailability answers by name; a missing entry means S_OK.
  // BecomeAvailable and BecomeUnavailable do not consult it.
  std::unordered_map<std::string, HRESULT> switchResults;
};

FrameState& State(World& world) { return world.Ext<FrameState>(); }

TOVFrmWindow* Layout::GetCurrentWindow() {
  World* world = World::Current();
  if (!world || world->Enter("TOVFrmLayout::GetCurrentWindow", nullptr)) return nullptr;
  return state.current;
}

// TOVFrmWindow and WindowData are unrelated bases of the same window object, so only dynamic_cast
// can cross from one to the other. The answer is null for a null window or one that is not built
// on WindowData. The const is cast away because SetRoot writes through the result.
WindowData* DataOf(const TOVFrmWindow* window) {
  return window ? dynamic_cast<WindowData*>(const_cast<TOVFrmWindow*>(window)) : nullptr;
}

StandinEditor* EditorOf(TOVFrmEditor* editor) { return editor ? dynamic_cast<StandinEditor*>(editor) : nullptr; }

// Headers made while no world exists: kept until the process ends.
struct Orphans {
  ~Orphans() {
    for (TOVCommandHeader* header : headers) TOVCommandHeaderOwner::Destroy(header);
  }
  std::vector<TOVCommandHeader*> headers;
};
Orphans& OrphanHeaders() {
  // A function-local static is built on first use and destroyed at normal process exit, which is
  // when these headers are freed.
  static Orphans orphans;
  return orphans;
}

}  // namespace

// ---- Setup API ------------------------------------------------------------------------

Frame::Frame(World& world) : world_(world) {}

TOVFrmEditor* Frame::Editor(const std::string& name, Object* document, const std::vector<Object*>& roots) {
  if (!document) document = world_.Bare(name, {});
  auto editor = std::make_unique<StandinEditor>(name, document);
  editor->roots = roots;
  // Taken before the move, which leaves the unique_ptr empty.
  StandinEditor* made = editor.get();
  State(world_).editors.push_back(std::move(editor));
  return made;
}

void Frame::SetEditorRoots(TOVFrmEditor* editor, const std::vector<Object*>& roots) {
  StandinEditor* e = EditorOf(editor);
  if (!e) throw std::logic_error("standin: not an editor of this frame");
  e->roots = roots;
}

Object* Frame::DocumentOf(TOVFrmEditor* editor) const {
  StandinEditor* e = EditorOf(editor);
  return e ? e->document : nullptr;
}

const std::vector<Object*>& Frame::RootsOf(TOVFrmEditor* editor) const {
  // The function returns a reference, so an unknown editor needs a list that outlives the call.
  static const std::vector<Object*> none;
  StandinEditor* e = EditorOf(editor);
  return e ? e->roots : none;
}

namespace {
template <class W>
W* AddWindow(World& world, const std::string& name, TOVFrmEditor* editor, std::vector<std::string> classes) {
  // Windows are default-constructed and filled in afterwards. The world pointer must be set before
  // the window is handed out, since Editor, KindOf and GetRoot use it unchecked.
  auto window = std::make_unique<W>();
  window->world = &world;
  window->name = name;
  window->editor = editor;
  window->classes = std::move(classes);
  W* made = window.get();
  State(world).windows.push_back(std::move(window));
  return made;
}

// Builds the list that KindOf searches, without repeating the window's own class. With the bases
// TOVLumoFrmWindow and TOVFrmWindow, own name "MyNav" gives three entries, while own name
// "TOVLumoFrmWindow" gives two.
std::vector<std::string> ClassChain(const std::string& own, std::initializer_list<const char*> bases) {
  std::vector<std::string> chain{own};
  for (const char* base : bases)
    if (own != base) chain.emplace_back(base);
  return chain;
}
}  // namespace

TOVLumoFrmWindow* Frame::NavigatorWindow(const std::string& name, Object* root, TOVFrmEditor* editor,
                                         const std::string& className) {
  auto* window = AddWindow<NavigatorWindowImpl>(world_, name, editor,
                                                ClassChain(className, {"TOVLumoFrmWindow", "TOVFrmWindow"}));
  window->root = root;
  return window;
}

TOVLumoFrmWindow* Frame::NavigatorWindow(const std::string& name, Object* root) {
  return NavigatorWindow(name, root, Editor(name));
}

TOVFrmWindow* Frame::LayoutWindow(const std::string& name, TOVFrmEditor* editor, const std::string& className) {
  // A PlainWindow under this name would answer IsAKindOf as a navigator, yet the cast in
  // TOVLumoFrmWindow::GetCurrentWindow would reject it.
  if (className == TOVLumoFrmWindow::ClassName())
    throw std::logic_error("standin: a navigator window is made with NavigatorWindow");
  return AddWindow<PlainWindow>(world_, name, editor, ClassChain(className, {"TOVFrmWindow"}));
}

void Frame::SetRoot(TOVLumoFrmWindow* window, Object* root) {
  WindowData* data = DataOf(window);
  if (!data) throw std::logic_error("standin: not a window of this frame");
  data->root = root;
}

void Frame::MakeCurrent(TOVFrmWindow* window) {
  // Null passes on purpose, as it clears the current window; the check runs before the state
  // changes, so a throw leaves the old window current.
  if (window && !DataOf(window)) throw std::logic_error("standin: not a window of this frame");
  State(world_).current = window;
}

TOVFrmWindow* Frame::CurrentWindow() const { return State(world_).current; }

// The current window is left in place, so restoring the layout shows the same window again.
void Frame::SetLayoutPresent(bool present) { State(world_).layoutPresent = present; }

void Frame::SelectEditor(TOVFrmEditor* editor) { State(world_).selectedEditor = editor; }

std::string Frame::NameOf(const TOVFrmWindow* window) const {
  WindowData* data = DataOf(window);
  return data ? data->name : std::string("<none>");
}

Object* Frame::RootOf(const TOVFrmWindow* window) const {
  WindowData* data = DataOf(window);
  // Null for a plain window too, because LayoutWindow leaves the root unset.
  return data ? data->root : nullptr;
}

int Frame::WindowCount() const { return static_cast<int>(State(world_).windows.size()); }

Object* Frame::TreeNode(const std::string& alias) {
  return world_.Bare(alias, {IID_TOVIAlias, IID_TOVINavigateObject, IID_TOVIImmOccurrenceNavigate,
                             IID_TOVIImmUITreeNode, IID_TOVIImmObjectProd, IID_TOVIImmUITreeNodeProperties});
}

void Frame::AddTreeChild(Object* parent, Object* child) {
  // The child goes in before the notification, so a list rebuilt afterwards includes it.
  parent->Extras().extraTreeChildren.push_back(child);
  // Drops the tree-children list the parent may have given already.
  world_.TreeChildrenChanged(parent);
}

void Frame::SetNodeKind(Object* node, int kind) { node->Extras().nodeKind = kind; }
void Frame::SetNodeName(Object* node, const std::string& name) { node->Extras().nodeName = name; }

TOVCommandHeader* Frame::RegisterHeader(const std::string& identifier) {
  World* current = World::Current();
  // The header's constructor registers with World::Current(), not with world_, so with another
  // world current the header would land in the wrong frame.
  if (current != &world_) throw std::logic_error("standin: headers register with the current world's frame");
  // Made by the client, not by Sorvel: the allocation is not counted as a call.
  void* memory = ::operator new(sizeof(TOVCommandHeader));
  // The global placement form bypasses the class's operator new, so a fault on
  // "TOVCommandHeader::new" cannot refuse this header. The constructor still registers and records
  // it: identifier "Open" is recorded as "Open,,,null,0".
  return ::new (memory) TOVCommandHeader(identifier, "", "", nullptr, 0);
}

TOVCommandHeader* Frame::Header(const std::string& identifier) const {
  const FrameState& state = State(world_);
  auto it = state.firstById.find(identifier);
  return it == state.firstById.end() ? nullptr : it->second;
}

int Frame::HeaderCount() const { return static_cast<int>(State(world_).headers.size()); }

// The header must not be null. Headers sharing an identifier share one value, since the lookup
// goes by identifier and not by header.
bool Frame::HeaderAvailable(const TOVCommandHeader* header) const {
  const FrameState& state = State(world_);
  auto it = state.availability.find(header->GetID().str());
  return it == state.availability.end() || it->second != 0;
}

void Frame::SetCHAvailabilityResult(const std::string& name, HRESULT result) {
  State(world_).switchResults[name] = result;
}

// An empty optional means never set, as distinct from a stored 0. Values written by
// BecomeAvailable (1) and BecomeUnavailable (0) show up here as well.
std::optional<int> Frame::CHAvailability(const std::string& name) const {
  const FrameState& state = State(world_);
  auto it = state.availability.find(name);
  if (it == state.availability.end()) return std::nullopt;
  return it->second;
}

}  // namespace standin

// ---- The platform's frame -----------------------------------------------------------------

using standin::Fault;
using standin::World;

HRESULT TOVAfrSetCHAvailability(const TOVString& headerName, int availability) {
  World* world = World::Current();
  if (!world) return E_FAIL;
  if (const Fault* fault = world->EnterByName("TOVAfrSetCHAvailability", headerName.str())) return fault->result;
  // Recorded before the fixture's result is looked up, so a call that answers a failing result
  // still appears. With E_FAIL set for "Save", a call with 0 records "Save,0", returns E_FAIL and
  // leaves the availability untouched.
  world->Record("TOVAfrSetCHAvailability", headerName.str() + "," + std::to_string(availability));
  standin::FrameState& state = standin::State(*world);
  auto set = state.switchResults.find(headerName.str());
  const HRESULT result = set == state.switchResults.end() ? S_OK : set->second;
  if (SUCCEEDED(result)) state.availability[headerName.str()] = availability;
  return result;
}

void* TOVCommandHeader::operator new(std::size_t size) {
  if (World* world = World::Current())
    if (world->Enter("TOVCommandHeader::new", nullptr)) throw std::bad_alloc();
  return ::operator new(size);
}

// When a noexcept operator new returns null, the new expression skips the constructor and yields
// null, so nothing is registered.
void* TOVCommandHeader::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (World* world = World::Current())
    if (world->Enter("TOVCommandHeader::new", nullptr)) return nullptr;
  return ::operator new(size, std::nothrow);
}

void TOVCommandHeader::operator delete(void* memory) noexcept { ::operator delete(memory); }
// Called by the language only when a constructor throws after the nothrow allocation.
void TOVCommandHeader::operator delete(void* memory, const std::nothrow_t&) noexcept { ::operator delete(memory); }

TOVCommandHeader::TOVCommandHeader(const TOVString& identifier, const TOVString& resourceName,
                                   const TOVString& commandName, void* argument, int mode)
    : identifier_(identifier) {
  World* world = World::Current();
  if (!world) {
    // Such a header enters no world's registry: it is not recorded, and GetHeaderFromList does not
    // find it even once a world exists.
    standin::OrphanHeaders().headers.push_back(this);
    return;
  }
  standin::FrameState& state = standin::State(*world);
  state.headers.push_back(this);
  // emplace leaves an existing entry alone, which keeps lookups on the first header; assigning
  // through operator[] would switch them to the latest.
  state.firstById.emplace(identifier.str(), this);
  world->Record("TOVCommandHeader", identifier.str() + "," + resourceName.str() + "," + commandName.str() + "," +
                                        (argument ? "set" : "null") + "," + std::to_string(mode));
}

// Does not take the header out of the registry, so only the owning FrameState or Orphans may
// destroy it, and only once.
TOVCommandHeader::~TOVCommandHeader() = default;

// Unlike Frame::Header, this lookup can be faulted. It ignores availability, so a header that was
// switched off is still found.
TOVCommandHeader* TOVCommandHeader::GetHeaderFromList(const TOVString& identifier, unsigned char /*mode*/) {
  World* world = World::Current();
  if (!world || world->EnterByName("GetHeaderFromList", identifier.str())) return nullptr;
  const standin::FrameState& state = standin::State(*world);
  auto it = state.firstById.find(identifier.str());
  return it == state.firstById.end() ? nullptr : it->second;
}

namespace {
void SwitchHeader(const TOVString& identifier, const char* operation, int availability) {
  World* world = World::Current();
  // Without a world, or under a fault, the switch is silently dropped: nothing is recorded and the
  // old value stays.
  if (!world || world->EnterByName(operation, identifier.str())) return;
  world->Record(operation, identifier.str());
  standin::State(*world).availability[identifier.str()] = availability;
}
}  // namespace

void TOVCommandHeader::BecomeAvailable() { SwitchHeader(identifier_, "BecomeAvailable", 1); }
void TOVCommandHeader::BecomeUnavailable() { SwitchHeader(identifier_, "BecomeUnavailable", 0); }

TOVFrmLayout* TOVFrmLayout::GetCurrentLayout() {
  World* world = World::Current();
  if (!world || world->Enter("TOVFrmLayout::GetCurrentLayout", nullptr)) return nullptr;
  standin::FrameState& state = standin::State(*world);
  return state.layoutPresent ? &state.layout : nullptr;
}

TOVLumoFrmWindow* TOVLumoFrmWindow::GetCurrentWindow() {
  World* world = World::Current();
  if (!world || world->Enter("TOVLumoFrmWindow::GetCurrentWindow", nullptr)) return nullptr;
  standin::FrameState& state = standin::State(*world);
  if (!state.layoutPresent) return nullptr;
  // The cast gives null both for a plain window and for no current window.
  return dynamic_cast<TOVLumoFrmWindow*>(state.current);
}

const char* TOVLumoFrmWindow::ClassName() { return "TOVLumoFrmWindow"; }

TOVFrmEditor* TOVFrmEditor::GetCurrentEditor() {
  World* world = World::Current();
  if (!world || world->Enter("GetCurrentEditor", nullptr)) return nullptr;
  standin::FrameState& state = standin::State(*world);
  if (!state.layoutPresent) return nullptr;
  standin::WindowData* data = standin::DataOf(state.current);
  // Reads the field directly instead of calling GetWindowEditor, so a fault set on that operation
  // for this window does not affect the current editor.
  return data ? data->editor : nullptr;
}

TOVFrmEditor*& TOVZOLNavUtilities::SelectedEditor() {
  World* world = World::Current();
  if (!world) {
    static TOVFrmEditor* noWorldSlot = nullptr;
    // The function must return a reference even without a world. Clearing the static on each call
    // keeps a value written by one caller from reaching the next.
    noWorldSlot = nullptr;
    return noWorldSlot;
  }
  standin::FrameState& state = standin::State(*world);
  if (world->Enter("SelectedEditor", nullptr)) {
    // Cleared on each faulted call for the same reason; the fixture's selection is back once the
    // fault no longer answers.
    state.faultedSlot = nullptr;
    return state.faultedSlot;
  }
  return state.selectedEditor;
}
