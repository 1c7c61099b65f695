// The plan as one JSON document for programs: what every command answered and the
// final plan, keys in a fixed order. The tool writes it as a stream (Stream): each
// command's entry once the next begins, then the plan one component at a time, then the
// copy; nothing written is kept. Without a stream the entries are kept and Document
// gives the whole document.
//
// A component's id is its id in the structure file; an object the file does not name
// (a root occurrence, the folder of a working area, an occurrence a command answered)
// gets "#" and its stand-in object number, with more '#' in front should the file use
// that id, so that ids stay unique and are the same on every run of the same file.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "CopyResult.h"
#include "CopySession.h"
#include "JsonStream.h"
#include "Names.h"
#include "PlanState.h"
#include "StandinDesk.h"
#include "Why.h"
#include "TOVResult.h"

namespace plan {

// The version of the JSON document, its first key ("formatVersion"). Version 1: the
// keys as first published; version 2 adds formatVersion and the changes' fromName and
// toName; version 3 adds each change's "cause" (the component and relation of the write
// it followed from, null for the command's own target), a hold-back's "fathers" (the
// ids of the fathers holding it back, each once) and the answer of `why`. None changes
// an existing key. Version 4 adds each change's "causes" (every kept cause, the first
// being its "cause" where that is no command), a command's "notes" (a decision that
// reached outside the target's sub-structure), the answer of `why-not`, and the
// "element" and "places" of the answer of `why`; "cause" is now the first step of the
// shortest chain, a change as before.
// Version 5 adds "copy" (the copy's naming scheme, summary, bill of materials, tree and
// problems) and the answers of the copy's commands.
inline constexpr int kJsonFormatVersion = 5;

using OrderedJson = nlohmann::ordered_json;

class JsonReport {
 public:
  explicit JsonReport(CopySession& session) : session_(session), names_(session) {}

  // From now on the document goes to `sink` as it is made: its head at once, each
  // command's entry when the next begins, the rest at Finish. Called before the first
  // command.
  void Stream(JsonStream::Sink sink);
  // With a stream: writes the last command's entry, the plan and the copy, and closes
  // the document.
  void Finish();

  // A command starts its entry; what follows fills it in.
  void Begin(const Command& command);
  void Result(HRESULT result);
  void Message(const std::string& message);
  void Outcome(const std::string& outcome);
  void Answer(OrderedJson answer);
  // `cause`: the change's cause as its line shows it, `causes` its kept causes (with
  // `moreCauses` when there are more than it lists); null
  // when causes are not recorded. The entry goes to the command's "changes", or to
  // `into` (an array) when given.
  void Change(const standin::Object* holder, short before, short after, const Cause* cause,
              const std::vector<Cause>* causes, bool moreCauses = false, OrderedJson* into = nullptr);
  void Fathers(OrderedJson fathers);
  void Note(OrderedJson note);
  // {"component": ID, "relation": WORD}, or null for the command's own target (and when
  // `cause` is null).
  OrderedJson CauseJson(const standin::Object* component, const Cause* cause);
  void AttachPlan();

  // An object a command named or answered: it is listed with the components. Gives
  // its id, or null for no object.
  OrderedJson Touch(const standin::Object* object);
  // Touch without the id: the object is listed with the components, in the same order.
  void Mark(const standin::Object* object);

  OrderedJson Plan();
  // The copy's result, written after the plan: given whole, or as the result it is made
  // of, which is then written one row at a time (the result and the problems must live
  // until Finish or Document).
  void Copy(OrderedJson copy) {
    copy_ = std::move(copy);
    copyParts_ = {};
  }
  void Copy(const CopyEdits& edits, const CopyResult& result, const std::vector<CopyProblem>& problems);
  // The entry of the command begun last; null before the first.
  const OrderedJson& LastCommand() const;
  // {"formatVersion": N, "commands": [...], "plan": {...}, "copy": {...}}; with a
  // stream, of the commands not yet written.
  OrderedJson Document();

 private:
  // A cause as the document names it.
  struct NamedCause {
    const standin::Object* component = nullptr;
    CauseRelation relation = CauseRelation::Command;
  };
  // A change in the command's "changes", kept small until its entry is written: its
  // kept causes are `causeCount` of the command's causes_ from `firstCause`. Its
  // objects were touched when it came.
  struct PendingChange {
    const standin::Object* holder = nullptr;
    short before = 0, after = 0;
    bool hasCause = false, hasCauses = false, moreCauses = false;
    NamedCause cause;
    std::size_t firstCause = 0, causeCount = 0;
  };
  struct CopyParts {
    const CopyEdits* edits = nullptr;
    const CopyResult* result = nullptr;
    const std::vector<CopyProblem>* problems = nullptr;
  };

  OrderedJson& Current();
  // Any change to the entry begun last.
  void Changed() { lastMade_ = false; }
  std::string IdOf(const standin::Object* object) const { return names_.DocumentIdOf(object); }
  // The pieces, written to a JsonStream or a JsonTree alike.
  template <class Out>
  void WriteId(Out& out, const standin::Object* object) const;
  template <class Out>
  void WriteCause(Out& out, const NamedCause& cause) const;
  template <class Out>
  void WriteChange(Out& out, const PendingChange& change, const std::deque<NamedCause>& causes) const;
  // One listed component, with what the rules allow for it.
  template <class Out>
  void WriteComponent(Out& out, const standin::Object* object, const AllowedStatuses& allowed) const;
  template <class Out>
  void WriteEntry(Out& out) const;
  template <class Out>
  void WritePlan(Out& out);
  template <class Out>
  void WriteCopy(Out& out) const;
  template <class Out>
  void WriteDocument(Out& out);
  // The entry begun last goes to the stream, or to the kept entries.
  void Retire();

  CopySession& session_;
  const ElementNames names_;
  std::unique_ptr<JsonStream> stream_;
  OrderedJson commands_ = OrderedJson::array();  // without a stream: the entries retired
  OrderedJson current_;                          // the entry begun last, without its changes
  bool begun_ = false;
  std::deque<PendingChange> changes_;            // its changes
  std::deque<NamedCause> causes_;                // their kept causes (grown in blocks, never copied)
  mutable OrderedJson last_;                     // it whole, made when asked for
  mutable bool lastMade_ = false;
  OrderedJson copy_;
  CopyParts copyParts_;
  std::vector<const standin::Object*> touched_;  // in the order the commands met them, each once
  std::vector<bool> wasTouched_;                 // by object id
};

// The kind of an object as the document names it.
const char* KindName(const standin::Object* object);

}  // namespace plan
