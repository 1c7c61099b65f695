#include "SorvelStatusShortcuts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sorvel::status {

// ---- settled sets -----------------------------------------------------------------------

void SettledSet::Reset(std::size_t size) {
  size_ = size;
  words_.assign((size >> 6) + 1, 0);
  full_.assign((words_.size() >> 6) + 1, 0);
}

void SettledSet::Add(std::size_t pos) {
  std::uint64_t& word = words_[pos >> 6];
  word |= std::uint64_t(1) << (pos & 63);
  if (word == ~std::uint64_t(0)) full_[pos >> 12] |= std::uint64_t(1) << ((pos >> 6) & 63);
}

void SettledSet::Remove(std::size_t pos) {
  words_[pos >> 6] &= ~(std::uint64_t(1) << (pos & 63));
  full_[pos >> 12] &= ~(std::uint64_t(1) << ((pos >> 6) & 63));
}

std::size_t SettledSet::NextUnsettled(std::size_t from) const {
  if (from >= size_) return size_;
  std::size_t word = from >> 6;
  std::uint64_t open = ~words_[word] & (~std::uint64_t(0) << (from & 63));
  if (!open) {
    // The next word that is not all settled.
    std::size_t next = word + 1;
    for (;;) {
      if (next >= words_.size()) return size_;
      const std::uint64_t notFull = ~full_[next >> 6] & (~std::uint64_t(0) << (next & 63));
      if (notFull) {
        next = (next & ~std::size_t(63)) + static_cast<std::size_t>(__builtin_ctzll(notFull));
        break;
      }
      next = (next | 63) + 1;
    }
    if (next >= words_.size()) return size_;
    word = next;
    open = ~words_[word];
  }
  return std::min(size_, (word << 6) + static_cast<std::size_t>(__builtin_ctzll(open)));
}

Shortcuts::Shortcuts(Lookups& lookups, StepRunner& runner, bool checking)
    : lookups_(lookups), runner_(runner), checking_(checking) {}

Shortcuts::Phase Shortcuts::FamilyOf(short status) {
  if (status == 1) return Phase::Duplicate;
  if (status == 3) return Phase::Exclude;
  if (status == 2 || status == 4) return Phase::Reuse;
  return Phase::Other;
}

void Shortcuts::EnterPhase(short status) {
  const Phase family = FamilyOf(status);
  if (phase_ == family || phase_ == Phase::Mixed) return;
  if (phase_ == Phase::None) {
    phase_ = family;
    return;
  }
  // Never within one call; should it happen, nothing is skipped from here on.
  phase_ = Phase::Mixed;
  watchers_ = {};
  listingMarks_.assign(listingMarks_.size(), ListingMarks());
  nodeMarks_.assign(nodeMarks_.size(), NodeMarks());
}

Shortcuts::NodeMarks& Shortcuts::Marks(const Node& node) {
  if (node.id >= nodeMarks_.size()) nodeMarks_.resize(std::max<std::size_t>(node.id + 1, nodeMarks_.size() * 2));
  return nodeMarks_[node.id];
}

Shortcuts::ListingMarks& Shortcuts::Marks(const InstanceListing& list) {
  if (list.id >= listingMarks_.size())
    listingMarks_.resize(std::max<std::size_t>(list.id + 1, listingMarks_.size() * 2));
  return listingMarks_[list.id];
}

// ---- the component step ----------------------------------------------------------------

bool Shortcuts::SkipsStep(Node& node, bool resultUsed) {
  return !resultUsed && DonePhase() && Marks(node).done;
}

void Shortcuts::StepEnded(const Frame& frame) {
  if (DonePhase()) Marks(*frame.node).done = true;
  // A loop may have settled this entry while its step was in progress. A visit after
  // the step ends at the stored-value test only if the entry reads its status back (or
  // cannot be read at all); else the loops must visit it again.
  if (phase_ != Phase::Reuse) return;
  HRESULT requested = S_OK;
  if (!lookups_.Operation(requested)) return;
  HRESULT read = S_OK;
  const short now = lookups_.PeekStatus(frame.node->component, &read);
  if (SUCCEEDED(read) && now != frame.status) Unsettle(frame.key);
}

// ---- the instance loop -------------------------------------------------------------------

void Shortcuts::RunInstanceLoop(Frame& bottom, InstanceListing& list) {
  std::vector<Frame> pending;
  std::size_t pos = Start(list, 0, bottom.status);
  for (;;) {
    while (pos < list.entries.size())
      pos = Visit(list, pos, pending, pending.empty() ? bottom.status : pending.back().status);
    Frame& current = pending.empty() ? bottom : pending.back();
    runner_.EndOfLoop(list, current);
    if (pending.empty()) return;
    Frame finished = current;
    pending.pop_back();
    runner_.Finish(finished);
    pos = Start(list, finished.resume, pending.empty() ? bottom.status : pending.back().status);
  }
}

