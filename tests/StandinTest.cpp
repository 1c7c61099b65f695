// The stand-in's own promises that Sorvel's tests rely on: the occurrence model, the
// reference accounting, fault injection and call counting.
#include <gtest/gtest.h>

#include <stdexcept>

#include "SorvelTestSupport.h"
#include "TOVNavigation.h"
#include "TOVNavigator.h"

namespace sorvel_test {
namespace {

class StandinTest : public SorvelTest {
 protected:
  // Top holds A twice (A.1, A.2); A holds B (B.1).
  void SetUp() override {
    top = world.Reference("Top");
    a = world.Reference("A");
    b = world.Reference("B");
    a1 = world.Instance(a, top, "A.1");
    a2 = world.Instance(a, top, "A.2");
    b1 = world.Instance(b, a, "B.1");
    topOcc = world.Root(top);
  }

  std::vector<std::string> OccurrencesOf(Object* reference, Object* root) {
    TOVListPtrTOVIPLMNavOccurrence list;
    EXPECT_EQ(reference->ListOccurrences(root ? root->Base() : nullptr, list), S_OK);
    std::vector<std::string> names;
    for (int i = 1; i <= list.Size(); ++i) {
      Object* occ = ObjectOf(list[i]);
      names.push_back(occ->fatherOccurrence ? occ->fatherOccurrence->DebugName() + "/" + occ->DebugName()
                                            : occ->DebugName());
    }
    TOVReleaseAll(list);
    return names;
  }

  Object *top, *a, *b, *a1, *a2, *b1, *topOcc;
};

TEST_F(StandinTest, OccurrencesAreListedInPreorderUnderTheirRoot) {
  Object* a1Occ = world.OccurrenceAt(topOcc, {a1});
  EXPECT_EQ(OccurrencesOf(b, nullptr), (std::vector<std::string>{"A.1/B.1", "A.2/B.1"}));
  EXPECT_EQ(OccurrencesOf(b, a1Occ), (std::vector<std::string>{"A.1/B.1"}));
  // A reference as root: at or below any of its occurrences; itself as root: all.
  EXPECT_EQ(OccurrencesOf(b, a), (std::vector<std::string>{"A.1/B.1", "A.2/B.1"}));
  EXPECT_EQ(OccurrencesOf(a, a), (std::vector<std::string>{"Top/A.1", "Top/A.2"}));
  EXPECT_EQ(OccurrencesOf(top, top), (std::vector<std::string>{"Top"}));
  // A root that is neither an occurrence nor a reference gives nothing.
  EXPECT_TRUE(OccurrencesOf(b, a1).empty());
}

TEST_F(StandinTest, OccurrencesAreStableAndAnswerAsTheirInstance) {
  Object* b1Occ = world.OccurrenceAt(topOcc, {a1, b1});
  TOVIAlias_var alias = b1Occ;
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->GetAliasText(), TOVUnicodeString("B.1"));
  EXPECT_EQ(b1Occ->TypeSource(), b1);
  EXPECT_EQ(topOcc->TypeSource(), top);
  TOVListPtrTOVIPLMNavOccurrence first, second;
  b->ListOccurrences(nullptr, first);
  b->ListOccurrences(nullptr, second);
  EXPECT_EQ(first[1], second[1]);
  TOVReleaseAll(first);
  TOVReleaseAll(second);
}

TEST_F(StandinTest, BuildingACycleOrUnderAnExpandedReferenceIsRefused) {
  EXPECT_THROW(world.Instance(top, b, "Top.in.B"), std::logic_error);
  EXPECT_THROW(world.Instance(a, a, "A.in.A"), std::logic_error);
  EXPECT_THROW(world.Instance(b, top, "B.late"), std::logic_error);  // Top is expanded
}

TEST_F(StandinTest, AccountingNamesALeakAndDoubleReleaseAborts) {
  RefSnapshot snapshot(world);
  TOVIPLMComponent* leaked = nullptr;
  ASSERT_EQ(a->QueryInterface(IID_TOVIPLMComponent, reinterpret_cast<void**>(&leaked)), S_OK);
  ::testing::AssertionResult result = snapshot.Unchanged();
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("'A'"), std::string::npos) << result.message();
  leaked->Release();
  EXPECT_TRUE(snapshot.Unchanged());
  EXPECT_DEATH(a->Release(), "Release of 'A'.*released twice");
}

TEST_F(StandinTest, TreeChildrenHeldByTheStandinAreNotCounted) {
  TOVINavigateObject_var node = topOcc;
  TOVListValTOVBaseUnknown_var* children = node->GetTreeChildren();
  ASSERT_NE(children, nullptr);
  EXPECT_EQ(children->Size(), 2);
  EXPECT_EQ(node->GetTreeChildren(), children);
  node = nullptr;
  EXPECT_TRUE(NoReferencesHeld(world));
  world.SetExpanded(topOcc, false);
  node = topOcc;
  EXPECT_EQ(node->GetTreeChildren(), nullptr);
}

TEST_F(StandinTest, FaultsAnswerWithACodeAndWhatTheyGive) {
  // Fail and still give a pointer.
  world.Fail("GetReferenceOfInstance", a1, Fault{E_FAIL, {b}});
  TOVIPLMNavInstance_var inst = a1;
  TOVIPLMNavReference_var ref;
  EXPECT_EQ(inst->GetReferenceOfInstance(ref.Out()), E_FAIL);
  EXPECT_EQ(ObjectOf(ref), b);
  // Append some entries (a null among them), then fail.
  world.FailAll("ListInstances", Fault{E_FAIL, {a2, nullptr}});
  TOVIPLMNavReference_var aRef = a;
  TOVListPtrTOVIPLMNavInstance list;
  EXPECT_EQ(aRef->ListInstances(list), E_FAIL);
  ASSERT_EQ(list.Size(), 2);
  EXPECT_EQ(ObjectOf(list[1]), a2);
  EXPECT_EQ(list[2], nullptr);
  TOVReleaseAll(list);
  // A value-returning operation fails with its empty answer.
  world.Fail("GetAliasText", a, Fault{});
  TOVIAlias_var alias = a;
  EXPECT_TRUE(alias->GetAliasText().IsEmpty());
}

TEST_F(StandinTest, TheKthCountedCallFails) {
  TOVIPLMNavReference_var aRef = a;
  const long before = world.CallCount();
  world.FailCall(2);
  TOVListPtrTOVIPLMNavInstance first, second;
  EXPECT_EQ(aRef->ListInstances(first), S_OK);
  EXPECT_EQ(aRef->ListInstances(second), E_FAIL);
  EXPECT_EQ(second.Size(), 0);
  EXPECT_EQ(world.CallCount(), before + 2);
  // A failed query gives E_NOINTERFACE, and a null handle.
  TOVIPLMNavOccurrence_var notAnOccurrence = a;
  EXPECT_FALSE(notAnOccurrence);
  TOVReleaseAll(first);
}

}  // namespace
}  // namespace sorvel_test
