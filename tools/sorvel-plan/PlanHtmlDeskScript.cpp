#include "PlanHtmlPage.h"

namespace plan {

// The desk's part of the page's script, in the view's scope (PlanHtmlPage.cpp): when the
// rules run in the page (window.sorvelDesk, which the module's wrapper sets), the page
// becomes a copy desk. The selected component gets its actions, enabled as the rules'
// allowed query answers, and force; each decision's changes are marked in the tree and
// listed with their causes and totals as the tool lists them; the bulk passes, undo and
// redo, a trial that keeps nothing, a filter of what differs from the page's start, the
// downloads, the rules' own why, and single keys for all of it.
//
// The page never guesses a status: after every call it takes the statuses from the
// module's answer (a command's changes, the plan of an undo or a redo), all at once, so
// that what it shows is always the module's store. A call that fails says why; the page
// then reads the plan again, and when that fails too the desk stops and the page keeps
// the last plan it showed. Names go in as text (textContent) only.
//
// Without window.sorvelDesk none of this shows: the page is the static plan.
const char kPlanDeskScript[] = R"PAGE(
  // ---- The desk ----
  const DECISIONS = [[1, "duplicate", "d"], [2, "reuse", "r"], [3, "exclude", "e"]];
  const RELATION_CODES = { command: 0, row: 1, use: 2, father: 3, child: 4, representation: 5 };
  const STEP_COMMAND = /^(set|force|std-option|after-simulate)(\s|$)/;

