// A standard part used thousands of times: every status call over its instances runs
// in a stack of a fixed depth, whatever the number of uses. The calls run on a thread
// with a small stack, which one frame per use would overflow.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "PropagationPeer.h"
#include "SorvelPropagationServices.h"
#include "StatusTestSupport.h"

namespace sorvel_test {
namespace {

// Runs `body` on a thread whose stack holds `bytes`, and waits for it.
void RunWithStack(std::size_t bytes, const std::function<void()>& body) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

class ManyUsesTest : public StatusTest {
 protected:
  static constexpr int kAssemblies = 50;
  static constexpr int kBoltsPerAssembly = 200;  // 10,000 uses of one bolt

  void SetUp() override {
    top = world.Reference("Top");
    bolt = world.Reference("Bolt");
    for (int a = 0; a < kAssemblies; ++a) {
      Object* assembly = world.Reference("Asm" + std::to_string(a));
      assemblies.push_back(world.Instance(assembly, top, "Asm" + std::to_string(a) + ".1"));
      for (int b = 0; b < kBoltsPerAssembly; ++b)
        bolts.push_back(world.Instance(bolt, assembly, "Bolt." + std::to_string(a * kBoltsPerAssembly + b)));
    }
    world.Root(top);
    OpenDesk();
    Show({top});
  }

  // Every bolt's stored status, and how many bolts differ from `expected`.
  int BoltsNotAt(short expected) {
    int differing = 0;
    for (Object* b : bolts)
      if (standin::StoredAttribute(world, b, "duplicationStatus").value_or(-1) != expected) ++differing;
    return differing;
  }

  // The checking mode re-runs every settled entry that a loop steps past, as a dry run:
  // over 10,000 uses of one listing that is a hundred million dry runs. This test is
  // about the stack and the scale; the differential tests check the shortcuts.
  ShortcutChecks checks{false};
  Object* top = nullptr;
  Object* bolt = nullptr;
  std::vector<Object*> assemblies;
  std::vector<Object*> bolts;
};

// 256 KB: far less than 10,000 frames of the step need, in any build.
constexpr std::size_t kSmallStack = 256 * 1024;

TEST_F(ManyUsesTest, EveryStatusReachesEveryUseOnASmallStack) {
  struct Case {
    const char* name;
    short status;
    short expected;  // on every bolt afterwards
  };
  // The top duplicated first: its assemblies hold 1, so reuse gives 2 and not 4.
  const Case cases[] = {{"duplicate", 1, 1}, {"reuse", 2, 2}, {"exclude", 3, 3}, {"reused in place", 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RefSnapshot snapshot(world);
    HRESULT top_result = E_FAIL, bolt_result = E_FAIL;
    RunWithStack(kSmallStack, [&] {
      TOVUnicodeString message;
      top_result = SorvelPropagationServices::SetDuplicationStatus(top, 1, message);
      bolt_result = SorvelPropagationServices::SetDuplicationStatusOnComponent(bolts[4321], c.status);
    });
    EXPECT_EQ(top_result, S_OK);
    EXPECT_EQ(bolt_result, S_OK);
    EXPECT_EQ(BoltsNotAt(c.expected), 0);
    EXPECT_TRUE(snapshot.Unchanged());
  }
}

TEST_F(ManyUsesTest, BothBulkPassesOverEveryUseRunOnASmallStack) {
  std::vector<standin::OperationRow> rows;
  for (Object* b : bolts) rows.push_back({b, nullptr});
  standin::SetOperationRows(world, 1, rows);
  standin::SetOperationRows(world, 7, rows);
  standin::SetOperationAttribute(world, "reuseStandard", 1);
  for (Object* a : assemblies) Store(a, 1);
  Store(top, 1);

  RefSnapshot snapshot(world);
  HRESULT afterOption = E_FAIL, afterSimulate = E_FAIL;
  RunWithStack(kSmallStack, [&] {
    afterOption = SorvelPropagationServices::SetDuplicateStatusAfterStdOption(7, 3);
    afterSimulate = SorvelPropagationServices::SetReuseStatusAfterSimulate();
  });
  EXPECT_EQ(afterOption, S_OK);
  EXPECT_EQ(afterSimulate, S_OK);
  EXPECT_EQ(BoltsNotAt(2), 0);
  EXPECT_TRUE(snapshot.Unchanged());
}

}  // namespace
}  // namespace sorvel_test
