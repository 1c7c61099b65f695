#include "PlanHtml.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "Names.h"
#include "PlanHtmlDesk.h"
#include "PlanHtmlPage.h"
#include "PlanJson.h"
#include "SorvelStatus.h"
#include "StandinObject.h"
#include "Status.h"
#include "Text.h"
#include "Why.h"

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
  Components(const CopySession& session, const StartStatuses& start)
      : session_(session), names_(session), start_(start) {}

  // The index of the holder's column entry, added on first sight.
  std::size_t IndexOf(Object* holder) {
    const auto [it, added] = index_.emplace(holder, ids_.size());
    if (added) Add(holder);
    return it->second;
  }

  Json Columns() {
    allowed_ = Json::array();
    for (const AllowedStatuses& allowed : QueryAllowedOfEach(holders_)) allowed_.push_back(AllowedBits(allowed));
    return {{"id", std::move(ids_)},       {"label", std::move(labels_)},     {"alias", std::move(aliases_)},
            {"kind", std::move(kinds_)},   {"reference", std::move(refs_)},   {"status", std::move(statuses_)},
            {"start", std::move(starts_)}, {"allowed", std::move(allowed_)}, {"change", std::move(changes_)}};
  }

  // The component's last change, as an index of the page's changes; -1 for none.
  void SetChange(std::size_t component, int change) { changes_[component] = change; }

  const Json& Statuses() const { return statuses_; }

 private:
  // 1 duplicate, 2 reuse, 4 exclude, as the rules allow them; -1 when the object is no
  // component or the query failed.
  static int AllowedBits(const AllowedStatuses& allowed) {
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
    holders_.push_back(holder);  // the rules' answers are asked for all at once
    changes_.push_back(-1);
  }

  const CopySession& session_;
  const ElementNames names_;
  const StartStatuses& start_;
  std::unordered_map<const Object*, std::size_t> index_;
  std::vector<Object*> holders_;
  Json ids_ = Json::array(), labels_ = Json::array(), aliases_ = Json::array(), kinds_ = Json::array(),
       refs_ = Json::array(), statuses_ = Json::array(), starts_ = Json::array(), allowed_ = Json::array(),
       changes_ = Json::array();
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

// The changes that explain the components' statuses: each component's last change and
// the causes its chain goes through, each once, every cause before the change it causes,
// with the commands' texts they belong to. A change's cause is the first step of its
// chain at its component's first place, so that the page's chains are the change lines'.
Json ChangeData(const CopySession& session, Components& components) {
  Json table = {{"component", Json::array()}, {"value", Json::array()}, {"cause", Json::array()},
                {"relation", Json::array()}, {"command", Json::array()}, {"origin", Json::array()},
                {"row", Json::array()}};
  Json commands = Json::array();
  const CauseRecord* record = Causes(session);
  if (!record) return {{"changes", std::move(table)}, {"commands", std::move(commands)}};
  for (const CauseCommandRecord& command : record->Commands()) commands.push_back(Printable(command.text));
  std::unordered_map<int, int> placed;  // record change -> page change
  // Places a change after its causes; no recursion, as chains can be long.
  auto place = [&](int start) {
    std::vector<std::pair<int, Cause>> pending;
    for (int at = start; at >= 0 && !placed.count(at);) {
      const Cause cause = record->CauseOf(at);
      pending.emplace_back(at, cause);
      at = cause.change;
    }
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      const auto& [at, cause] = *it;
      const StatusChange& change = record->Changes()[static_cast<std::size_t>(at)];
      const CauseSegment& segment = record->Segments()[static_cast<std::size_t>(change.segment)];
      const int index = static_cast<int>(table["component"].size());
      placed.emplace(at, index);
      table["component"].push_back(components.IndexOf(const_cast<Object*>(change.component)));
      table["value"].push_back(change.value);
      table["cause"].push_back(cause.change >= 0 ? placed.at(cause.change) : -1);
      // The relation's code (the order of CauseRelation), plus 8 when reached through
      // writes that changed nothing.
      table["relation"].push_back(static_cast<int>(cause.relation) + (cause.through ? 8 : 0));
      table["command"].push_back(segment.command);
      table["origin"].push_back(cause.change < 0 && segment.origin
                                    ? Json(components.IndexOf(const_cast<Object*>(segment.origin)))
                                    : Json(-1));
      table["row"].push_back(segment.row ? 1 : 0);  // the origin is a bulk pass's row
    }
    return placed.at(start);
  };
  const std::vector<Element>& elements = session.Elements();
  for (const Element& element : elements) {
    if (element.folder) continue;
    const int last = record->LastChangeOf(element.Holder());
    if (last >= 0) components.SetChange(components.IndexOf(element.Holder()), place(last));
  }
  return {{"changes", std::move(table)}, {"commands", std::move(commands)}};
}

Json PlanData(const CopySession& session, const StartStatuses& start) {
  Components components(session, start);
  Json component = Json::array(), parent = Json::array(), folder = Json::array();
  for (const Element& element : session.Elements()) {
    component.push_back(components.IndexOf(element.Holder()));
    parent.push_back(element.parent);
    folder.push_back(element.folder ? 1 : 0);
  }
  Json causes = ChangeData(session, components);
  Json data = Json::object();
  data["statuses"] = StatusTable(components.Statuses());
  data["elements"] = {{"component", std::move(component)}, {"parent", std::move(parent)}, {"folder", std::move(folder)}};
  data["components"] = components.Columns();
  data["changes"] = std::move(causes["changes"]);
  data["commands"] = std::move(causes["commands"]);
  data["formatVersion"] = kJsonFormatVersion;  // for the desk's download of the JSON document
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

void PrintHtml(std::ostream& out, const CopySession& session, const StartStatuses& start, const std::string& desk) {
  const Json data = PlanData(session, start);
  std::string head = kPlanPageHead;
  if (!desk.empty()) {
    // The desk's pieces go in before the plan's data, so that window.sorvelDesk is there
    // when the page's script runs; and its policy lets WebAssembly compile the module.
    const std::size_t policy = head.find(kStaticPolicy);
    const std::size_t data = head.rfind("<script type=\"application/json\" id=\"plan-data\">");
    if (policy == std::string::npos || data == std::string::npos)
      throw std::logic_error("the page's head has no policy or no data block for the desk");
    head.insert(data, desk);
    head.replace(policy, std::string(kStaticPolicy).size(), kDeskPolicy);
  }
  out << head << ScriptSafe(data.dump(-1, ' ', false, Json::error_handler_t::replace)) << kPlanPageTail
      << kPlanDeskScript << kPlanPageEnd;
}

}  // namespace plan
