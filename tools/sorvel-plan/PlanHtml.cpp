#include "PlanHtml.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "JsonStream.h"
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

namespace {

// The statuses the legend always shows, in this order; any other value an element has
// follows.
constexpr short kShown[] = {sorvel::kStatusDuplicate, sorvel::kStatusReuse,  sorvel::kStatusReusedInPlace,
                            sorvel::kStatusExclude,   sorvel::kStatusNone,   sorvel::kStatusUnset};

// One column of the data: an array of `count` values, each written by `each`.
template <class Each>
void Column(JsonStream& json, const char* key, std::size_t count, Each each) {
  json.Key(key);
  json.BeginArray();
  for (std::size_t i = 0; i < count; ++i) each(i);
  json.End();
}

// The components the elements hold, each once in plan order. What must be known before
// the data is written (the statuses, for the legend that closes it, and the rules'
// answers, asked for all at once) is kept in small tables; the texts are asked for
// as their columns are written.
class Components {
 public:
  Components(const CopySession& session, const StartStatuses& start)
      : session_(session), names_(session), start_(start) {}

  // The index of the holder's column entry, added on first sight.
  std::size_t IndexOf(Object* holder) {
    const auto [it, added] = index_.emplace(holder, holders_.size());
    if (added) {
      holders_.push_back(holder);
      statuses_.push_back(session_.StatusOf(holder));
      starts_.push_back(start_.Of(holder));
      changes_.push_back(-1);
    }
    return it->second;
  }

  // The component's last change, as an index of the page's changes; -1 for none.
  void SetChange(std::size_t component, int change) { changes_[component] = change; }

  // Once every component is known: what the rules allow each.
  void AskRules() {
    allowed_.clear();
    allowed_.reserve(holders_.size());
    for (const AllowedStatuses& allowed : QueryAllowedOfEach(holders_)) allowed_.push_back(AllowedBits(allowed));
  }

  const std::vector<short>& Statuses() const { return statuses_; }

  void Write(JsonStream& json) const {
    const std::size_t count = holders_.size();
    json.BeginObject();
    Column(json, "alias", count, [&](std::size_t i) {
      const std::optional<std::string> alias = names_.AliasTextOf(holders_[i]);
      if (alias) json.String(Printable(*alias));
      else json.Null();
    });
    Column(json, "allowed", count, [&](std::size_t i) { json.Number(allowed_[i]); });
    Column(json, "change", count, [&](std::size_t i) { json.Number(changes_[i]); });
    Column(json, "id", count, [&](std::size_t i) { json.String(Printable(names_.DocumentIdOf(holders_[i]))); });
    Column(json, "kind", count, [&](std::size_t i) { json.String(KindName(holders_[i])); });
    Column(json, "label", count, [&](std::size_t i) { json.String(Printable(names_.Label(holders_[i]))); });
    Column(json, "reference", count, [&](std::size_t i) {
      const Object* holder = holders_[i];
      const bool instance = holder->Kind() == standin::ObjectKind::Instance ||
                            holder->Kind() == standin::ObjectKind::RepInstance;
      if (!instance || !holder->reference) return json.Null();
      json.BeginArray();
      json.String(Printable(names_.DocumentIdOf(holder->reference)));
      json.String(Printable(names_.AliasOf(holder->reference)));
      json.End();
    });
    Column(json, "start", count, [&](std::size_t i) { json.Number(starts_[i]); });
    Column(json, "status", count, [&](std::size_t i) { json.Number(statuses_[i]); });
    json.End();
  }

 private:
  // 1 duplicate, 2 reuse, 4 exclude, as the rules allow them; -1 when the object is no
  // component or the query failed.
  static signed char AllowedBits(const AllowedStatuses& allowed) {
    if (!allowed.component || FAILED(allowed.result)) return -1;
    return static_cast<signed char>((allowed.duplicate ? 1 : 0) | (allowed.reuse ? 2 : 0) | (allowed.exclude ? 4 : 0));
  }

  const CopySession& session_;
  const ElementNames names_;
  const StartStatuses& start_;
  std::unordered_map<const Object*, std::size_t> index_;
  std::vector<Object*> holders_;
  std::vector<short> statuses_, starts_;
  std::vector<signed char> allowed_;
  std::vector<int> changes_;
};

void WriteStatusTable(JsonStream& json, const std::vector<short>& present) {
  std::vector<short> values(std::begin(kShown), std::end(kShown));
  for (const short value : present)
    if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
  json.BeginArray();
  for (const short value : values) {
    json.BeginObject();
    json.Key("fill");
    json.String(StatusFill(value));
    json.Key("value");
    json.Number(value);
    json.Key("word");
    json.String(StatusWord(value));
    json.End();
  }
  json.End();
}

// A change as the page shows it.
struct PageChange {
  std::size_t component = 0;
  short value = 0;
  int cause = -1;     // a page change, or -1
  int relation = 0;   // the order of CauseRelation, plus 8 when reached through writes that changed nothing
  int command = -1;
  long long origin = -1;  // a component, for a chain's first change; else -1
  bool row = false;       // the origin is a bulk pass's row
};

// The changes that explain the components' statuses: each component's last change and
// the causes its chain goes through, each once, every cause before the change it causes,
// with the commands' texts they belong to. A change's cause is the first step of its
// chain at its component's first place, so that the page's chains are the change lines'.
std::vector<PageChange> ChangeData(const CauseRecord* record, const CopySession& session, Components& components) {
  std::vector<PageChange> table;
  if (!record) return table;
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
      placed.emplace(at, static_cast<int>(table.size()));
      PageChange entry;
      entry.component = components.IndexOf(const_cast<Object*>(change.component));
      entry.value = change.value;
      entry.cause = cause.change >= 0 ? placed.at(cause.change) : -1;
      entry.relation = static_cast<int>(cause.relation) + (cause.through ? 8 : 0);
      entry.command = segment.command;
      if (cause.change < 0 && segment.origin)
        entry.origin = static_cast<long long>(components.IndexOf(const_cast<Object*>(segment.origin)));
      entry.row = segment.row;
      table.push_back(entry);
    }
    return placed.at(start);
  };
  for (const Element& element : session.Elements()) {
    if (element.folder) continue;
    const int last = record->LastChangeOf(element.Holder());
    if (last >= 0) components.SetChange(components.IndexOf(element.Holder()), place(last));
  }
  return table;
}

