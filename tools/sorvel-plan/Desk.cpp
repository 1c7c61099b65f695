#include "Desk.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "Commands.h"
#include "CopyCheck.h"
#include "CopyCommands.h"
#include "CopyResult.h"
#include "CopySession.h"
#include "ExportStructure.h"
#include "Names.h"
#include "OutcomeSinks.h"
#include "PlanJson.h"
#include "PlanState.h"
#include "Runner.h"
#include "StandinDesk.h"
#include "StructureFile.h"
#include "Why.h"
#include "WorldBuilder.h"

namespace plan {

namespace {

struct Write {
  standin::Object* component;
  int name;
  std::optional<short> before;
  short value;
};

// The values a stretch of the session writes, while it lives; Restore puts back what
// was stored before each, in reverse order.
class WriteLog {
 public:
  explicit WriteLog(standin::World& world) : world_(world) {
    if (!standin::HasDesk(world_)) return;
    observer_ = standin::AddWriteObserver(world_, [this](const standin::ObservedWrite& write) {
      writes_.push_back({write.component, write.name, write.before, write.value});
    });
  }
  ~WriteLog() {
    if (observer_ >= 0 && standin::HasDesk(world_)) standin::RemoveWriteObserver(world_, observer_);
  }
  WriteLog(const WriteLog&) = delete;
  WriteLog& operator=(const WriteLog&) = delete;

  std::vector<Write> Take() { return std::move(writes_); }

 private:
  standin::World& world_;
  std::vector<Write> writes_;
  int observer_ = -1;
};

void PutBack(standin::World& world, const std::vector<Write>& writes) {
  for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
    const std::string& name = world.NameOf(it->name);
    if (it->before) standin::StoreAttribute(world, it->component, name, *it->before);
    else standin::ForgetAttribute(world, it->component, name);
  }
}

void WriteAgain(standin::World& world, const std::vector<Write>& writes) {
  for (const Write& write : writes) standin::StoreAttribute(world, write.component, world.NameOf(write.name), write.value);
}

bool IsStep(Verb verb) {
  return verb == Verb::Set || verb == Verb::Force || verb == Verb::StdOption || verb == Verb::AfterSimulate;
}

// What a replay must run again: the steps, and the environment the rules read.
bool IsKept(Verb verb) { return IsStep(verb) || verb == Verb::Setenv || verb == Verb::Unsetenv; }

nlohmann::ordered_json Error(const std::string& line, const std::string& message) {
  return {{"command", line}, {"error", message}};
}

}  // namespace

struct Desk::State {
  struct Step {
    std::vector<Write> writes;
  };
  struct ScriptLine {
    std::string text;
    int step;  // the step it made, or -1 (kept whatever is undone)
  };

  StructureModel model;
  Scene scene;
  std::unique_ptr<CopySession> session;
  std::unique_ptr<NameResolver> names;
  std::unique_ptr<JsonReport> report;
  // The runner's one sink: the text answers are not wanted.
  std::unique_ptr<JsonSink> json;
  std::unique_ptr<Runner> runner;
  std::vector<Step> steps;  // made, in order; those from `kept` on are undone
  std::size_t kept = 0;
  std::vector<ScriptLine> script;
  long number = 0;  // lines run, for their origins

  // Parses a line; gives the error's message, or none with `command` set.
  std::optional<std::string> Parse(const std::string& line, Command& command) {
    if (line.find_first_of("\r\n") != std::string::npos) return std::string("one command line at a time");
    ParsedLine parsed = ParseCommand(line, "desk:" + std::to_string(++number), *names);
    if (parsed.blank) return std::string("nothing to run: the line is blank or a comment");
    if (!parsed.command) return parsed.error;
    if (parsed.command->verb == Verb::Help || parsed.command->verb == Verb::Quit)
      return std::string("help and quit are the prompt's own commands");
    command = std::move(*parsed.command);
    return std::nullopt;
  }

  // Runs a parsed command; gives what it wrote. Should it throw (out of memory), what it
  // wrote is put back first, so that the store is as it was before the line.
  std::vector<Write> Execute(const Command& command) {
    WriteLog log(session->World());
    try {
      runner->Run(command, false);
    } catch (...) {
      PutBack(session->World(), log.Take());
      throw;
    }
    return log.Take();
  }

  // The ids of the components a step wrote whose status it left changed.
  nlohmann::ordered_json Changed(const std::vector<Write>& writes) const {
    std::unordered_map<const standin::Object*, std::pair<std::optional<short>, short>> firstAndLast;
    std::vector<const standin::Object*> order;
    for (const Write& write : writes) {
      auto [it, added] = firstAndLast.emplace(write.component, std::make_pair(write.before, write.value));
      if (added) order.push_back(write.component);
      else it->second.second = write.value;
    }
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    const ElementNames names(*session);
    for (const standin::Object* component : order) {
      const auto& [before, last] = firstAndLast.at(component);
      if (!before || *before != last) ids.push_back(names.DocumentIdOf(component));
    }
    return ids;
  }
};

Desk::Desk() : state_(std::make_unique<State>()) {}
Desk::~Desk() = default;

