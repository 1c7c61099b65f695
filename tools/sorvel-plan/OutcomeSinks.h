// The runner's two sinks. The text sink writes what the tool shows for a command: its
// echo ("> LINE", before it runs, so that the echo is out before a progress display or
// a note on standard error), then its answer, at most kShownChanges change lines unless
// all are asked for. The JSON sink fills the command's entry of a JSON report, its keys
// in the order the document has always had them, which differs by kind of command.
#pragma once

#include <cstddef>
#include <ostream>

#include "CopySession.h"
#include "Names.h"
#include "Outcome.h"
#include "PlanJson.h"
#include "PlanPrinter.h"

namespace plan {

// The names the father rule appends to a message, each followed by ", ", without the
// last ", ".
std::string FatherNames(const std::string& message);

// Change lines shown before the rest is summed up.
inline constexpr std::size_t kShownChanges = 50;
// The causes a JSON change lists at most.
inline constexpr std::size_t kListedCauses = 8;

class TextSink final : public OutcomeSink {
 public:
  // `allChanges`: list every change.
  TextSink(const CopySession& session, const Painter& painter, std::ostream& out, bool allChanges = false);

  void Start(const Command& command, bool echo) override;
  void Render(const Outcome& outcome) override;

 private:
  void Done(const Outcome& outcome);
  void Failed(const Outcome& outcome);
  void Disagreement(const Outcome& outcome);
  void Changes(const Outcome& outcome);
  void Reach(const Outcome& outcome);
  void HeldBack(const Outcome& outcome);
  void StatusCommand(const Outcome& outcome);
  void BulkPass(const Outcome& outcome);
  void Listing(const Outcome& outcome);
  void Why(const Outcome& outcome);
  void WhyNot(const Outcome& outcome);
  void Copy(const Outcome& outcome);
  std::string Describe(const standin::Object* object) const;

  const CopySession& session_;
  const ElementNames names_;
  const Painter painter_;  // a copy: it is one flag
  std::ostream& out_;
  const bool allChanges_;
};

class JsonSink final : public OutcomeSink {
 public:
  JsonSink(const CopySession& session, JsonReport& report) : session_(session), report_(report) {}

  void Start(const Command&, bool) override {}
  void Render(const Outcome& outcome) override;
  // The entry rendered last (null before the first).
  const OrderedJson& Last() const { return report_.LastCommand(); }

 private:
  // The result and the outcome's word, as far as the outcome has them.
  void ResultAndWord(const Outcome& outcome);
  // Each change into the command's "changes", or into `into`.
  void Changes(const Outcome& outcome, OrderedJson* into = nullptr);
  void Reach(const Outcome& outcome);
  OrderedJson Ids(const std::vector<const standin::Object*>& objects);
  void Answer(const Outcome& outcome);
  OrderedJson WhyNotAnswerJson(const Outcome& outcome);

  const CopySession& session_;
  JsonReport& report_;
};

}  // namespace plan
