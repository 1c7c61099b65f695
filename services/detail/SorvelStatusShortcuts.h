// The shortcuts of one status call: what the status rules may skip because it provably
// changes nothing, and the instance loop flattened into one stack frame. They hold no
// rule: they ask the rules (through StepRunner) for every step they run, and learn what
// an answer depends on from the status reads the lookups report while it is made, so a
// rule that reads one more component is followed without a change here.
//
// Phases. A status call carries one family of statuses: 1 (which also turns 4 into 2
// directly), 3, or 2 and 4.
//   Duplicate, Exclude: a component that reads the phase's status keeps it for the rest
//     of the call, since nothing in the call writes another value over it. So a step on
//     a component whose step has already run once in this call changes nothing: every
//     status it would read is where the first run left it or further along, and every
//     step it would call has run or is in progress (by induction on the depth of the
//     second run). Such a step is skipped where its result is not used; so are a
//     propagation whose children all went through and a second father pass over the
//     same instances.
//   Reuse: 2 and 4 can replace each other, so nothing is skipped for having run; the
//     instance loops skip only settled entries (below).
//   Mixed: never within one call; should it happen, nothing is skipped from then on.
//
// The instance loop. The component step calls itself on every instance of its
// reference, and each of those calls loops over the same instances again: one stack
// frame per use. Here a loop that reaches an instance of the same listing does what that
// call would do up to its own loop, then goes on as that call's loop; the rest of each
// such call (fathers, children) runs when its loop is over, innermost first, which is
// the literal order of every store. An entry is settled once a visit would leave it
// alone; under 2 and 4 it stays settled only until one of the components whose status
// its last visit read (the holder that decided its status, its own status) is written.
//
// The father check's answer over a listing is kept until one of the components whose
// status it read is written.
//
// Checking mode (on with SORVEL_CHECK_SHORTCUTS, and through the service's test switch):
// every skipped step is re-run as a dry run, which must store nothing (a store that
// changes nothing, since the call last stored that value there or its stores there do
// not take, is taken as made with the same answer) and
// must answer the same (no failure that the call does not already carry; for the father
// check, the same verdict and names). A difference prints the step and the component and
// aborts.
//
// Internal to the library: not installed, not exported.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "SorvelStatusLookups.h"

namespace sorvel::status {

// One component step in progress.
struct Frame {
  Node* node;
  Key key;
  short status;
  HRESULT running;
  std::size_t resume;  // where the loop of the frame below goes on
};

// What the shortcuts ask of the rules.
class StepRunner {
 public:
  // The re-entry guard: the step of (the node's identity, status) is in progress.
  virtual bool InProgress(Node& node, short status) = 0;
  // The component step up to its instance loop; false when it ends there.
  virtual bool Begin(Frame& frame, bool* wroteItself) = 0;
  // The status the instance loop of a step of `status` gives `entry`; false when the
  // loop passes the entry by.
  virtual bool InstanceStatus(TOVIPLMComponent* entry, short status, short& target) = 0;
  // The component step, whole.
  virtual HRESULT Set(TOVIPLMComponent* component, short status, bool resultUsed) = 0;
  // The component whose step the father pass calls for `entry` (null for none).
  virtual TOVIPLMComponent* FatherTarget(TOVIPLMComponent* entry) = 0;
  // Whether the component step of (component, status) would end before storing anything.
  virtual bool EndsAtOnce(TOVIPLMComponent* component, short status) = 0;
  // A frame's loop has visited every entry.
  virtual void EndOfLoop(InstanceListing& list, Frame& frame) = 0;
  // The rest of the step after its loop, and its end.
  virtual void Finish(Frame& frame) = 0;
  // The call already carries a failure for its outermost answer.
  virtual bool FailureCarried() const = 0;

 protected:
  ~StepRunner() = default;
};

// Which entries of a listing are settled, with the next unsettled one found in a few
// word steps: one bit per entry, and one per word of 64 entries that are all settled.
class SettledSet {
 public:
  void Reset(std::size_t size);
  bool Sized(std::size_t size) const { return size_ == size && !words_.empty(); }
  bool Has(std::size_t pos) const { return (words_[pos >> 6] >> (pos & 63)) & 1; }
  void Add(std::size_t pos);
  void Remove(std::size_t pos);
  // The first unsettled entry at or after `from`, or the size.
  std::size_t NextUnsettled(std::size_t from) const;

 private:
  std::size_t size_ = 0;
  std::vector<std::uint64_t> words_;
  std::vector<std::uint64_t> full_;
};

// A list of T per key, found through one flat table; the lists live in one vector.
template <class T>
class KeyedLists {
 public:
  // The key's list, made empty the first time.
  std::vector<T>& operator[](Key key) {
    std::uint32_t at = index_.Find(key);
    if (at == PointerIndex::kNone) {
      at = static_cast<std::uint32_t>(lists_.size());
      lists_.emplace_back();
      index_.Add(key, at);
    }
    return lists_[at];
  }
  // The key's list, or null when it has none.
  std::vector<T>* Find(Key key) {
    const std::uint32_t at = index_.Find(key);
    return at == PointerIndex::kNone ? nullptr : &lists_[at];
  }

 private:
  PointerIndex index_;
  std::vector<std::vector<T>> lists_;
};

// The father check's answer over one listing.
struct Verdict {
  HRESULT verdict = S_OK;
  TOVUnicodeString names;
};

class Shortcuts final : public StatusListener {
 public:
  Shortcuts(Lookups& lookups, StepRunner& runner, bool checking);
  Shortcuts(const Shortcuts&) = delete;
  Shortcuts& operator=(const Shortcuts&) = delete;

