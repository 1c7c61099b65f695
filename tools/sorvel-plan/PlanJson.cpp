#include "PlanJson.h"

#include "CopyJson.h"
#include "Names.h"
#include "PlanState.h"
#include "StandinObject.h"
#include "Status.h"
#include "Text.h"
#include "Why.h"

namespace plan {

using standin::Object;
using standin::ObjectKind;

// Also fills the kind column of the HTML page. The object must not be null; the result is a string
// literal that nobody has to free.
const char* KindName(const Object* object) {
  switch (object->Kind()) {
    case ObjectKind::Reference: return "reference";
    case ObjectKind::RepReference: return "representation reference";
    case ObjectKind::Instance: return "instance";
    case ObjectKind::RepInstance: return "representation instance";
    case ObjectKind::Occurrence: return "occurrence";
    case ObjectKind::ComponentSet: return "component set";
    default: return "other";
  }
}

namespace {

// Guards the reads of `reference` in Component and Plan, so that the field is looked at just for
// these three kinds.
bool HasReference(const Object* object) {
  const ObjectKind kind = object->Kind();
  return kind == ObjectKind::Instance || kind == ObjectKind::RepInstance || kind == ObjectKind::Occurrence;
}

}  // namespace

void JsonReport::Stream(JsonStream::Sink sink) {
  stream_ = std::make_unique<JsonStream>(std::move(sink));
  stream_->BeginObject();
  // Raised when a key changes its meaning or goes; new keys keep it.
  stream_->Key("formatVersion");
  stream_->Value(kJsonFormatVersion);
  stream_->Key("commands");
  stream_->BeginArray();
  stream_->Flush();
}

void JsonReport::Finish() {
  if (!stream_) return;
  Retire();
  stream_->End();  // the commands
  stream_->Key("plan");
  WritePlan(*stream_);
  WriteCopy(*stream_);
  stream_->End();
  stream_.reset();
}

OrderedJson& JsonReport::Current() {
  if (!begun_) {
    current_ = OrderedJson::object();
    begun_ = true;
  }
  Changed();
  return current_;
}

void JsonReport::Retire() {
  if (!begun_) return;
  if (stream_) {
    WriteEntry(*stream_);
    stream_->Flush();
  } else {
    JsonTree entry;
    WriteEntry(entry);
    commands_.push_back(entry.Take());
  }
  begun_ = false;
  current_ = nullptr;
  std::deque<PendingChange>().swap(changes_);
  std::deque<NamedCause>().swap(causes_);
  Changed();
}

void JsonReport::Begin(const Command& command) {
  Retire();
  OrderedJson& entry = Current();
  entry["command"] = command.text;
  entry["origin"] = command.origin;
  entry["result"] = nullptr;  // no library call, until one answers
}

// These setters overwrite: a second result, message, outcome or answer within one command replaces
// the first. Change, in contrast, appends.
void JsonReport::Result(HRESULT result) { Current()["result"] = Hex(result); }
void JsonReport::Message(const std::string& message) { Current()["message"] = message; }
void JsonReport::Outcome(const std::string& outcome) { Current()["outcome"] = outcome; }
void JsonReport::Answer(OrderedJson answer) { Current()["answer"] = std::move(answer); }

void JsonReport::Change(const Object* holder, short before, short after, const Cause* cause,
                        const std::vector<Cause>* causes, bool moreCauses, OrderedJson* into) {
  PendingChange change;
  change.holder = holder;
  change.before = before;
  change.after = after;
  // The objects a change names are touched in the order its entry names them.
  if (cause && !IsCommandTarget(holder, *cause)) {
    change.hasCause = true;
    change.cause = {cause->component, cause->relation};
    Mark(cause->component);
  }
  // A change for `into` keeps its causes apart from the command's.
  std::deque<NamedCause> own;
  std::deque<NamedCause>& kept = into ? own : causes_;
  if (causes) {
    change.hasCauses = true;
    change.moreCauses = moreCauses;
    change.firstCause = kept.size();
    change.causeCount = causes->size();
    for (const Cause& each : *causes) {
      kept.push_back({each.component, each.relation});
      Mark(each.component);
    }
  }
  if (into) {
    JsonTree entry;
    WriteChange(entry, change, own);
    into->push_back(entry.Take());
    return;
  }
  OrderedJson& entry = Current();
  // The key takes its place now; its entries are made when the entry is written.
  if (!entry.contains("changes")) entry["changes"] = OrderedJson::array();
  changes_.push_back(change);
}

template <class Out>
void JsonReport::WriteId(Out& out, const Object* object) const {
  if (object) out.String(IdOf(object));
  else out.Null();
}

template <class Out>
void JsonReport::WriteCause(Out& out, const NamedCause& cause) const {
  out.BeginObject();
  out.Key("component");
  WriteId(out, cause.component);
  out.Key("relation");
  out.String(RelationName(cause.relation));
  out.End();
}

template <class Out>
void JsonReport::WriteChange(Out& out, const PendingChange& change, const std::deque<NamedCause>& causes) const {
  out.BeginObject();
  out.Key("component");
  out.String(IdOf(change.holder));
  out.Key("from");
  out.Number(change.before);
  out.Key("to");
  out.Number(change.after);
  out.Key("fromName");
  out.String(StatusWord(change.before));
  out.Key("toName");
  out.String(StatusWord(change.after));
  out.Key("cause");
  if (change.hasCause) WriteCause(out, change.cause);
  else out.Null();
  if (change.hasCauses) {
    out.Key("causes");
    out.BeginArray();
    for (std::size_t k = 0; k < change.causeCount; ++k) WriteCause(out, causes[change.firstCause + k]);
    out.End();
    if (change.moreCauses) {
      out.Key("moreCauses");
      out.Bool(true);
    }
  }
  out.End();
}

template <class Out>
void JsonReport::WriteEntry(Out& out) const {
  out.BeginObject();
  for (auto it = current_.begin(); it != current_.end(); ++it) {
    out.Key(it.key());
    if (it.key() != "changes") {
      out.Value(it.value());
      continue;
    }
    out.BeginArray();
    for (const PendingChange& change : changes_) WriteChange(out, change, causes_);
    out.End();
  }
  out.End();
}

const OrderedJson& JsonReport::LastCommand() const {
  static const OrderedJson none;
  if (!begun_) return commands_.empty() ? none : commands_.back();
  if (!lastMade_) {
    JsonTree entry;
    WriteEntry(entry);
    last_ = entry.Take();
    lastMade_ = true;
  }
  return last_;
}

void JsonReport::Fathers(OrderedJson fathers) { Current()["fathers"] = std::move(fathers); }

void JsonReport::Note(OrderedJson note) {
  OrderedJson& notes = Current()["notes"];
  if (!notes.is_array()) notes = OrderedJson::array();
  notes.push_back(std::move(note));
}

OrderedJson JsonReport::CauseJson(const Object* component, const Cause* cause) {
  if (!cause || IsCommandTarget(component, *cause)) return nullptr;
  return {{"component", Touch(cause->component)}, {"relation", RelationName(cause->relation)}};
}

void JsonReport::AttachPlan() {
  OrderedJson plan = Plan();
  Current()["plan"] = std::move(plan);
}

void JsonReport::Mark(const Object* object) {
  if (!object) return;
  const std::size_t id = static_cast<std::size_t>(object->Id());
  if (id >= wasTouched_.size()) wasTouched_.resize(id + 1 + id / 2);
  if (!wasTouched_[id]) {
    wasTouched_[id] = true;
    touched_.push_back(object);
  }
}

OrderedJson JsonReport::Touch(const Object* object) {
  if (!object) return nullptr;
  Mark(object);
  return IdOf(object);
}

template <class Out>
void JsonReport::WriteComponent(Out& out, const Object* object, const AllowedStatuses& allowed) const {
  out.BeginObject();
  out.Key("id");
  out.String(IdOf(object));
  out.Key("alias");
  if (const std::optional<std::string> alias = names_.AliasTextOf(object)) out.String(*alias);
  else out.Null();
  out.Key("kind");
  out.String(KindName(object));
  out.Key("reference");
  WriteId(out, HasReference(object) ? object->reference : nullptr);
  const short status = session_.StatusOf(object);
  out.Key("status");
  out.Number(status);
  out.Key("statusName");
  out.String(StatusWord(status));
  // The rules' answer for a component; an object that is no component has none.
  out.Key("allowed");
  if (allowed.component && SUCCEEDED(allowed.result)) {
    out.BeginObject();
    out.Key("duplicate");
    out.Bool(allowed.duplicate != 0);
    out.Key("reuse");
    out.Bool(allowed.reuse != 0);
    out.Key("exclude");
    out.Bool(allowed.exclude != 0);
    out.End();
  } else {
    out.Null();
  }
  out.End();
}

template <class Out>
void JsonReport::WritePlan(Out& out) {
  std::vector<Object*> listed;
  std::vector<bool> seen;  // by object id
  // An object's reference comes before it, so that every "reference" names a listed
  // component.
  auto add = [&](const Object* object, auto& self) -> void {
    if (!object) return;
    const std::size_t id = static_cast<std::size_t>(object->Id());
    if (id < seen.size() && seen[id]) return;
    if (HasReference(object)) self(object->reference, self);
    if (id >= seen.size()) seen.resize(id + 1 + id / 2);
    if (seen[id]) return;
    seen[id] = true;
    listed.push_back(const_cast<Object*>(object));
  };
  const auto& elements = session_.Elements();
  for (const Element& element : elements) {
    add(element.reference, add);
    add(element.instance, add);
  }
  for (const Object* root : session_.CopyRoots()) add(root, add);
  for (const Object* object : touched_) add(object, add);

  out.BeginObject();
  out.Key("roots");
  out.BeginArray();
  for (const Object* root : session_.CopyRoots()) out.String(IdOf(root));
  out.End();
  out.Key("components");
  out.BeginArray();
  {
    // The rules' answers for every listed object, asked all at once.
    const std::vector<AllowedStatuses> allowed = QueryAllowedOfEach(listed);
    for (std::size_t i = 0; i < listed.size(); ++i) WriteComponent(out, listed[i], allowed[i]);
  }
  out.End();
  out.Key("elements");
  out.BeginArray();
  for (const Element& element : elements) {
    out.BeginObject();
    out.Key("component");
    out.String(IdOf(element.Holder()));
    out.Key("parent");
    if (element.parent >= 0) out.Number(element.parent);
    else out.Null();
    out.Key("folder");
    out.Bool(element.folder);
    out.End();
  }
  out.End();
  out.End();
}

OrderedJson JsonReport::Plan() {
  JsonTree plan;
  WritePlan(plan);
  return plan.Take();
}

void JsonReport::Copy(const CopyEdits& edits, const CopyResult& result, const std::vector<CopyProblem>& problems) {
  copy_ = nullptr;
  copyParts_ = {&edits, &result, &problems};
}

template <class Out>
void JsonReport::WriteCopy(Out& out) const {
  if (copyParts_.result) {
    out.Key("copy");
    WriteCopyJson(out, names_, *copyParts_.edits, *copyParts_.result, *copyParts_.problems);
  } else if (!copy_.is_null()) {
    out.Key("copy");
    out.Value(copy_);
  }
}

template <class Out>
void JsonReport::WriteDocument(Out& out) {
  out.BeginObject();
  out.Key("formatVersion");
  out.Value(kJsonFormatVersion);
  out.Key("commands");
  out.BeginArray();
  for (const OrderedJson& entry : commands_) out.Value(entry);
  if (begun_) WriteEntry(out);
  out.End();
  out.Key("plan");
  WritePlan(out);
  WriteCopy(out);
  out.End();
}

OrderedJson JsonReport::Document() {
  JsonTree document;
  WriteDocument(document);
  return document.Take();
}

}  // namespace plan
