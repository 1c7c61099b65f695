// The stand-in's frame and navigator services where Sorvel relies on them: one layout,
// its current window, the navigator window and its root, the current and the selected
// editor, editor roots, tree expansion, navigation queries, navigator openings, PLM
// identifiers, applicative interfaces and the command-header registry.
#include <gtest/gtest.h>

#include "SorvelTestSupport.h"
#include "StandinFrame.h"
#include "TOVNavigation.h"

namespace sorvel_test {
namespace {

// Platform lists count from 1, so the loop runs from 1 up to and including Size(). A null entry is
// kept as a null pointer, which lets callers compare positions as well as contents. The list's
// handles keep their own references, so nothing read here has to be released.
std::vector<Object*> ObjectsOf(const TOVListValTOVBaseUnknown_var& list) {
  std::vector<Object*> objects;
  for (int i = 1; i <= list.Size(); ++i) objects.push_back(ObjectOf(list[i]));
  return objects;
}

// Top holds A (A.1) and B (B.1); A holds C (C.1).
class FrameStandinTest : public SorvelTest {
 protected:
  // The order matters: an instance needs both of its references, and an occurrence needs the
  // instances on its path. A path lists the instances from the root down, so C.1 under A.1 is
  // reached from Top as {a1, c1}, while A.1 itself is just {a1}.
  FrameStandinTest() {
    top = world.Reference("Top");
    a = world.Reference("A");
    b = world.Reference("B");
    c = world.Reference("C");
    a1 = world.Instance(a, top, "A.1");
    b1 = world.Instance(b, top, "B.1");
    c1 = world.Instance(c, a, "C.1");
    topOcc = world.Root(top);
    a1Occ = world.OccurrenceAt(topOcc, {a1});
    b1Occ = world.OccurrenceAt(topOcc, {b1});
    c1Occ = world.OccurrenceAt(topOcc, {a1, c1});
  }
  // The frame is built on the inherited world. As a member of the derived class it is ready before
  // the constructor body runs and is destroyed before the base part of the fixture.
  standin::Frame frame{world};
  Object *top, *a, *b, *c, *a1, *b1, *c1, *topOcc, *a1Occ, *b1Occ, *c1Occ;
};

// ---- Windows and editors ----------------------------------------------------------------------

TEST_F(FrameStandinTest, ANavigatorWindowIsTheCurrentWindowSeenFromEveryService) {
  TOVFrmEditor* editor = frame.Editor("Structure");
  // Creating the window does not make it current, so the checks below depend on the MakeCurrent
  // call that follows.
  TOVLumoFrmWindow* navigator = frame.NavigatorWindow("Navigator", topOcc, editor);
  frame.MakeCurrent(navigator);

  EXPECT_EQ(TOVLumoFrmWindow::GetCurrentWindow(), navigator);
  TOVFrmLayout* layout = TOVFrmLayout::GetCurrentLayout();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->GetCurrentWindow(), navigator);
  EXPECT_EQ(TOVFrmEditor::GetCurrentEditor(), editor);
  EXPECT_EQ(navigator->GetWindowEditor(), editor);
  // The kind test goes by class name and also accepts the name of a base class. An unrelated class
  // name answers 0.
  EXPECT_NE(navigator->IsAKindOf(TOVLumoFrmWindow::ClassName()), 0);
  EXPECT_NE(navigator->IsAKindOf("TOVFrmWindow"), 0);
  EXPECT_EQ(navigator->IsAKindOf("HEWPPRFrmWindow"), 0);
  {
    // The inner block ends the handle's life, and with it the counted reference, before the root
    // is taken away from the window below.
    TOVBaseUnknown_var root = navigator->GetRoot();
    EXPECT_EQ(ObjectOf(root), topOcc);
    EXPECT_EQ(world.Refs(topOcc), 1);  // the handle holds the one reference given
  }
  frame.SetRoot(navigator, nullptr);
  EXPECT_FALSE(navigator->GetRoot());
}

TEST_F(FrameStandinTest, ALayoutWindowIsNoNavigatorWindowAndShowsItsEditor) {
  // The null second argument means that the editor has no document object of its own; the list
  // after it gives the editor's roots.
  TOVFrmEditor* editor = frame.Editor("Product", nullptr, {topOcc});
  TOVFrmWindow* window = frame.LayoutWindow("3D", editor);
  frame.MakeCurrent(window);

  // The layout does have a current window here, but it is of another kind, so the navigator query
  // answers null instead of handing out a window of the wrong type. The layout and editor queries
  // do not depend on the kind of window.
  EXPECT_EQ(TOVLumoFrmWindow::GetCurrentWindow(), nullptr);
  EXPECT_EQ(TOVFrmLayout::GetCurrentLayout()->GetCurrentWindow(), window);
  EXPECT_EQ(window->IsAKindOf(TOVLumoFrmWindow::ClassName()), 0);
  EXPECT_EQ(window->GetWindowEditor(), editor);
  EXPECT_EQ(TOVFrmEditor::GetCurrentEditor(), editor);
  // A window without editor: no current editor.
  frame.MakeCurrent(frame.LayoutWindow("Empty", nullptr));
  EXPECT_EQ(TOVFrmEditor::GetCurrentEditor(), nullptr);
}

TEST_F(FrameStandinTest, WithoutCurrentWindowOrLayoutThereIsNothingCurrent) {
  TOVLumoFrmWindow* navigator = frame.NavigatorWindow("Navigator", topOcc);
  // No window is current until one is made current.
  EXPECT_EQ(TOVFrmLayout::GetCurrentLayout()->GetCurrentWindow(), nullptr);
  EXPECT_EQ(TOVLumoFrmWindow::GetCurrentWindow(), nullptr);
  EXPECT_EQ(TOVFrmEditor::GetCurrentEditor(), nullptr);

  // The navigator is made current first, so that the null answers below come from the absent
  // layout and not from the lack of a current window.
  frame.MakeCurrent(navigator);
  frame.SetLayoutPresent(false);
  EXPECT_EQ(TOVFrmLayout::GetCurrentLayout(), nullptr);
  EXPECT_EQ(TOVLumoFrmWindow::GetCurrentWindow(), nullptr);
  EXPECT_EQ(TOVFrmEditor::GetCurrentEditor(), nullptr);

  frame.SetLayoutPresent(true);
  // The fault hits this one query only. The layout still reports the navigator as its current
  // window, which shows that the layout's presence and its window came back with
  // SetLayoutPresent(true).
  world.FailAll("TOVLumoFrmWindow::GetCurrentWindow");
  EXPECT_EQ(TOVLumoFrmWindow::GetCurrentWindow(), nullptr);
  EXPECT_EQ(TOVFrmLayout::GetCurrentLayout()->GetCurrentWindow(), navigator);
}

TEST_F(FrameStandinTest, TheSelectedEditorSlotIsEmptyUnlessFilled) {
  EXPECT_EQ(TOVZOLNavUtilities::SelectedEditor(), nullptr);
  // The navigator's own editor is current, and still not selected.
  frame.MakeCurrent(frame.NavigatorWindow("Navigator", topOcc));
  EXPECT_EQ(TOVZOLNavUtilities::SelectedEditor(), nullptr);

  TOVFrmEditor* selected = frame.Editor("Selected");
  // Selecting fills the slot without making any window current: the selected editor and the
  // current editor are kept apart.
  frame.SelectEditor(selected);
  EXPECT_EQ(TOVZOLNavUtilities::SelectedEditor(), selected);
  TOVZOLNavUtilities::SelectedEditor() = nullptr;  // a slot: writing through it empties it
  EXPECT_EQ(TOVZOLNavUtilities::SelectedEditor(), nullptr);
}

TEST_F(FrameStandinTest, AnEditorIsItsDocumentAndCountsOnIt) {
  Object* set = world.ComponentSet("Selection", {a1Occ, b1Occ});
  TOVFrmEditor* editor = frame.Editor("Selection", set);
  {
    // The conversion asks the editor for the set interface, and the document answers it. The
    // reference held by the handle is therefore counted on the set object, which is why its count
    // is 1 while the handle lives.
    TOVIPLMComponentsSet_var asSet = editor;
    ASSERT_TRUE(asSet);
    EXPECT_EQ(world.Refs(set), 1);
    TOVListPtrTOVIPLMComponent members;
    EXPECT_EQ(asSet->ListComponents(members), S_OK);
    ASSERT_EQ(members.Size(), 2);
    EXPECT_EQ(ObjectOf(members[1]), a1Occ);
    // ListComponents gives one reference per entry and this kind of list holds plain pointers, so
    // they have to be given back by hand.
    TOVReleaseAll(members);
  }
  // An editor made without a document answers nothing but its identity.
  TOVIPLMComponentsSet_var notASet = frame.Editor("Plain");
  EXPECT_FALSE(notASet);
}

TEST_F(FrameStandinTest, EditorRootsComeInOrderAppendedOneReferenceEach) {
  Object* node = frame.TreeNode("Folder node");  // no component
  // The roots deliberately mix two occurrences with a node that is no component and a null entry,
  // so that each way of asking shows what it keeps and what it drops.
  TOVFrmEditor* editor = frame.Editor("Product", nullptr, {b1Occ, node, nullptr, topOcc});
  TOVListValTOVBaseUnknown_var roots;
  roots.Append(TOVBaseUnknown_var(c));  // the caller's entry stays first
  EXPECT_EQ(TOVUNIServices::GetRoots(editor, roots, CLSID_TOVBaseUnknown, TOVUNIAnyComponent), S_OK);
  EXPECT_EQ(ObjectsOf(roots), (std::vector<Object*>{c, b1Occ, node, nullptr, topOcc}));
  // The single reference is the one held by the handle in the list; the editor's own list of roots
  // adds nothing to the count.
  EXPECT_EQ(world.Refs(b1Occ), 1);

  // Asked through an interface, the roots that do not answer it are left out.
  TOVListValTOVBaseUnknown_var components;
  // Of the four roots only the folder node is dropped, because it does not answer the component
  // interface. The null entry stays in its place, so a caller of GetRoots must expect nulls even
  // when it asks for an interface.
  EXPECT_EQ(TOVUNIServices::GetRoots(editor, components, IID_TOVIPLMComponent, TOVUNIAnyComponent), S_OK);
  EXPECT_EQ(ObjectsOf(components), (std::vector<Object*>{b1Occ, nullptr, topOcc}));

  // The fault is keyed by the editor's document, not by the editor pointer. It replaces the normal
  // answer: its code is returned and its entry is appended, so a failed call can still leave
  // entries in the list.
  world.Fail("GetRoots", frame.DocumentOf(editor), Fault{E_FAIL, {a1Occ}});
  TOVListValTOVBaseUnknown_var failed;
  EXPECT_EQ(TOVUNIServices::GetRoots(editor, failed, CLSID_TOVBaseUnknown, TOVUNIAnyComponent), E_FAIL);
  EXPECT_EQ(ObjectsOf(failed), std::vector<Object*>{a1Occ});
}

// ---- Tree expansion and navigation queries ---------------------------------------------------

TEST_F(FrameStandinTest, ExpandAllOpensTheNodeAndEverythingBelowIt) {
  Object* extra = frame.TreeNode("Notes");
  frame.AddTreeChild(c1Occ, extra);
  // Every node on the path starts collapsed, so that an open one afterwards can only have been
  // opened by the call.
  for (Object* node : {topOcc, a1Occ, c1Occ, extra}) world.SetExpanded(node, false);
  TOVBaseUnknown_var handle = a1Occ;

  EXPECT_EQ(TOVImmNavTreeServices::ExpandAll(handle, 0, 1), S_OK);

  EXPECT_TRUE(a1Occ->expanded && c1Occ->expanded && extra->expanded);
  EXPECT_FALSE(topOcc->expanded);  // above the node: untouched
  TOVINavigateObject_var c1Node = c1Occ;
  // The children come as a pointer to a list, so it is checked before it is dereferenced.
  ASSERT_NE(c1Node->GetTreeChildren(), nullptr);
  EXPECT_EQ(ObjectsOf(*c1Node->GetTreeChildren()), std::vector<Object*>{extra});
  ASSERT_EQ(world.Recorded("ExpandAll").size(), 1u);
  // The recorded text is the node's name followed by the two numbers as passed. An occurrence
  // below the root goes by the name of its instance, here A.1.
  EXPECT_EQ(world.Recorded("ExpandAll")[0].arguments, "A.1,0,1");
}

TEST_F(FrameStandinTest, ExpandRecordsItsFlagsAndLoadsWhatItIsAsked) {
  unsigned int flags = 0;
  // The value set here comes back through the out parameter and is then combined with further
  // flags: 0x41 | 0x1880000 gives 0x1880041, the number expected in the recorded call below.
  frame.SetNavDefaultFlags(0x41);
  EXPECT_EQ(TOVZOLQueryServices::GetZOLNavDefault(-1, flags), S_OK);
  EXPECT_EQ(flags, 0x41u);

  world.SetExpanded(topOcc, false);
  world.SetExpanded(a1Occ, false);
  TOVListPtrTOVBaseUnknown nodes;
  nodes.Append(topOcc->Base());  // the caller's entries carry no reference here
  EXPECT_EQ(TOVZOLQueryServices::Expand(nodes, -1, flags | 0x1880000u, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(nodes.Size(), 1);  // appending is off unless asked
  EXPECT_TRUE(topOcc->expanded);
  EXPECT_FALSE(a1Occ->expanded);  // one level: the loaded children stay as they were
  EXPECT_EQ(world.Recorded("Expand")[0].arguments, "-1,0x1880041,Top");

  // A partial load expands as a success does, and its code comes back.
  frame.SetExpandResult(TOV_HR(0x80868600u));
  // From here on a successful or partial expansion also appends the child nodes. This setting
  // stays on for the rest of the test, so the failing call below shows that a failure appends none
  // of them.
  frame.SetExpandAppendsLoadedNodes(true);
  world.SetExpanded(topOcc, false);
  EXPECT_EQ(TOVZOLQueryServices::Expand(nodes, -1, 0, nullptr, nullptr, nullptr), TOV_HR(0x80868600u));
  EXPECT_TRUE(topOcc->expanded);
  ASSERT_EQ(nodes.Size(), 3);  // the root's child nodes, one reference each
  EXPECT_EQ(ObjectOf(nodes[2]), a1Occ);
  EXPECT_EQ(ObjectOf(nodes[3]), b1Occ);
  // Only entries 2 and 3 came with a reference. Entry 1 is the caller's own and was put in without
  // one, so releasing the whole list would take one reference too many from the root.
  nodes[2]->Release();
  nodes[3]->Release();

  // Any other failure loads nothing.
  frame.SetExpandResult(E_FAIL);
  world.SetExpanded(topOcc, false);
  // A new list is used because the old one still holds the two child entries whose references have
  // just been given back.
  TOVListPtrTOVBaseUnknown again;
  again.Append(topOcc->Base());
  EXPECT_EQ(TOVZOLQueryServices::Expand(again, -1, 0, nullptr, nullptr, nullptr), E_FAIL);
  EXPECT_FALSE(topOcc->expanded);
  EXPECT_EQ(again.Size(), 1);

  // A fault is taken by the first listed node, and appends its entries.
  frame.SetExpandResult(S_OK);
  // The fault's code is returned although the general result is S_OK again. The list grows from 1
  // to 3 by the fault's two entries, the second of them null, so only entry 2 has a reference to
  // release.
  world.Fail("Expand", topOcc, Fault{TOV_HR(0x80040111u), {a1Occ, nullptr}});
  EXPECT_EQ(TOVZOLQueryServices::Expand(again, -1, 0, nullptr, nullptr, nullptr), TOV_HR(0x80040111u));
  EXPECT_FALSE(topOcc->expanded);
  ASSERT_EQ(again.Size(), 3);
  EXPECT_EQ(ObjectOf(again[2]), a1Occ);
  EXPECT_EQ(again[3], nullptr);
  again[2]->Release();
}

TEST_F(FrameStandinTest, PrepareNodeLoadsTheNodeItIsCalledOnOneLevelDeep) {
  for (Object* node : {topOcc, a1Occ, c1Occ}) world.SetExpanded(node, false);
  TOVIImmOccurrenceNavigate_var top = topOcc;
  TOVListPtrTOVIImmOccurrenceNavigate children;
  EXPECT_EQ(top->ListChildNodes(children, 0), S_OK);
  EXPECT_EQ(children.Size(), 0);  // collapsed: nothing shown yet

  TOVIImmObjectProd_var prod = topOcc;
  // The argument 2 is recorded as passed but does not mean two levels: A.1 stays collapsed.
  EXPECT_EQ(prod->PrepareNode(2), S_OK);
  EXPECT_TRUE(topOcc->expanded);
  EXPECT_FALSE(a1Occ->expanded);
  // The same list can be used again because the first call left it empty, so its 2 entries are
  // exactly the children A.1 and B.1.
  EXPECT_EQ(top->ListChildNodes(children, 0), S_OK);
  ASSERT_EQ(children.Size(), 2);
  TOVReleaseAll(children);
  ASSERT_EQ(world.Recorded("PrepareNode").size(), 1u);
  EXPECT_EQ(world.Recorded("PrepareNode")[0].arguments, "Top,2");

  // A faulted preparation loads nothing.
  world.Fail("PrepareNode", a1Occ, Fault{E_FAIL, {}});
  TOVIImmObjectProd_var a1Prod = a1Occ;
  EXPECT_EQ(a1Prod->PrepareNode(2), E_FAIL);
  EXPECT_FALSE(a1Occ->expanded);
}

TEST_F(FrameStandinTest, TreeChildrenAddedLaterAreShown) {
  TOVINavigateObject_var node = b1Occ;
  // A node without extra children answers an empty list, not a null pointer.
  ASSERT_NE(node->GetTreeChildren(), nullptr);
  EXPECT_EQ(node->GetTreeChildren()->Size(), 0);
  Object* notes = frame.TreeNode("Notes");
  frame.AddTreeChild(b1Occ, notes);
  // The list is asked for again through the handle taken before the child was added, so a later
  // addition reaches existing handles.
  EXPECT_EQ(ObjectsOf(*node->GetTreeChildren()), std::vector<Object*>{notes});
  // A tree node is a navigator node that is no PLM item.
  TOVIPLMComponent_var component = notes;
  TOVIImmOccurrenceNavigate_var asNode = notes;
  EXPECT_FALSE(component);
  EXPECT_TRUE(asNode);
}

// ---- Openings, identifiers, applicative interfaces -------------------------------------------

TEST_F(FrameStandinTest, OpeningANavigatorOpensAWindowOnTheComponent) {
  // A navigator on another root is current beforehand, so finding A as the root afterwards shows
  // that Explore opened a window of its own and made it current.
  frame.MakeCurrent(frame.NavigatorWindow("Navigator", topOcc));
  TOVIPLMComponent_var component = a;
  TOVString rootType("OSKFLD_FOLDER_ROOT"), referenceType("OSKFLD_FOLDER_REF");
  PLMFolderExploreServices::Explore(component, 0, rootType, referenceType, 0);
  EXPECT_EQ(world.Recorded("PLMFolderExploreServices::Explore")[0].arguments,
            "A,0,OSKFLD_FOLDER_ROOT,OSKFLD_FOLDER_REF,0");
  TOVLumoFrmWindow* opened = TOVLumoFrmWindow::GetCurrentWindow();
  ASSERT_NE(opened, nullptr);
  // The new window's root is the reference A itself, as passed in, and not one of its occurrences.
  EXPECT_EQ(frame.RootOf(opened), a);
  EXPECT_NE(TOVFrmEditor::GetCurrentEditor(), nullptr);

  EXPECT_EQ(TOVQrinHighLevelCommands::TOVOpenPLMNav(component, "TOVImmNavDoc"), S_OK);
  EXPECT_NE(TOVLumoFrmWindow::GetCurrentWindow(), opened);
  frame.SetOpenPLMNavResult(E_FAIL);
  // The count is taken after both successful openings, so that it shows whether the refused one
  // adds a window. The refused call is still recorded, which makes the total of recorded calls 2.
  const int windows = frame.WindowCount();
  EXPECT_EQ(TOVQrinHighLevelCommands::TOVOpenPLMNav(component, "TOVImmNavDoc"), E_FAIL);
  EXPECT_EQ(frame.WindowCount(), windows);
  EXPECT_EQ(world.Recorded("TOVOpenPLMNav").size(), 2u);
}

TEST_F(FrameStandinTest, PLMIdentifiersNameThePLMObjectAndIsEqualSaysEqual) {
  // The lambda returns a value, so it has to use EXPECT: the fatal ASSERT macros only work in
  // functions returning void.
  auto idOf = [](Object* object) {
    TOVPLMID id;
    TOVIPLMComponent_var component = object;
    EXPECT_EQ(TOVZOLNavPLMServices::GetPLMID(component, id, 1, 0), S_OK);
    return id;
  };
  EXPECT_NE(TOVZOLNavPLMServices::IsEqual(idOf(topOcc), idOf(top)), 0);  // a root occurrence shows its reference
  EXPECT_NE(TOVZOLNavPLMServices::IsEqual(idOf(c1Occ), idOf(c1)), 0);    // another its instance
  EXPECT_EQ(TOVZOLNavPLMServices::IsEqual(idOf(a), idOf(b)), 0);
  // B is given A's identifier to show that the comparison goes by the identifier's value and not
  // by the object it was taken from.
  frame.SetPLMID(b, idOf(a).Value());
  EXPECT_NE(TOVZOLNavPLMServices::IsEqual(idOf(a), idOf(b)), 0);

  // The starting value 77 is there to show that neither the null component nor the faulted call
  // writes to the identifier.
  TOVPLMID kept(77);
  EXPECT_EQ(TOVZOLNavPLMServices::GetPLMID(nullptr, kept, 1, 0), E_INVALIDARG);
  world.Fail("GetPLMID", a, Fault{E_FAIL, {}});
  TOVIPLMComponent_var component = a;
  EXPECT_EQ(TOVZOLNavPLMServices::GetPLMID(component, kept, 1, 0), E_FAIL);
  EXPECT_EQ(kept.Value(), 77u);
}

TEST_F(FrameStandinTest, OnlyAFactoryTheFixtureTurnedOnIsAnApplicativeInterface) {
  TOVIPLMComponent_var component = a;
  // The pointer starts as a non-null value that is never dereferenced, so the null found after the
  // first call must have been written by the service.
  void* itf = reinterpret_cast<void*>(1);
  TOVImmModelServices::GetApplicativeItf(component, "NavigateFactory", IID_TOVIImmNavigateFactory, &itf);
  EXPECT_EQ(itf, nullptr);

  // The factory is turned on for A with option 12 answering 1. The name must match as well: the
  // next two calls still give null, one for another factory name and one for a null component.
  frame.SetNavigateFactory(a, {{12, 1}});
  TOVImmModelServices::GetApplicativeItf(component, "OtherFactory", IID_TOVIImmNavigateFactory, &itf);
  EXPECT_EQ(itf, nullptr);
  TOVImmModelServices::GetApplicativeItf(nullptr, "NavigateFactory", IID_TOVIImmNavigateFactory, &itf);
  EXPECT_EQ(itf, nullptr);
  EXPECT_EQ(TOVImmModelServices::GetApplicativeItf(component, "NavigateFactory", IID_TOVIImmNavigateFactory, &itf),
            S_OK);
  // The result arrives as an untyped pointer, so it is cast back to the interface whose identifier
  // was asked for before the handle takes over its reference.
  auto factory = TOVIImmNavigateFactory_var::Adopt(static_cast<TOVIImmNavigateFactory*>(itf));
  ASSERT_TRUE(factory);
  EXPECT_EQ(factory->QueryNavigateOption(12), 1);
  // An option that was not listed answers 0.
  EXPECT_EQ(factory->QueryNavigateOption(14), 0);
}

// ---- Command headers ---------------------------------------------------------------------------

TEST_F(FrameStandinTest, AHeaderRegistersItselfAndTheFrameKeepsTheFirstOfAName) {
  TOVCommandHeader* made = new TOVCommandHeader("Mine", "Resource", "Command", nullptr, 1);
  EXPECT_EQ(TOVCommandHeader::GetHeaderFromList("Mine", 0), made);
  // A second header of the same name is created and counted, but the lookup keeps giving the first
  // one. Nothing here deletes either of them.
  TOVCommandHeader* again = new (std::nothrow) TOVCommandHeader("Mine", "Resource", "Command", nullptr, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(TOVCommandHeader::GetHeaderFromList("Mine", 0), made);
  EXPECT_EQ(frame.HeaderCount(), 2);  // both belong to the frame, and go with the world
  EXPECT_EQ(TOVCommandHeader::GetHeaderFromList("Other", 0), nullptr);

  // Availability is kept by name: a header and a by-name switch of its identifier agree.
  EXPECT_TRUE(frame.HeaderAvailable(made));
  EXPECT_EQ(TOVAfrSetCHAvailability("Mine", 0), S_OK);
  EXPECT_FALSE(frame.HeaderAvailable(made));
  made->BecomeAvailable();
  EXPECT_EQ(frame.CHAvailability("Mine"), 1);
  // A switch that is made to fail returns its code and changes nothing: the header was made
  // available just above and stays so, although 0 was asked for.
  frame.SetCHAvailabilityResult("Mine", E_FAIL);
  EXPECT_EQ(TOVAfrSetCHAvailability("Mine", 0), E_FAIL);
  EXPECT_TRUE(frame.HeaderAvailable(made));

  // The fault makes the header's allocation fail. The nothrow form then gives null without running
  // the constructor and the plain form throws, so neither registers a header and the count stays
  // at 2.
  world.FailAll("TOVCommandHeader::new");
  EXPECT_EQ(new (std::nothrow) TOVCommandHeader("Refused", "", "", nullptr, 1), nullptr);
  EXPECT_THROW(new TOVCommandHeader("Refused", "", "", nullptr, 1), std::bad_alloc);
  EXPECT_EQ(frame.HeaderCount(), 2);
}

}  // namespace
}  // namespace sorvel_test