std::optional<std::string> Desk::Load(const std::string& structureText, const std::vector<std::string>& commands) {
  if (state_->session) return std::string("the desk is loaded already");
  State& s = *state_;
  try {
    s.model = LoadStructureText(structureText, "structure");
  } catch (const FileError& error) {
    return std::string(error.what());
  }
  s.scene = BuildScene(s.model);
  s.session = std::make_unique<CopySession>(s.model, s.scene);
  s.session->Start();
  RecordCauses(*s.session);
  s.names = std::make_unique<NameResolver>(*s.session);
  s.report = std::make_unique<JsonReport>(*s.session);
  s.json = std::make_unique<JsonSink>(*s.session, *s.report);
  s.runner = std::make_unique<Runner>(*s.session, std::vector<OutcomeSink*>{s.json.get()});
  // The start's commands are where the desk begins: no step of their own. Each is
  // checked; only those that change what the session keeps run.
  for (const std::string& line : commands) {
    if (ParseCommand(line, "", *s.names).blank) continue;
    Command command;
    if (const std::optional<std::string> error = s.Parse(line, command))
      return "the page's command \"" + line + "\": " + *error;
    // Only what changes the store or the rules' environment: the answers are not wanted.
    if (!IsKept(command.verb)) continue;
    s.Execute(command);
    s.script.push_back({command.text, -1});
  }
  return std::nullopt;
}

nlohmann::ordered_json Desk::Run(const std::string& line) {
  State& s = *state_;
  if (!s.session) return Error(line, "no structure is loaded");
  Command command;
  if (const std::optional<std::string> error = s.Parse(line, command)) return Error(line, *error);
  std::vector<Write> writes = s.Execute(command);
  // What needs memory comes before the step is kept: should it fail, the step's writes
  // are put back, and the desk is as it was before the line.
  nlohmann::ordered_json answer;
  State::ScriptLine scriptLine;
  try {
    answer = s.json->Last();
    scriptLine = {command.text, IsStep(command.verb) ? static_cast<int>(s.kept) : -1};
    s.steps.reserve(s.kept + 1);
    s.script.reserve(s.script.size() + 1);
  } catch (...) {
    PutBack(s.session->World(), writes);
    throw;
  }
  if (IsStep(command.verb)) {
    // A new step drops the undone ones, and their lines.
    s.steps.resize(s.kept);
    s.script.erase(std::remove_if(s.script.begin(), s.script.end(),
                                  [&](const State::ScriptLine& kept) { return kept.step >= static_cast<int>(s.kept); }),
                   s.script.end());
    s.steps.push_back({std::move(writes)});
    s.script.push_back(std::move(scriptLine));
    ++s.kept;
  } else if (IsKept(command.verb)) {
    s.script.push_back(std::move(scriptLine));
  }
  return answer;
}

nlohmann::ordered_json Desk::Try(const std::string& line) {
  State& s = *state_;
  if (!s.session) return Error(line, "no structure is loaded");
  Command command;
  if (const std::optional<std::string> error = s.Parse(line, command)) return Error(line, *error);
  if (command.verb == Verb::Setenv || command.verb == Verb::Unsetenv)
    return Error(line, "an environment setting cannot be tried: it is not undone");
  // The sink renders before the writes are put back: the answer is the trial's. What the
  // trial recorded of causes goes with its writes, so that a later why never names them.
  CauseRecord* record = Causes(*s.session);
  const CauseRecord::Mark mark = record ? record->Here() : CauseRecord::Mark{};
  PutBack(s.session->World(), s.Execute(command));
  if (record) record->DropFrom(mark);
  return s.json->Last();
}

nlohmann::ordered_json Desk::Plan() {
  if (!state_->session) return nullptr;
  return state_->report->Plan();
}

nlohmann::ordered_json Desk::Copy() {
  State& s = *state_;
  if (!s.session) return nullptr;
  const CopyResult copy(*s.session, s.runner->Edits());
  return CopyJson(*s.session, s.runner->Edits(), copy, CheckCopy(*s.session, copy));
}

nlohmann::ordered_json Desk::Undo() {
  State& s = *state_;
  if (!s.session || s.kept == 0) return {{"ok", false}};
  const std::vector<Write>& writes = s.steps[--s.kept].writes;
  PutBack(s.session->World(), writes);
  return {{"ok", true}, {"plan", s.report->Plan()}, {"changed", s.Changed(writes)}};
}

nlohmann::ordered_json Desk::Redo() {
  State& s = *state_;
  if (!s.session || s.kept == s.steps.size()) return {{"ok", false}};
  const std::vector<Write>& writes = s.steps[s.kept++].writes;
  WriteAgain(s.session->World(), writes);
  return {{"ok", true}, {"plan", s.report->Plan()}, {"changed", s.Changed(writes)}};
}

std::string Desk::Script() const {
  std::string text;
  for (const State::ScriptLine& line : state_->script)
    if (line.step < static_cast<int>(state_->kept)) text += line.text + "\n";
  return text;
}

std::optional<std::string> Desk::Structure() const {
  if (!state_->session) return std::nullopt;
  std::ostringstream text;
  WriteStructure(text, DecidedModel(*state_->session));
  return text.str();
}

CopySession* Desk::Session() { return state_->session.get(); }

}  // namespace plan