  // An id as the page holds it: control characters as \xNN, as the tool prints them.
  const hex = b => (b < 16 ? "0" : "") + b.toString(16);
  const printable = text => String(text).replace(/[\x00-\x1f\x7f-\x9f]/g, ch => {
    const b = ch.charCodeAt(0);
    return b < 0x80 ? "\\x" + hex(b) : "\\xc2\\x" + hex(b);
  });
  // A word of a command line, quoted: '\' and '"' escaped.
  const quoted = text => '"' + text.replace(/[\\"]/g, m => "\\" + m) + '"';
  const thousands = count => count.toLocaleString("en-US");

  function startDesk(desk) {
    let ready = false, alive = true, force = false, trying = false, lastTry = null;
    let queue = Promise.resolve();
    let pageStart = Int32Array.from(C.status);  // the plan at the page's start
    const idIndex = new Map();
    C.id.forEach((id, c) => { if (!idIndex.has(id)) idIndex.set(id, c); });
    const realId = C.id.slice();  // the ids as commands name them (the page's are printable)
    const extra = new Map();      // id -> {alias, kind} of components the page does not hold
    const steps = [], undone = [];  // the kept steps' lines and answers, for the labels and the JSON document
    const componentOfId = id => idIndex.get(printable(id));

    const make = (tag, props, ...children) => {
      const node = document.createElement(tag);
      Object.assign(node, props || {});
      node.append(...children);
      return node;
    };
    const keyHint = key => make("kbd", { textContent: key });

    // The bar of the desk's controls, under the view's.
    const state = make("span", { id: "desk-state", textContent: "desk: starting the rules\u2026" });
    const undoButton = make("button", { type: "button", id: "desk-undo", textContent: "Undo " }, keyHint("Ctrl+Z"));
    const redoButton = make("button", { type: "button", id: "desk-redo", textContent: "Redo " }, keyHint("Ctrl+Shift+Z"));
    const tryButton = make("button", { type: "button", id: "desk-try", textContent: "Try " }, keyHint("t"));
    tryButton.setAttribute("aria-pressed", "false");
    tryButton.title = "while pressed, a decision or pass is tried: its changes are shown and nothing is kept";
    const forceButton = make("button", { type: "button", id: "desk-force", textContent: "Force " }, keyHint("f"));
    forceButton.setAttribute("aria-pressed", "false");
    forceButton.title = "the next decision overrides the rules (force)";
    const selector = make("input", { type: "number", id: "desk-selector", min: "0", max: "32767", value: "1" });
    selector.style.width = "5em";
    selector.setAttribute("aria-label", "std-option selector");
    const bulkStatus = make("select", { id: "desk-std-status" });
    bulkStatus.setAttribute("aria-label", "std-option status");
    for (const name of ["duplicate", "reuse", "exclude", "reused-in-place", "none"])
      bulkStatus.append(make("option", { value: name, textContent: name }));
    const stdButton = make("button", { type: "button", id: "desk-std", textContent: "Run std-option" });
    const simulateButton = make("button", { type: "button", id: "desk-after-simulate", textContent: "Run after-simulate" });
    const differsBox = make("input", { type: "checkbox", id: "desk-differs" });
    const differsCount = make("span", { id: "desk-differs-count", textContent: "0" });
    const scriptButton = make("button", { type: "button", id: "desk-download-script", textContent: "Script" });
    const jsonButton = make("button", { type: "button", id: "desk-download-json", textContent: "Plan JSON" });
    const structureButton = make("button", { type: "button", id: "desk-download-structure", textContent: "Structure" });
    structureButton.hidden = true;
    const controls = [undoButton, redoButton, tryButton, forceButton, selector, bulkStatus, stdButton, simulateButton,
                      differsBox, scriptButton, jsonButton, structureButton];
    const bar = make("div", { id: "desk-bar" }, state,
        make("span", { className: "group" }, undoButton, redoButton),
        make("span", { className: "group" }, tryButton, forceButton),
        make("span", { className: "group" }, "std-option", selector, bulkStatus, stdButton),
        simulateButton,
        make("label", { className: "group" }, differsBox, make("span", {}, "differs from the start (", differsCount, ")")),
        make("span", { className: "group" }, "Download", scriptButton, jsonButton, structureButton),
        make("span", { className: "group", id: "desk-keys" },
             "keys: arrows, Enter; ", keyHint("d"), keyHint("r"), keyHint("e"), " decide, ", keyHint("f"), " force, ",
             keyHint("t"), " try"));
    bar.setAttribute("role", "toolbar");
    bar.setAttribute("aria-label", "copy desk");
    document.getElementById("controls").after(bar);
    // The outcome of the last call, under the tree.
    const outcome = make("section", { id: "desk-outcome" });
    outcome.setAttribute("aria-live", "polite");
    outcome.append(make("p", { className: "none", textContent: "Decide on a component: its changes are listed here." }));
    const column = make("div", { className: "treecol" });
    tree.before(column);
    column.append(tree, outcome);

    function setEnabled(on) {
      for (const control of controls) control.disabled = !on;
      if (selected >= 0) select(selected);
    }
    setEnabled(false);
    function setState(text, error) {
      state.textContent = "desk: " + text;
      state.classList.toggle("error", !!error);
    }

    // Ids the module names: the page's component, or one the page only knows from the
    // module's plan (a reference, an occurrence).
    function infoOf(id) {
      const c = componentOfId(id);
      if (c !== undefined) return { c: c, kind: C.kind[c], name: shortName(c), id: C.id[c] };
      const known = extra.get(id) || { alias: null, kind: "" };
      return { c: -1, kind: known.kind, id: printable(id),
               name: (known.kind === "occurrence" ? "occurrence " : "") +
                     (known.alias !== null ? printable(known.alias) : "[" + printable(id) + "]") };
    }
    function placeOfInfo(info, at) {
      return info.c >= 0 ? placeOf(info.c, at) : info.name + (info.kind ? " (" + info.kind + ")" : "");
    }
    // A component's first place as the tool's change lines name it: its alias path.
    function toolPath(info) {
      if (info.c < 0 || firstElement[info.c] < 0) return placeOfInfo(info, -1);
      const names = [];
      for (let at = firstElement[info.c]; at >= 0; at = E.parent[at]) {
        const c = componentOf(at);
        names.push(C.alias[c] !== null ? C.alias[c] : "[" + C.id[c] + "]");
      }
      return names.reverse().join("/");
    }
    // A change's or a link's cause in the JSON document's form, as the change lines say it.
    function causeOfEntry(info, cause) {
      if (!cause) return "the command";
      const from = infoOf(cause.component);
      const relation = RELATION_CODES[cause.relation];
      return causeWords(info.kind, from.kind, from.name, from.id === info.id,
                        relation === undefined ? 0 : relation, false);
    }
    const allowedBitsOf = allowed =>
        allowed ? (allowed.duplicate ? 1 : 0) | (allowed.reuse ? 2 : 0) | (allowed.exclude ? 4 : 0) : -1;

    // The module's plan: what it names, and every status (and allowed) it stores. The
    // new values are checked whole before any is taken, so a bad answer changes nothing.
    function learn(plan) {
      for (const entry of plan.components) {
        const c = componentOfId(entry.id);
        if (c !== undefined) realId[c] = entry.id;
        else extra.set(entry.id, { alias: entry.alias, kind: entry.kind });
      }
    }
    function takeStatuses(pairs) {
      for (const [c, value] of pairs)
        if (!Number.isInteger(value)) throw new Error("the rules answered a status that is no number for " + C.id[c]);
      const diff = [];
      for (const [c, value] of pairs) {
        if (C.status[c] !== value) diff.push([c, C.status[c], value]);
        C.status[c] = value;
      }
      return diff;
    }
    function applyPlan(plan) {
      if (!plan || !Array.isArray(plan.components)) throw new Error("the rules answered no plan");
      const pairs = [], allowed = [];
      for (const entry of plan.components) {
        const c = componentOfId(entry.id);
        if (c === undefined) continue;
        pairs.push([c, entry.status]);
        if ("allowed" in entry) allowed.push([c, allowedBitsOf(entry.allowed)]);
      }
      const diff = takeStatuses(pairs);
      for (const [c, bits] of allowed) C.allowed[c] = bits;
      return diff;
    }
    function applyChanges(changes) {
      const pairs = [];
      for (const change of changes || []) {
        const c = componentOfId(change.component);
        if (c !== undefined) pairs.push([c, change.to]);
      }
      return takeStatuses(pairs);
    }

    // Everything the page shows of the statuses, counted again after a change.
    function refresh() {
      let differs = 0;
      for (let i = 0; i < n; ++i) if (!isFolder(i) && C.status[componentOf(i)] !== pageStart[componentOf(i)]) ++differs;
      differsCount.textContent = differs;
      recount();
      undoButton.title = steps.length ? "undo " + steps[steps.length - 1].line : "nothing to undo";
      redoButton.title = undone.length ? "redo " + undone[undone.length - 1].line : "nothing to redo";
      if (selected >= 0) select(selected);
    }
    const differsFilter = { on: false, keeps: c => C.status[c] !== pageStart[c] };
    extraFilters.push(differsFilter);
    differsBox.addEventListener("change", () => { differsFilter.on = differsBox.checked; applyFilter(); });

    // Calls to the module run one after another, in the order asked. Each action a
    // person takes (a decision, a pass, an undo or a redo) counts in the state line's
    // data-actions once it is done, whatever its end.
    let actions = 0;
    function enqueue(work, action) {
      queue = queue.then(() => (alive ? work() : undefined)).catch(error => failed(error))
          .then(() => { if (action) state.dataset.actions = ++actions; });
      return queue;
    }
    async function failed(error) {
      const reason = error && error.message ? error.message : String(error);
      showOutcome([make("p", { className: "desk-error", id: "desk-error", textContent: "The call failed: " + reason })]);
      setState("the last call failed: " + reason, true);
      try {
        const diff = applyPlan(checked(await desk.plan(), "plan"));
        highlight.clear();
        refresh();
        outcome.append(make("p", { textContent: "The page shows the rules' store as it stands" +
                                                 (diff.length ? " (" + diff.length + " statuses read again)." : ".") }));
      } catch (again) {
        alive = false;
        setEnabled(false);
        setState("stopped: " + reason + "; the page keeps the last consistent plan", true);
        outcome.append(make("p", { className: "desk-error", id: "desk-stopped",
                                   textContent: "The rules stopped; the page keeps the last consistent plan it showed." }));
      }
    }

    function showOutcome(nodes) {
      outcome.replaceChildren(...nodes);
    }
    function fatherLinks(ids) {
      const infos = ids.map(infoOf);
      const uses = new Map();
      for (const info of infos) uses.set(info.name, (uses.get(info.name) || 0) + 1);
      const nodes = [];
      infos.forEach((info, k) => {
        if (k > 0) nodes.push(", ");
        const link = make("button", { type: "button", className: "link father",
                                      textContent: info.name + (uses.get(info.name) > 1 ? " (id " + info.id + ")" : "") });
        link.dataset.component = info.id;
        link.addEventListener("click", () => { if (info.c >= 0 && firstElement[info.c] >= 0) reveal(firstElement[info.c]); });
        nodes.push(link);
      });
      return nodes;
    }
    // The changes as the tool lists them: at most 50 lines (place, from -> to, cause),
    // then what is left out counted per status, then the totals.
    function countsText(counts) {
      const parts = [];
      for (const s of data.statuses) if (counts.get(s.value)) parts.push(s.word + " " + thousands(counts.get(s.value)));
      for (const [value, count] of counts) if (!statusOf.has(value)) parts.push(word(value) + " " + thousands(count));
      return parts.join(", ");
    }
    function changeList(lines) {
      const table = make("table", { id: "desk-changes" });
      if (lines.length === 0) return [make("p", { id: "desk-totals", textContent: "no status changed" })];
      const shown = lines.slice(0, 50);
      const uses = new Map();
      for (const line of shown) uses.set(line.place, (uses.get(line.place) || 0) + 1);
      for (const line of shown) {
        const row = make("tr");
        row.dataset.component = line.id;
        row.append(make("td", { textContent: line.place + (uses.get(line.place) > 1 ? " (id " + line.id + ")" : "") }),
                   make("td", { textContent: word(line.from) + " -> " + word(line.to) }),
                   make("td", { textContent: line.cause ? "(" + line.cause + ")" : "" }));
        table.append(row);
      }
      const all = new Map(), rest = new Map();
      lines.forEach((line, k) => {
        all.set(line.to, (all.get(line.to) || 0) + 1);
        if (k >= shown.length) rest.set(line.to, (rest.get(line.to) || 0) + 1);
      });
      const nodes = [table];
      if (shown.length < lines.length)
        nodes.push(make("p", { id: "desk-more", textContent: "... and " + thousands(lines.length - shown.length) + " more: " +
                                                            countsText(rest) }));
      nodes.push(make("p", { id: "desk-totals", textContent: thousands(lines.length) + " changed: " + countsText(all) }));
      return nodes;
    }
    function placeWithPlaces(info) {
      const place = toolPath(info);
      const more = info.c >= 0 ? places[info.c] - 1 : 0;
      return place + (more > 0 ? " (and " + more + " more place" + (more > 1 ? "s" : "") + ")" : "");
    }

    // A command's answer: its outcome, its message or holding fathers, its changes
    // (taken into the page unless it was tried), its notes.
    function showAnswer(line, answer, tried) {
      const nodes = [make("p", {}, make("span", { className: "command", textContent: "> " + line }),
                          tried ? make("span", { id: "desk-tried", textContent: "  tried: nothing was kept " }) : "")];
      if (tried) {
        const keep = make("button", { type: "button", id: "desk-keep", textContent: "Keep it " }, keyHint("k"));
        keep.addEventListener("click", () => keepTry());
        nodes[0].append(keep);
      }
      const said = make("p", { id: "desk-said" });
      said.dataset.outcome = answer.outcome || "";
      if (answer.outcome === "refused") said.append("refused: " + printable(answer.message || ""));
      else if (answer.outcome === "held back")
        said.append("held back by " + ((answer.fathers || []).length === 1 ? "a father that is" : "fathers that are") +
                    " not duplicated: ", ...(answer.fathers && answer.fathers.length
                                                 ? fatherLinks(answer.fathers) : [printable(answer.message || "")]));
      else if (typeof answer.error === "string") {
        said.className = "desk-error";
        said.dataset.outcome = "error";
        said.append("not run: " + printable(answer.error));
      } else if (answer.outcome === "failed") {
        said.className = "desk-error";
        said.append("failed" + (answer.result ? " (" + answer.result + ")" : "") +
                    (answer.message ? ": " + printable(answer.message) : ""));
      } else said.append(answer.outcome || "ok");
      nodes.push(said);
      const lines = (answer.changes || []).map(change => {
        const info = infoOf(change.component);
        return { id: info.id, place: placeWithPlaces(info), from: change.from, to: change.to,
                 cause: causeOfEntry(info, change.cause) };
      });
      if (answer.changes) nodes.push(...changeList(lines));
      for (const note of answer.notes || []) {
        nodes.push(make("p", { className: "note", textContent: "note: " + printable(note.text) }));
        const list = make("ul");
        for (const id of (note.components || []).slice(0, 50)) list.append(make("li", { textContent: placeOfInfo(infoOf(id), -1) }));
        nodes.push(list);
      }
      showOutcome(nodes);
    }

    // An answer of the module: an object; {"ok": false, "error"} is a call that failed
    // (out of memory, no desk), which nothing of the page takes.
    function checked(answer, line) {
      if (!answer || typeof answer !== "object") throw new Error("the rules gave no answer to " + line);
      if (answer.ok === false && typeof answer.error === "string") throw new Error(answer.error);
      return answer;
    }

    // Runs one command line: a decision or a pass is kept (an undo step) or, while Try is
    // pressed, only tried; a query is asked.
    function perform(line, tryIt) {
      return enqueue(async () => {
        const answer = checked(await (tryIt ? desk.tryRun(line) : desk.run(line)), line);
        highlight.clear();
        if (tryIt) {
          lastTry = line;
          for (const change of answer.changes || []) {
            const c = componentOfId(change.component);
            if (c !== undefined) highlight.set(c, "tried");
          }
        } else {
          for (const [c] of applyChanges(answer.changes)) highlight.set(c, "decided");
          if (STEP_COMMAND.test(line) && typeof answer.error !== "string") { steps.push({ line: line, answer: answer }); undone.length = 0; }
          lastTry = null;
        }
        setState(tryIt ? "tried " + line : "ran " + line, false);
        refresh();
        showAnswer(line, answer, tryIt);
      }, true);
    }
    function keepTry() {
      if (lastTry !== null) perform(lastTry, false);
    }
    function decide(value, name) {
      if (!ready || !alive) return;
      const i = selected, c = i >= 0 ? componentOf(i) : -1;
      const refusal = i < 0 ? "Select a component first." : undecidable(i);
      if (refusal) {
        showOutcome([make("p", { id: "desk-said", textContent: refusal })]);
        state.dataset.actions = ++actions;
        return;
      }
      // A key whose action the allowed query does not allow still asks the rules (their
      // check can differ from the query): the answer is their refusal and its message.
      const line = (force ? "force " : "set ") + quoted(realId[c]) + " " + name;
      setForce(false);
      perform(line, trying);
    }
    function bulk(line) {
      if (ready && alive) perform(line, trying);
    }
    function stepBack(redoing) {
      if (!ready || !alive) return;
      enqueue(async () => {
        const answer = await (redoing ? desk.redo() : desk.undo());
        if (answer && answer.ok === false && typeof answer.error === "string") throw new Error(answer.error);
        if (!answer || !answer.ok) {
          showOutcome([make("p", { id: "desk-said", textContent: redoing ? "Nothing to redo." : "Nothing to undo." })]);
          return;
        }
        const diff = applyPlan(answer.plan);
        const from = redoing ? undone : steps, to = redoing ? steps : undone;
        const step = from.pop();
        if (step) to.push(step);
        highlight.clear();
        for (const [c] of diff) highlight.set(c, "decided");
        setState((redoing ? "redid " : "undid ") + (step ? step.line : "a step"), false);
        refresh();
        const lines = diff.map(([c, before, after]) => {
          const info = infoOf(realId[c]);
          return { id: info.id, place: placeWithPlaces(info), from: before, to: after, cause: "" };
        });
        showOutcome([make("p", {}, make("span", { className: "command",
                                                  textContent: (redoing ? "redo " : "undo ") + (step ? step.line : "") })),
                     make("p", { id: "desk-said", textContent: "ok" }), ...changeList(lines)]);
      }, true);
    }
    function setForce(on) {
      force = on;
      forceButton.setAttribute("aria-pressed", on ? "true" : "false");
      if (selected >= 0) select(selected);
    }
    function setTrying(on) {
      trying = on;
      tryButton.setAttribute("aria-pressed", on ? "true" : "false");
    }
    function download(name, type, text) {
      const url = URL.createObjectURL(new Blob([text], { type: type }));
      const link = make("a", { href: url, download: name, hidden: true });
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    undoButton.addEventListener("click", () => stepBack(false));
    redoButton.addEventListener("click", () => stepBack(true));
    tryButton.addEventListener("click", () => setTrying(!trying));
    forceButton.addEventListener("click", () => setForce(!force));
    stdButton.addEventListener("click", () => {
      const value = selector.value.trim();
      if (!/^[0-9]{1,5}$/.test(value)) {
        showOutcome([make("p", { id: "desk-said", textContent: "A std-option selector is a whole number." })]);
        return;
      }
      bulk("std-option " + Number(value) + " " + bulkStatus.value);
    });
    simulateButton.addEventListener("click", () => bulk("after-simulate"));
    scriptButton.addEventListener("click", () => enqueue(async () => {
      download("copy-decisions.txt", "text/plain", await desk.script());
    }));
    jsonButton.addEventListener("click", () => enqueue(async () => {
      const document_ = { formatVersion: data.formatVersion, commands: steps.map(step => step.answer),
                          plan: await desk.plan(), copy: await desk.copy() };
      download("copy-plan.json", "application/json", JSON.stringify(document_, null, 2) + "\n");
    }));
    structureButton.addEventListener("click", () => enqueue(async () => {
      const text = await desk.structure();
      if (text !== null && text !== undefined) download("structure.json", "application/json", text);
    }));

    // Single keys anywhere but in a text field; the tree's own keys move and open.
    document.addEventListener("keydown", event => {
      if (!ready || !alive) return;
      const target = event.target;
      if (target && target.matches && target.matches("input, select, textarea")) return;
      const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
      if ((event.ctrlKey || event.metaKey) && !event.altKey && key === "z") {
        event.preventDefault();
        stepBack(event.shiftKey);
        return;
      }
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      const decision = DECISIONS.find(([, , k]) => k === key);
      if (decision) decide(decision[0], decision[1]);
      else if (key === "f") setForce(!force);
      else if (key === "t") setTrying(!trying);
      else if (key === "k") keepTry();
      else return;
      event.preventDefault();
    });

    // Why a selected element cannot be decided, or "" when it can.
    function undecidable(i) {
      const c = componentOf(i);
      if (isFolder(i)) return "A folder is not listed: nothing to decide on it.";
      if (C.allowed[c] < 0) return "This is no component: nothing to decide on it.";
      if (realId[c].startsWith("#")) return "It has no id in the file, so no command can name it.";
      return "";
    }

    // The selected component's actions and the rules' why, asked once the selection
    // rests a moment.
    let asking = null;
    selectHooks.push(i => {
      if (!ready) return;
      const c = componentOf(i);
      const section = make("section", { id: "desk-actions" }, make("h2", { textContent: "Decide" }));
      const refusal = undecidable(i);
      if (refusal || !alive) section.append(make("p", { className: "none", textContent: alive ? refusal : "The rules stopped." }));
      else {
        for (const [value, name, key] of DECISIONS) {
          const allowed = (C.allowed[c] & (1 << (value - 1))) !== 0;
          const button = make("button", { type: "button", textContent: (force ? "force " : "") + name + " " },
                              keyHint((force ? "f " : "") + key));
          button.dataset.status = name;
          button.disabled = !force && !allowed;
          if (force) button.className = "force";
          button.title = allowed ? "allowed by the rules" : "the rules' allowed query does not allow it";
          // The focus goes back to the tree, so that the keys go on from the line.
          button.addEventListener("click", () => { tree.focus({ preventScroll: true }); decide(value, name); });
          section.append(button);
        }
        section.append(make("p", force ? { className: "overrides", id: "desk-overrides",
                                           textContent: "force overrides the rules: nothing is checked (f again to cancel)" }
                                        : { className: "none", textContent: "Enabled as the rules' allowed query answers " +
                                            "now. A key asks the rules even so, and shows their refusal; f, then a key, forces." }));
      }
      const whyTitle = document.getElementById("why-title");
      whyTitle.textContent = "Why, as the page was written";
      const rulesWhy = make("section", { id: "desk-why" }, make("h2", { textContent: "Why, from the rules now" }),
                            make("p", { className: "none", id: "desk-why-head", textContent: "asking the rules\u2026" }));
      whyTitle.before(section, rulesWhy);
      if (refusal || !alive) { rulesWhy.remove(); return; }
      clearTimeout(asking);
      asking = setTimeout(() => ask(i), 120);
    });
    function ask(i) {
      const c = componentOf(i), name = quoted(realId[c]);
      enqueue(async () => {
        if (selected !== i) return;
        const allowed = checked(await desk.run("allowed " + name), "allowed");
        const why = checked(await desk.run("why " + name), "why");
        if (allowed && allowed.answer && typeof allowed.answer === "object") {
          const bits = allowedBitsOf(allowed.answer);
          if (bits !== C.allowed[c]) { C.allowed[c] = bits; if (selected === i) select(i); return; }
        }
        if (selected === i) showWhy(i, why);
      });
    }
    function showWhy(i, answer) {
      const head = document.getElementById("desk-why-head");
      if (!head) return;
      const c = componentOf(i), list = make("ul", { id: "desk-why-chain" });
      head.className = "head";
      if (!answer || answer.outcome !== "ok" || !answer.answer) {
        head.className = "desk-error";
        head.textContent = "why failed" + (answer && answer.message ? ": " + printable(answer.message) : "");
        return;
      }
      const why = answer.answer, at = Number.isInteger(why.element) ? why.element : i;
      const shared = why.places > 1 ? " at its " + why.places + " places" : "";
      if (!why.command) {
        head.textContent = word(C.status[c]) + shared + ": " +
            (C.status[c] === -1 ? "no command set it" : "the structure file stored it, no command set it");
      } else head.textContent = word(C.status[c]) + shared + ", from " + printable(why.command) + ":";
      for (const link of why.chain || []) {
        const info = infoOf(link.component);
        list.append(make("li", { textContent: placeOfInfo(info, at) + " \u2014 " + (link.statusName || word(link.status)) +
                                              " (" + causeOfEntry(info, link.cause) + ")" }));
      }
      head.after(list);
    }

    desk.ready.then(() => desk.plan()).then(plan => {
      checked(plan, "plan");
      learn(plan);
      const diff = applyPlan(plan);
      pageStart = Int32Array.from(C.status);
      ready = true;
      setState("ready: the rules run in this page", false);
      setEnabled(true);
      refresh();
      if (diff.length)
        showOutcome([make("p", { textContent: "The rules' store differed from the page's data at " + diff.length +
                                              " components: the page shows the store." })]);
      return desk.structure().then(text => { structureButton.hidden = text === null || text === undefined; });
    }).catch(error => {
      alive = false;
      const reason = error && error.message ? error.message : String(error);
      setState("the rules could not start: " + reason, true);
      showOutcome([make("p", { className: "desk-error", id: "desk-error", textContent: "The rules could not start: " + reason +
                                                        ". The page shows the plan as it was written." })]);
    });
  }

  // The module's wrapper sets window.sorvelDesk in a script before this one or after it.
  if (window.sorvelDesk) startDesk(window.sorvelDesk);
  else document.addEventListener("DOMContentLoaded", () => { if (window.sorvelDesk) startDesk(window.sorvelDesk); });
)PAGE";

}  // namespace plan