  void EnterPhase(short status);

  // The component step: skipped when it has run in a duplicate or exclude phase and its
  // result is not used. StepEnded is told of every step's end.
  bool SkipsStep(Node& node, bool resultUsed);
  void StepEnded(const Frame& frame);

  // The instance loop of `bottom` over `list`, flattened.
  void RunInstanceLoop(Frame& bottom, InstanceListing& list);

  // The father pass over a listing's instances: once per duplicate or exclude phase;
  // under 2, past the entries whose father step would end at once.
  bool SkipsFatherPass(InstanceListing& list);
  void RunFatherPass(InstanceListing& list, short status);

  // The propagation from a component whose children all went through.
  bool SkipsPropagation(Node& node, bool resultUsed);
  bool PropagationClosed(Node& node);
  void PropagationEnded(Node& node, bool closed);

  // The father check's kept answer, or null; kept with the components it read.
  const Verdict* KnownVerdict(const OccurrenceListing& listing) const;
  void KeepVerdict(const OccurrenceListing& listing, Verdict verdict, const std::vector<Key>& reads);

  // ---- checking ----
  bool Checking() const { return checking_ && dryRuns_ == 0; }
  bool InDryRun() const { return dryRuns_ > 0; }
  // Re-runs a skipped step as a dry run; `run` answers what the step answers.
  template <class Run>
  void DryRun(const char* step, TOVIPLMComponent* component, short status, Run&& run) {
    const DryStep outer = dryStep_;
    dryStep_ = {step, component, status};
    ++dryRuns_;
    const HRESULT answer = run();
    --dryRuns_;
    if (FAILED(answer) && answer != static_cast<HRESULT>(0x80004001) && !runner_.FailureCarried())
      Fail("answers a failure the call does not carry", answer);
    dryStep_ = outer;
  }
  [[noreturn]] void Fail(const char* what, HRESULT result, TOVIPLMComponent* other = nullptr, short value = 0);

  // StatusListener
  bool MayStore(TOVIPLMComponent* component, Key key, short value, HRESULT& result) override;
  void Stored(Key written, short value, HRESULT result) override;

 private:
  enum class Phase { None, Duplicate, Exclude, Reuse, Other, Mixed };
  enum class Propagation : unsigned char { NotYet, Closed, Open };
  struct NodeMarks {
    bool done = false;  // its step has run in this phase
    Propagation propagation = Propagation::NotYet;
  };
  struct ListingMarks {
    SettledSet loop;              // entries a visit of the instance loop would leave alone
    SettledSet fathers;           // entries whose father step would end at once (under 2)
    bool fatherPassDone = false;  // a father pass over these entries has run in this phase
  };
  // A settled set by number: the instance loop's of listing n is 2n, its father pass's 2n+1.
  SettledSet& Set(std::uint32_t number) {
    ListingMarks& marks = listingMarks_[number >> 1];
    return number & 1 ? marks.fathers : marks.loop;
  }
  SettledSet& Loop(InstanceListing& list) {
    SettledSet& set = Marks(list).loop;
    if (!set.Sized(list.entries.size())) set.Reset(list.entries.size());
    return set;
  }
  struct DryStep {
    const char* step = nullptr;
    TOVIPLMComponent* component = nullptr;
    short status = 0;
  };

  static Phase FamilyOf(short status);
  bool DonePhase() const { return phase_ == Phase::Duplicate || phase_ == Phase::Exclude; }
  bool SettledUsable() const { return DonePhase() || phase_ == Phase::Reuse; }
  NodeMarks& Marks(const Node& node);
  ListingMarks& Marks(const InstanceListing& list);

  std::size_t Visit(InstanceListing& list, std::size_t pos, std::vector<Frame>& pending, short status);
  bool CanFlatten(Node& node, InstanceListing& list) {
    return !lookups_.AnswersReference(node) && &lookups_.Instances(node) == &list;
  }
  void Settle(InstanceListing& list, std::size_t pos, bool settles);
  std::size_t Advance(InstanceListing& list, std::size_t pos, bool settles, short status) {
    Settle(list, pos, settles);
    return Start(list, pos + 1, status);
  }
  // Where a loop of `status` goes on from `from`: past the settled entries.
  std::size_t Start(InstanceListing& list, std::size_t from, short status);
  void Watch(std::uint32_t set, std::size_t pos, Key key);
  void Watch(std::uint32_t set, std::size_t pos, const std::vector<Key>& keys) {
    for (Key key : keys) Watch(set, pos, key);
  }
  void Unsettle(Key key);

  Lookups& lookups_;
  StepRunner& runner_;
  const bool checking_;
  int dryRuns_ = 0;
  DryStep dryStep_;

  Phase phase_ = Phase::None;
  std::vector<NodeMarks> nodeMarks_;        // by node id
  std::vector<ListingMarks> listingMarks_;  // by instance listing id
  // Reuse phase: the (settled set, position) pairs that a write of a component unsettles.
  KeyedLists<std::pair<std::uint32_t, std::size_t>> watchers_;
  // The kept father-check answers, by occurrence listing id, and who reads what.
  std::vector<std::pair<bool, Verdict>> verdicts_;
  KeyedLists<std::uint32_t> verdictReaders_;
  // What a visit of the flattened loop stored, while it is open.
  bool visiting_ = false;
  std::vector<Key> writtenInVisit_;
  // Checking mode: the last value stored on each component in this call and its answer,
  // or the first failure of a store there.
  std::unordered_map<Key, std::pair<short, HRESULT>> lastStore_;
};

}  // namespace sorvel::status
