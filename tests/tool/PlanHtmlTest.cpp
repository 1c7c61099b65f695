// PrintHtml on a copy session built here rather than through the program: the page's
// changes and their causes, and what the writer asks the library is released.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Commands.h"
#include "CopySession.h"
#include "Names.h"
#include "PlanHtml.h"
#include "PlanPrinter.h"
#include "PlanState.h"
#include "Runner.h"
#include "StandinObject.h"
#include "StructureFile.h"
#include "Why.h"
#include "WorldBuilder.h"

namespace {

using Json = nlohmann::json;

// A cart whose two wheels are one sub-assembly with a rim.
const char* const kCart = R"({"references": [{"id": "cart", "alias": "Cart"}, {"id": "wheel", "alias": "Wheel"},
                                             {"id": "rim", "alias": "Rim"}],
  "instances": [{"id": "wheel.1", "alias": "Front", "of": "wheel", "in": "cart"},
                {"id": "wheel.2", "alias": "Rear", "of": "wheel", "in": "cart"},
                {"id": "rim.1", "alias": "Rim.1", "of": "rim", "in": "wheel"}],
  "window": {"root": "cart"}})";

Json DataOf(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"plan-data\">";
  const std::size_t start = page.find(open);
  if (start == std::string::npos) return Json::object();
  const std::size_t from = start + open.size();
  return Json::parse(page.substr(from, page.find("</script>", from) - from), nullptr, false);
}

// The page carries each component's last change and, for each change, its cause as the
// index of an earlier change: following them from a component gives the chain that
// `why` gives at its first place, and a plan without commands carries no change.
TEST(HtmlWriter, CarriesCausesAsIdsThatFollowTheChainsAndReleasesWhatItAsked) {
  const plan::StructureModel model = plan::LoadStructureText(kCart, "cart.json");
  plan::Scene scene = plan::BuildScene(model);
  plan::CopySession session(model, scene);
  session.Start();
  const plan::StartStatuses start(session);
  ASSERT_EQ(session.Failures(), 0);
  plan::RecordCauses(session);

  std::ostringstream plain;
  plan::PrintHtml(plain, session, start);
  const Json before = DataOf(plain.str());
  ASSERT_TRUE(before.contains("changes")) << plain.str();
  EXPECT_TRUE(before["changes"]["component"].empty());
  for (const Json& change : before["components"]["change"]) EXPECT_EQ(change, -1);

  const plan::NameResolver names(session);
  const plan::Painter painter{false};
  std::ostringstream answers;
  plan::Runner runner(session, painter, answers);
  for (const char* line : {"set Cart/Front duplicate", "set Cart/Rear/Rim.1 exclude"}) {
    const plan::ParsedLine parsed = plan::ParseCommand(line, "test", names);
    ASSERT_TRUE(parsed.command) << parsed.error;
    runner.Run(*parsed.command, false);
  }
  std::ostringstream page;
  plan::PrintHtml(page, session, start);
  const Json data = DataOf(page.str());
  const Json& ids = data["components"]["id"];
  const Json& changes = data["changes"];
  ASSERT_EQ(data["commands"], Json::array({"set Cart/Front duplicate", "set Cart/Rear/Rim.1 exclude"}));
  const std::size_t count = changes["component"].size();
  for (std::size_t k = 0; k < count; ++k) {
    EXPECT_LT(changes["cause"][k].get<int>(), static_cast<int>(k)) << "a cause comes before what it causes";
    EXPECT_LT(changes["component"][k].get<std::size_t>(), ids.size());
  }
  for (std::size_t c = 0; c < data["components"]["change"].size(); ++c) {
    const int last = data["components"]["change"][c];
    if (last < 0) continue;
    const standin::Object* holder = nullptr;
    for (const auto& object : scene.world->Objects())
      if (plan::ElementNames(session).DocumentIdOf(object.get()) == ids[c].get<std::string>()) holder = object.get();
    ASSERT_NE(holder, nullptr) << ids[c];
    std::vector<std::string> page;
    for (int at = last; at >= 0; at = changes["cause"][static_cast<std::size_t>(at)])
      page.insert(page.begin(), ids[changes["component"][static_cast<std::size_t>(at)].get<std::size_t>()]);
    std::vector<std::string> why;
    for (const plan::WhyLink& link : plan::ExplainStatus(session, holder).links)
      why.push_back(plan::ElementNames(session).DocumentIdOf(link.component));
    EXPECT_EQ(page, why) << ids[c];
    EXPECT_EQ(data["components"]["status"][c], changes["value"][static_cast<std::size_t>(last)]) << ids[c];
  }
  // rim.1 was excluded by the second command, at both its places.
  std::size_t rim = 0;
  while (rim < ids.size() && ids[rim] != "rim.1") ++rim;
  ASSERT_LT(rim, ids.size());
  const int rimChange = data["components"]["change"][rim];
  ASSERT_GE(rimChange, 0);
  EXPECT_EQ(changes["command"][static_cast<std::size_t>(rimChange)], 1);
  EXPECT_EQ(changes["value"][static_cast<std::size_t>(rimChange)], 3);

  // The allowed query for each component and the commands released everything they took.
  EXPECT_EQ(session.ReleaseProblems(), std::vector<std::string>{});
}

}  // namespace