// One entry of the loop of a step of `status`; gives the position where the loop goes on.
std::size_t Shortcuts::Visit(InstanceListing& list, std::size_t pos, std::vector<Frame>& pending, short status) {
  TOVIPLMComponent* entry = list.entries[pos];
  if (!entry) return Advance(list, pos, true, status);
  Node& node = lookups_.EntryAt(list, pos);
  // What the entry's status depends on: the statuses read to decide it.
  short target = status;
  Lookups::Keys decidedKeys(lookups_);
  std::vector<Key>& decided = decidedKeys.keys;
  bool visited;
  {
    Lookups::ReadRecord record(lookups_);
    visited = runner_.InstanceStatus(entry, status, target);
    decided.swap(record.keys);
  }
  if (!visited) {
    Watch(2 * list.id, pos, decided);
    return Advance(list, pos, true, status);
  }
  lookups_.EntryAt(list, pos);  // the steps above may have found others since
  const Key key = lookups_.Identity(node);
  const bool inProgress = runner_.InProgress(node, target);
  if (inProgress || (DonePhase() && Marks(node).done)) {
    if (!inProgress && Checking())
      DryRun("instance step", entry, target, [&] { return runner_.Set(entry, target, true); });
    // A reference would be set through its instances again: it settles nothing. An
    // entry whose step is in progress is told of by its end (StepEnded).
    Watch(2 * list.id, pos, decided);
    Watch(2 * list.id, pos, key);
    return Advance(list, pos, DonePhase() || !lookups_.AnswersReference(node), status);
  }
  if (!CanFlatten(node, list)) {
    runner_.Set(entry, target, false);
    return Advance(list, pos, DonePhase(), status);
  }
  Frame next{&node, key, target, S_OK, pos + 1};
  bool wroteItself = true;
  bool begun;
  Lookups::Keys ownKeys(lookups_);
  std::vector<Key>& own = ownKeys.keys;
  visiting_ = true;
  writtenInVisit_.clear();
  {
    Lookups::ReadRecord record(lookups_);
    begun = runner_.Begin(next, &wroteItself);
    own.swap(record.keys);
  }
  visiting_ = false;
  Watch(2 * list.id, pos, decided);
  Watch(2 * list.id, pos, own);
  // A visit now would find another status to give when the step has just written one
  // of the statuses that decided it.
  bool settles = DonePhase() || wroteItself;
  if (begun && !DonePhase())
    for (Key written : writtenInVisit_)
      if (std::find(decided.begin(), decided.end(), written) != decided.end()) settles = false;
  Settle(list, pos, settles);
  if (!begun) return Start(list, pos + 1, status);
  pending.push_back(next);
  return Start(list, 0, target);
}

void Shortcuts::Settle(InstanceListing& list, std::size_t pos, bool settles) {
  if (settles && SettledUsable()) Loop(list).Add(pos);
}

std::size_t Shortcuts::Start(InstanceListing& list, std::size_t from, short status) {
  if (!SettledUsable()) return from;
  const std::size_t to = Loop(list).NextUnsettled(from);
  if (Checking()) {
    for (std::size_t i = from; i < to; ++i) {
      TOVIPLMComponent* entry = list.entries[i];
      if (!entry) continue;
      DryRun("settled instance", entry, status, [&] {
        short target = status;
        if (!runner_.InstanceStatus(entry, status, target)) return S_OK;
        return runner_.Set(entry, target, true);
      });
    }
  }
  return to;
}

void Shortcuts::Watch(std::uint32_t set, std::size_t pos, Key key) {
  if (phase_ != Phase::Reuse) return;
  std::vector<std::pair<std::uint32_t, std::size_t>>& watching = watchers_[key];
  if (!watching.empty() && watching.back() == std::make_pair(set, pos)) return;
  watching.emplace_back(set, pos);
}

// What a write of `key` makes unsettled. The watches go with it: a position visited again
// is watched again with what that visit reads.
void Shortcuts::Unsettle(Key key) {
  std::vector<std::pair<std::uint32_t, std::size_t>>* watched = watchers_.Find(key);
  if (!watched) return;
  for (const auto& [set, pos] : *watched) Set(set).Remove(pos);
  watched->clear();
}

// ---- father passes and propagations ----------------------------------------------------

bool Shortcuts::SkipsFatherPass(InstanceListing& list) { return DonePhase() && Marks(list).fatherPassDone; }

