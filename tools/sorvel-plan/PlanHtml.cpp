#include "PlanHtml.h"

#include <algorithm>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "Names.h"
#include "PlanHtmlPage.h"
#include "PlanJson.h"
#include "SorvelStatus.h"
#include "StandinObject.h"
#include "Status.h"
#include "Text.h"

namespace plan {

using standin::Object;
using Json = nlohmann::json;

namespace {

// The statuses the legend always shows, in this order; any other value an element has
// follows.
constexpr short kShown[] = {sorvel::kStatusDuplicate, sorvel::kStatusReuse,  sorvel::kStatusReusedInPlace,
                            sorvel::kStatusExclude,   sorvel::kStatusNone,   sorvel::kStatusUnset};

// The components the elements hold, each once in plan order, with their columns.
class Components {
 public:
  Components(const CopySession& session, const StartStatuses& start, const WhyLinesOf& why)
      : session_(session), names_(session), start_(start), why_(why) {}

  // The index of the holder's column entry, added on first sight.
  std::size_t IndexOf(Object* holder) {
    const auto [it, added] = index_.emplace(holder, ids_.size());
    if (added) Add(holder);
    return it->second;
  }

  Json Columns() {
    return {{"id", std::move(ids_)},       {"label", std::move(labels_)},     {"alias", std::move(aliases_)},
            {"kind", std::move(kinds_)},   {"reference", std::move(refs_)},   {"status", std::move(statuses_)},
            {"start", std::move(starts_)}, {"allowed", std::move(allowed_)}, {"why", std::move(why_lines_)}};
  }

  const Json& Statuses() const { return statuses_; }

 private:
  // 1 duplicate, 2 reuse, 4 exclude, as the rules allow them; -1 when the object is no
  // component or the query failed.
  static int AllowedBits(Object* holder) {
    const AllowedStatuses allowed = QueryAllowed(holder);
    if (!allowed.component || FAILED(allowed.result)) return -1;
    return (allowed.duplicate ? 1 : 0) | (allowed.reuse ? 2 : 0) | (allowed.exclude ? 4 : 0);
  }

  void Add(Object* holder) {
    ids_.push_back(Printable(names_.DocumentIdOf(holder)));
    labels_.push_back(Printable(names_.Label(holder)));
    const std::optional<std::string> alias = names_.AliasTextOf(holder);
    aliases_.push_back(alias ? Json(Printable(*alias)) : Json(nullptr));
    kinds_.push_back(KindName(holder));
    const bool instance = holder->Kind() == standin::ObjectKind::Instance ||
                          holder->Kind() == standin::ObjectKind::RepInstance;
    if (instance && holder->reference)
      refs_.push_back(
          {Printable(names_.DocumentIdOf(holder->reference)), Printable(names_.AliasOf(holder->reference))});
    else
      refs_.push_back(nullptr);
    statuses_.push_back(session_.StatusOf(holder));
    starts_.push_back(start_.Of(holder));
    allowed_.push_back(AllowedBits(holder));
    Json lines = Json::array();
    if (why_)
      for (const std::string& line : why_(holder)) lines.push_back(Printable(line));
    why_lines_.push_back(std::move(lines));
  }

  const CopySession& session_;
  const ElementNames names_;
  const StartStatuses& start_;
  const WhyLinesOf& why_;
  std::unordered_map<const Object*, std::size_t> index_;
  Json ids_ = Json::array(), labels_ = Json::array(), aliases_ = Json::array(), kinds_ = Json::array(),
       refs_ = Json::array(), statuses_ = Json::array(), starts_ = Json::array(), allowed_ = Json::array(),
       why_lines_ = Json::array();
};

Json StatusTable(const Json& present) {
  std::vector<short> values(std::begin(kShown), std::end(kShown));
  for (const Json& status : present) {
    const short value = status.get<short>();
    if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
  }
  Json table = Json::array();
  for (short value : values) table.push_back({{"value", value}, {"word", StatusWord(value)}, {"fill", StatusFill(value)}});
  return table;
}

Json PlanData(const CopySession& session, const StartStatuses& start, const WhyLinesOf& why) {
  Components components(session, start, why);
  Json component = Json::array(), parent = Json::array(), folder = Json::array();
  for (const Element& element : session.Elements()) {
    component.push_back(components.IndexOf(element.Holder()));
    parent.push_back(element.parent);
    folder.push_back(element.folder ? 1 : 0);
  }
  Json data = Json::object();
  data["statuses"] = StatusTable(components.Statuses());
  data["elements"] = {{"component", std::move(component)}, {"parent", std::move(parent)}, {"folder", std::move(folder)}};
  data["components"] = components.Columns();
  return data;
}

}  // namespace

std::string ScriptSafe(const std::string& json) {
  std::string safe;
  safe.reserve(json.size());
  for (char c : json) {
    if (c == '<') safe += "\\u003c";
    else if (c == '>') safe += "\\u003e";
    else if (c == '&') safe += "\\u0026";
    else safe += c;
  }
  return safe;
}

void PrintHtml(std::ostream& out, const CopySession& session, const StartStatuses& start, const WhyLinesOf& why) {
  const Json data = PlanData(session, start, why);
  out << kPlanPageHead << ScriptSafe(data.dump(-1, ' ', false, Json::error_handler_t::replace)) << kPlanPageTail;
}

}  // namespace plan