void WriteChanges(JsonStream& json, const std::vector<PageChange>& table) {
  const std::size_t count = table.size();
  json.BeginObject();
  Column(json, "cause", count, [&](std::size_t i) { json.Number(table[i].cause); });
  Column(json, "command", count, [&](std::size_t i) { json.Number(table[i].command); });
  Column(json, "component", count, [&](std::size_t i) { json.Number(static_cast<long long>(table[i].component)); });
  Column(json, "origin", count, [&](std::size_t i) { json.Number(table[i].origin); });
  Column(json, "relation", count, [&](std::size_t i) { json.Number(table[i].relation); });
  Column(json, "row", count, [&](std::size_t i) { json.Number(table[i].row ? 1 : 0); });
  Column(json, "value", count, [&](std::size_t i) { json.Number(table[i].value); });
  json.End();
}

// The page's data: gathered first, as the rules' answers and the chains of causes must
// be known before the first column is written, then written as a stream, its keys in
// the order of their names.
class PlanData {
 public:
  PlanData(const CopySession& session, const StartStatuses& start)
      : session_(session), components_(session, start), record_(Causes(session)) {
    elementComponents_.reserve(session.Elements().size());
    for (const Element& element : session.Elements()) elementComponents_.push_back(components_.IndexOf(element.Holder()));
    changes_ = ChangeData(record_, session, components_);
    components_.AskRules();
  }

  void Write(JsonStream& json) const {
    const std::vector<Element>& elements = session_.Elements();
    json.BeginObject();
    json.Key("changes");
    WriteChanges(json, changes_);
    json.Key("commands");
    json.BeginArray();
    if (record_)
      for (const CauseCommandRecord& command : record_->Commands()) json.String(Printable(command.text));
    json.End();
    json.Key("components");
    components_.Write(json);
    json.Key("elements");
    json.BeginObject();
    Column(json, "component", elements.size(),
           [&](std::size_t i) { json.Number(static_cast<long long>(elementComponents_[i])); });
    Column(json, "folder", elements.size(), [&](std::size_t i) { json.Number(elements[i].folder ? 1 : 0); });
    Column(json, "parent", elements.size(), [&](std::size_t i) { json.Number(elements[i].parent); });
    json.End();
    json.Key("formatVersion");
    json.Number(kJsonFormatVersion);  // for the desk's download of the JSON document
    json.Key("statuses");
    WriteStatusTable(json, components_.Statuses());
    json.End();
  }

 private:
  const CopySession& session_;
  Components components_;
  const CauseRecord* record_;
  std::vector<std::size_t> elementComponents_;  // per element, its component
  std::vector<PageChange> changes_;
};

}  // namespace

void WriteScriptSafe(std::ostream& out, const std::string& json) {
  std::size_t from = 0;
  for (std::size_t at = json.find_first_of("<>&"); at != std::string::npos; at = json.find_first_of("<>&", from)) {
    out.write(json.data() + from, static_cast<std::streamsize>(at - from));
    out << (json[at] == '<' ? "\\u003c" : json[at] == '>' ? "\\u003e" : "\\u0026");
    from = at + 1;
  }
  out.write(json.data() + from, static_cast<std::streamsize>(json.size() - from));
}

std::string ScriptSafe(const std::string& json) {
  std::ostringstream safe;
  WriteScriptSafe(safe, json);
  return safe.str();
}

void PrintHtml(std::ostream& out, const CopySession& session, const StartStatuses& start, const DeskPage& desk) {
  const PlanData data(session, start);
  const std::string head = kPlanPageHead;
  if (desk.Empty()) {
    out << head;
  } else {
    // The desk's pieces go in before the plan's data, so that window.sorvelDesk is there
    // when the page's script runs; and its policy lets WebAssembly compile the module.
    const std::size_t policy = head.find(kStaticPolicy);
    const std::size_t block = head.rfind("<script type=\"application/json\" id=\"plan-data\">");
    const std::size_t policyEnd = policy + std::string(kStaticPolicy).size();
    if (policy == std::string::npos || block == std::string::npos || block < policyEnd)
      throw std::logic_error("the page's head has no policy or no data block for the desk");
    out.write(head.data(), static_cast<std::streamsize>(policy));
    out << kDeskPolicy;
    out.write(head.data() + policyEnd, static_cast<std::streamsize>(block - policyEnd));
    desk.WriteTo(out);
    out.write(head.data() + block, static_cast<std::streamsize>(head.size() - block));
  }
  JsonStream json([&out](const std::string& block) { WriteScriptSafe(out, block); }, JsonLayout::Compact);
  data.Write(json);
  json.Flush();
  out << kPlanPageTail << kPlanDeskScript << kPlanPageEnd;
}

}  // namespace plan
