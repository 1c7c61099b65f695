// PrintHtml on a copy session built here rather than through the program: the lines
// that tell why a component has its status reach the page's data of that component
// only, shown as printable text, and what the writer asks the library is released.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CopySession.h"
#include "PlanHtml.h"
#include "PlanJson.h"
#include "PlanState.h"
#include "StandinObject.h"
#include "StandinWorld.h"
#include "StructureFile.h"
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

TEST(HtmlWriter, GivesEachComponentItsWhyLinesAndReleasesWhatItAsked) {
  const plan::StructureModel model = plan::LoadStructureText(kCart, "cart.json");
  plan::Scene scene = plan::BuildScene(model);
  plan::CopySession session(model, scene);
  session.Start();
  const plan::StartStatuses start(session);
  ASSERT_EQ(session.Failures(), 0);

  std::map<std::string, int> asked;
  const plan::WhyLinesOf why = [&](const standin::Object* holder) -> std::vector<std::string> {
    const std::string id = session.IdOf(holder);
    ++asked[id];
    if (id == "rim.1") return {"set Cart/Front duplicate", "</script> \x1b[31m red"};
    return {};
  };
  std::ostringstream page;
  plan::PrintHtml(page, session, start, why);

  const Json data = DataOf(page.str());
  ASSERT_TRUE(data.contains("components")) << page.str();
  const Json& ids = data["components"]["id"];
  const Json& lines = data["components"]["why"];
  ASSERT_EQ(ids.size(), 4u);  // rim.1 stands in two places and is one component
  for (std::size_t c = 0; c < ids.size(); ++c) {
    const std::string id = ids[c];
    EXPECT_EQ(asked[id], 1) << id;
    EXPECT_EQ(lines[c], id == "rim.1" ? Json::array({"set Cart/Front duplicate", "</script> \\x1b[31m red"})
                                      : Json::array())
        << id;
  }
  EXPECT_EQ(asked.size(), ids.size());
  EXPECT_EQ(page.str().find("</script> "), std::string::npos);

  // Without a function, every component has no line.
  std::ostringstream plain;
  plan::PrintHtml(plain, session, start);
  const Json plainData = DataOf(plain.str());
  ASSERT_EQ(plainData["components"]["why"].size(), ids.size());
  for (const Json& none : plainData["components"]["why"]) EXPECT_EQ(none, Json::array());

  // The allowed query for each component released everything it took.
  EXPECT_EQ(session.ReleaseProblems(), std::vector<std::string>{});
}

// A component whose allowance query fails has no allowance, in the page (-1) and in the
// JSON document (null), and the others keep theirs.
TEST(PlanDocuments, AComponentWhoseAllowanceQueryFailsShowsNone) {
  const plan::StructureModel model = plan::LoadStructureText(kCart, "cart.json");
  plan::Scene scene = plan::BuildScene(model);
  plan::CopySession session(model, scene);
  session.Start();
  const plan::StartStatuses start(session);
  standin::Object* front = nullptr;
  for (const plan::Element& element : session.Elements())
    if (element.instance && session.IdOf(element.instance) == "wheel.1") front = element.instance;
  ASSERT_NE(front, nullptr);
  // The rules' query answers the reference lookup's failure.
  session.World().Fail("GetReferenceOfInstance", front);

  std::ostringstream page;
  plan::PrintHtml(page, session, start);
  const Json data = DataOf(page.str());
  ASSERT_TRUE(data.contains("components")) << page.str();
  const Json& ids = data["components"]["id"];
  for (std::size_t c = 0; c < ids.size(); ++c)
    if (ids[c] == "wheel.1") EXPECT_EQ(data["components"]["allowed"][c], -1);
    else EXPECT_EQ(data["components"]["allowed"][c], 7) << ids[c];

  plan::JsonReport report(session);
  const plan::OrderedJson document = report.Plan();
  int failed = 0;
  for (const auto& component : document["components"]) {
    EXPECT_EQ(component["allowed"].is_null(), component["id"] == "wheel.1") << component.dump();
    failed += component["id"] == "wheel.1";
  }
  EXPECT_EQ(failed, 1);
  session.World().ClearFaults();
  EXPECT_EQ(session.ReleaseProblems(), std::vector<std::string>{});
}

}  // namespace