void Shortcuts::RunFatherPass(InstanceListing& list, short status) {
  // Under 2 a father step that would end at once is skipped until one of the statuses
  // that told so, or its component, is written. (The marks are looked up again after
  // every step, which may add listings.)
  const bool settling = phase_ == Phase::Reuse;
  const std::size_t size = list.entries.size();
  auto settled = [this, &list, size]() -> SettledSet& {
    SettledSet& set = Marks(list).fathers;
    if (!set.Sized(size)) set.Reset(size);
    return set;
  };
  const std::uint32_t number = 2 * list.id + 1;
  for (std::size_t pos = 0; pos < size; ++pos) {
    if (settling && settled().Has(pos)) {
      const std::size_t next = settled().NextUnsettled(pos);
      if (Checking())
        for (std::size_t i = pos; i < next; ++i)
          if (TOVIPLMComponent* target = list.entries[i] ? runner_.FatherTarget(list.entries[i]) : nullptr)
            DryRun("father step", target, status, [&] { return runner_.Set(target, status, true); });
      pos = next;
      if (pos >= size) break;
    }
    TOVIPLMComponent* entry = list.entries[pos];
    TOVIPLMComponent* target = entry ? runner_.FatherTarget(entry) : nullptr;
    if (!target) {
      if (settling) settled().Add(pos);
      continue;
    }
    runner_.Set(target, status, false);
    if (!settling) continue;
    Lookups::Keys readKeys(lookups_);
    std::vector<Key>& reads = readKeys.keys;
    bool atOnce;
    {
      Lookups::ReadRecord record(lookups_);
      atOnce = runner_.EndsAtOnce(target, status);
      reads.swap(record.keys);
    }
    if (!atOnce) continue;
    settled().Add(pos);
    Watch(number, pos, reads);
    Watch(number, pos, lookups_.Identity(target));
  }
  if (DonePhase()) Marks(list).fatherPassDone = true;
}

bool Shortcuts::SkipsPropagation(Node& node, bool resultUsed) {
  return !resultUsed && DonePhase() && Marks(node).propagation == Propagation::Closed;
}

bool Shortcuts::PropagationClosed(Node& node) { return Marks(node).propagation == Propagation::Closed; }

void Shortcuts::PropagationEnded(Node& node, bool closed) {
  if (DonePhase()) Marks(node).propagation = closed ? Propagation::Closed : Propagation::Open;
}

// ---- the father check -------------------------------------------------------------------

const Verdict* Shortcuts::KnownVerdict(const OccurrenceListing& listing) const {
  if (listing.id >= verdicts_.size() || !verdicts_[listing.id].first) return nullptr;
  return &verdicts_[listing.id].second;
}

void Shortcuts::KeepVerdict(const OccurrenceListing& listing, Verdict verdict, const std::vector<Key>& reads) {
  if (listing.id >= verdicts_.size()) verdicts_.resize(std::max<std::size_t>(listing.id + 1, verdicts_.size() * 2));
  verdicts_[listing.id] = {true, std::move(verdict)};
  for (Key key : reads) {
    std::vector<std::uint32_t>& readers = verdictReaders_[key];
    if (readers.empty() || readers.back() != listing.id) readers.push_back(listing.id);
  }
}

// ---- stores ------------------------------------------------------------------------------

bool Shortcuts::MayStore(TOVIPLMComponent* component, Key key, short value, HRESULT& result) {
  if (!InDryRun()) return true;
  // A store changes nothing where the call's last store there gave the same value, or
  // where the call's stores there do not take: one failed, or the value read now is not
  // the one last stored (faults hold for an operation and an object, so the same store
  // answers the same again).
  if (auto last = lastStore_.find(key); last != lastStore_.end()) {
    bool changesNothing = FAILED(last->second.second) || last->second.first == value;
    if (!changesNothing) {
      HRESULT read = S_OK;
      const short now = lookups_.PeekStatus(component, &read);
      changesNothing = SUCCEEDED(read) && now != last->second.first;
    }
    if (changesNothing) {
      result = last->second.second;
      return false;
    }
  }
  Fail("would store", S_OK, component, value);
}

void Shortcuts::Stored(Key written, short value, HRESULT result) {
  // Checking mode: the last store on each component, and a failure once one failed.
  if (checking_) {
    auto [last, added] = lastStore_.try_emplace(written, value, result);
    if (!added && !FAILED(last->second.second)) last->second = {value, result};
  }
  if (visiting_) writtenInVisit_.push_back(written);
  if (std::vector<std::uint32_t>* readers = verdictReaders_.Find(written)) {
    for (std::uint32_t listing : *readers) verdicts_[listing].first = false;
    readers->clear();
  }
  if (phase_ == Phase::Reuse) Unsettle(written);
}

void Shortcuts::Fail(const char* what, HRESULT result, TOVIPLMComponent* other, short value) {
  auto name = [this](TOVIPLMComponent* component) {
    if (!component) return std::string("(none)");
    const std::optional<TOVUnicodeString>& alias = lookups_.Alias(lookups_.At(component));
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(component));
    return alias ? "\"" + alias->str() + "\" (" + pointer + ")" : std::string(pointer);
  };
  std::fprintf(stderr,
               "sorvel: status shortcut check: the skipped %s on %s with status %d %s", dryStep_.step ? dryStep_.step : "step",
               name(dryStep_.component).c_str(), static_cast<int>(dryStep_.status), what);
  if (other) std::fprintf(stderr, " %d on %s", static_cast<int>(value), name(other).c_str());
  if (FAILED(result)) std::fprintf(stderr, " (0x%08x)", static_cast<unsigned>(result));
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  std::abort();
}

}  // namespace sorvel::status
