// The setup API of the stand-in's application frame and navigator services: windows,
// editors, the layout, the selected-editor slot, command headers, and the answers of
// the navigator services. Sorvel itself never includes this header.
//
// The windows model (one consistent picture of what the client shows):
// - There is one application layout (TOVFrmLayout::GetCurrentLayout); a fixture can take
//   it away (SetLayoutPresent(false)), and then there is no layout at all.
// - The layout has at most one current window (MakeCurrent; none at first). Every
//   window may show an editor.
// - A window is either a plain frame window (LayoutWindow) or a navigator window
//   (NavigatorWindow), whose GetRoot is a handle to the root of its tree (null for an
//   empty tree). TOVLumoFrmWindow::GetCurrentWindow gives the layout's current window
//   when it is a navigator window, and null otherwise. IsAKindOf answers along the
//   window's classes: its own class name, then "TOVLumoFrmWindow" for a navigator
//   window, then "TOVFrmWindow".
// - The current editor (TOVFrmEditor::GetCurrentEditor) is the editor of the current
//   window: null when there is no layout, no current window, or a window without editor.
// - The selected-editor slot (TOVZOLNavUtilities::SelectedEditor) is empty unless a
//   fixture fills it (SelectEditor); the platform itself never fills it.
// - An editor stands for a document: a world object (Editor's `document`; a bare object
//   answering nothing when the fixture gives none). The editor's queries, add-reference
//   and release are the document's, so an editor that is a component set is an editor
//   whose document is a component set, and its references are counted on the document.
//   Its roots (TOVUNIServices::GetRoots) are the objects the fixture lists, in order.
// - Layouts, windows and editors belong to the frame and live as long as the world;
//   the pointers the frame gives carry no counted reference (a handle on an editor
//   does, on its document).
// - Opening a navigator (PLMFolderExploreServices::Explore, TOVOpenPLMNav) opens a new
//   navigator window on the component, with an editor of its own, and makes it current,
//   unless the fixture turns that off (SetOpeningsOpenWindows(false)).
//
// Command headers:
// - The frame keeps a registry of headers by identifier. A header registers itself when
//   constructed and belongs to the frame from then on; the frame frees it with the world.
//   Registering an identifier twice keeps both headers, and lookups find the first.
// - Availability is kept by name, one value per name: TOVAfrSetCHAvailability sets it
//   to the value given, whether or not a header of that name is registered, and
//   answers the result set for that name (S_OK unless set; a failing result leaves the
//   availability as it was); BecomeAvailable / BecomeUnavailable set the header's
//   identifier to 1 / 0. A header is available when its identifier's value is not 0,
//   or was never set.
// - Making a header can be refused through the operation "TOVCommandHeader::new" (by
//   FailAll or FailCall): the nothrow allocation then gives null, the plain one throws.
//
// Operation names for fault injection (Enter by object, EnterByName by name):
//   TOVAfrSetCHAvailability, GetHeaderFromList, BecomeAvailable, BecomeUnavailable: by the
//     header's name or identifier; TOVCommandHeader::new: no object or name.
//   TOVFrmLayout::GetCurrentLayout, TOVFrmLayout::GetCurrentWindow,
//     TOVLumoFrmWindow::GetCurrentWindow, GetCurrentEditor, SelectedEditor: no object (a
//     failure gives null, or an empty slot).
//   GetRoot, GetWindowEditor, IsAKindOf: by the window's name.
//   GetRoots: by the editor's document object. ExpandAll, GetPLMID, GetApplicativeItf,
//   TOVOpenPLMNav, PLMFolderExploreServices::Explore: by the object. Expand: by the
//   first node of its list. GetZOLNavDefault, IsEqual: no object.
//
// Recorded (World::Recorded), in call order, with their arguments:
//   TOVAfrSetCHAvailability "name,availability"; BecomeAvailable / BecomeUnavailable
//   "identifier"; TOVCommandHeader "identifier,resource,command,argument,mode" (a header
//   made; argument is "null" or "set"); ExpandAll "node,mode,option"; Expand
//   "mode,flags,node|node..."; PLMFolderExploreServices::Explore
//   "component,mode,rootType,referenceType,option"; TOVOpenPLMNav "component,documentType".
//   Flags are written in hexadecimal (0x...), objects by their alias, "<null>" for none.
//   A call that a fault answers is not recorded: it did not reach the frame.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "StandinWorld.h"
#include "TOVApplicationFrame.h"
#include "TOVNavigatorServices.h"

namespace standin {

class TOV_PLATFORM_API Frame {
 public:
  // A view on the world's frame; any number of views share the same frame.
  explicit Frame(World& world);

  // ---- Editors --------------------------------------------------------------------------
  // An editor showing `document` (a new bare object named after the editor when null),
  // whose roots are `roots`, in order.
  TOVFrmEditor* Editor(const std::string& name, Object* document = nullptr, const std::vector<Object*>& roots = {});
  void SetEditorRoots(TOVFrmEditor* editor, const std::vector<Object*>& roots);
  Object* DocumentOf(TOVFrmEditor* editor) const;
  const std::vector<Object*>& RootsOf(TOVFrmEditor* editor) const;

  // ---- Windows --------------------------------------------------------------------------
  // A navigator window whose tree has `root` at the top (null: an empty tree), showing
  // `editor` (null: none).
  TOVLumoFrmWindow* NavigatorWindow(const std::string& name, Object* root, TOVFrmEditor* editor,
                                    const std::string& className = "TOVLumoFrmWindow");
  // The same, with a new editor of its own named after the window.
  TOVLumoFrmWindow* NavigatorWindow(const std::string& name, Object* root);
  // A plain frame window showing `editor` (null: none).
  TOVFrmWindow* LayoutWindow(const std::string& name, TOVFrmEditor* editor,
                             const std::string& className = "TOVFrmWindow");
  void SetRoot(TOVLumoFrmWindow* window, Object* root);
  // Makes `window` the layout's current window; null leaves no current window.
  void MakeCurrent(TOVFrmWindow* window);
  TOVFrmWindow* CurrentWindow() const;
  // With false there is no application layout at all.
  void SetLayoutPresent(bool present);
  // Fills the selected-editor slot (null empties it).
  void SelectEditor(TOVFrmEditor* editor);
  std::string NameOf(const TOVFrmWindow* window) const;
  // The object at the top of a navigator window, uncounted.
  Object* RootOf(const TOVFrmWindow* window) const;
  int WindowCount() const;

  // ---- Navigator tree --------------------------------------------------------------------
  // A navigator node that is no PLM item: alias, navigate object, occurrence navigate,
  // tree node, object prod and node properties; no component, no navigation interface.
  Object* TreeNode(const std::string& alias);
  // Adds `child` to `parent`'s tree children, after its child occurrences.
  void AddTreeChild(Object* parent, Object* child);
  // The kind that GetNodeKind answers (1 unless set).
  void SetNodeKind(Object* node, int kind);
  // The name that GetNodeName answers (the alias unless set).
  void SetNodeName(Object* node, const std::string& name);

  // ---- Command headers -------------------------------------------------------------------
  // A header the frame already has, as if the client had made it.
  TOVCommandHeader* RegisterHeader(const std::string& identifier);
  // The first registered header of that identifier, or null (not counted).
  TOVCommandHeader* Header(const std::string& identifier) const;
  int HeaderCount() const;
  // Whether a header is available (true when never switched).
  bool HeaderAvailable(const TOVCommandHeader* header) const;
  // The result TOVAfrSetCHAvailability answers for that name.
  void SetCHAvailabilityResult(const std::string& name, HRESULT result);
  // The availability that TOVAfrSetCHAvailability last gave that name, if any.
  std::optional<int> CHAvailability(const std::string& name) const;

  // ---- Navigator services ------------------------------------------------------------------
  // The object answers the navigate-factory interface (its applicative interface
  // "NavigateFactory") with these answers by option code (0 for any other code).
  void SetNavigateFactory(Object* object, const std::map<int, int>& answers);
  // The PLM identifier GetPLMID gives for an object. Unless set, an object's identifier
  // is its type source's (an occurrence has its instance's, a root occurrence its
  // reference's): an occurrence names the PLM object it shows.
  void SetPLMID(Object* object, unsigned long long value);
  // The default navigation flags of GetZOLNavDefault (0x3 unless set).
  void SetNavDefaultFlags(unsigned int flags);
  // What Expand answers (S_OK unless set). A failing answer loads nothing, except
  // 0x80868600, a partial load, which expands as a success does. Expand loads each
  // listed node one level deep; ExpandAll the whole subtree; PrepareNode the node it is
  // called on, one level.
  void SetExpandResult(HRESULT result);
  // Whether Expand appends the nodes it loads (the listed nodes' child nodes) to the
  // list it is given, one reference each (off unless set).
  void SetExpandAppendsLoadedNodes(bool appends);
  // What TOVOpenPLMNav answers (S_OK unless set); a failing answer opens nothing.
  void SetOpenPLMNavResult(HRESULT result);
  void SetOpeningsOpenWindows(bool opens);

 private:
  World& world_;
};

}  // namespace standin
