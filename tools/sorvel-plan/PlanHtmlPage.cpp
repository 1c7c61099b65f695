/*
 * Three string constants form one HTML page when joined in order, with JSON text between the first
 * and second and optional script text between the second and third. The script parses the JSON
 * into parallel arrays: an element's index gives its father and component, and a component's index
 * gives its status, names and changes. Filter and tree changes go through layout, which lists the
 * visible rows, and then render, which builds only those near the viewport; scrolling needs render
 * alone. Selecting a row fills the side panel from the same arrays. The JSON must not contain a
 * literal closing script tag, which would end its block early.
 */
#include "PlanHtmlPage.h"

namespace plan {

// The markup holds no text from the file: the script reads the data block and sets
// every name with textContent. The content security policy allows the inline style and
// script and nothing else, so the page can fetch nothing.
const char kPlanPageHead[] = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Copy plan</title>
<style>
* { box-sizing: border-box; }
html, body { height: 100%; margin: 0; }
body { display: flex; flex-direction: column; font: 14px/1.4 system-ui, sans-serif; color: #222; background: #fafafa; }
header { padding: 8px 12px; border-bottom: 1px solid #ddd; background: #fff; }
h1 { display: inline; font-size: 16px; margin: 0 12px 0 0; }
#totals { display: inline; color: #444; }
#controls { display: flex; flex-wrap: wrap; align-items: center; gap: 6px 14px; padding: 6px 12px;
  border-bottom: 1px solid #ddd; background: #fff; }
#legend { display: flex; flex-wrap: wrap; gap: 4px 10px; border: 0; margin: 0; padding: 0; }
#legend legend { float: left; margin-right: 6px; font-weight: 600; }
#legend label, #controls > label { display: inline-flex; align-items: center; gap: 4px; white-space: nowrap; }
.swatch { display: inline-block; width: 12px; height: 12px; border: 1px solid #888; border-radius: 3px; flex: none; }
.swatch.folder { border-style: dashed; background: transparent; }
#search { width: 220px; padding: 3px 6px; }
#matches { color: #555; min-width: 8em; }
main { flex: 1; display: flex; min-height: 0; }
#tree { flex: 1; position: relative; overflow: auto; background: #fff; outline: none; }
#tree:focus-visible { box-shadow: inset 0 0 0 2px #4a90d9; }
#spacer { position: relative; }
.row { position: absolute; left: 0; right: 0; height: 22px; display: flex; align-items: center; gap: 6px;
  padding-right: 8px; white-space: nowrap; cursor: default; }
.row:hover { background: #f0f4fa; }
.row.selected { background: #dce8f8; }
.row.context { color: #888; }
.twisty { width: 16px; flex: none; text-align: center; color: #555; cursor: pointer; user-select: none; }
.name { overflow: hidden; text-overflow: ellipsis; }
.word { color: #555; font-size: 12px; }
.mark { color: #b35900; font-size: 12px; }
.below { color: #6a3d9a; font-size: 12px; }
aside { width: 380px; flex: none; overflow: auto; padding: 10px 14px; border-left: 1px solid #ddd; background: #fff; }
aside h2 { font-size: 15px; margin: 0 0 8px; word-break: break-all; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: 4px 10px; margin: 0 0 10px; }
dt { color: #555; }
dd { margin: 0; word-break: break-all; }
#why, #why-not { margin: 4px 0 0; padding-left: 18px; }
#why li, #why-not li { margin-bottom: 2px; }
.head { margin: 0 0 4px; }
.none { color: #777; font-style: italic; }
button { font: inherit; }
#tree:focus .row.selected { outline: 2px solid #4a90d9; outline-offset: -2px; }
/* The desk (PlanHtmlDeskScript.cpp): shown only when the rules run in the page. */
#desk-bar { display: flex; flex-wrap: wrap; align-items: center; gap: 6px 10px; padding: 6px 12px;
  border-bottom: 1px solid #ddd; background: #f4f7fb; }
#desk-bar .group { display: inline-flex; align-items: center; gap: 4px; }
#desk-bar [aria-pressed="true"] { background: #ffe1a8; border-color: #b35900; }
#desk-state { color: #444; }
#desk-state.error, .desk-error { color: #b00020; font-weight: 600; }
.treecol { flex: 1; display: flex; flex-direction: column; min-width: 0; }
#desk-outcome { flex: none; max-height: 30%; overflow: auto; padding: 6px 12px; border-top: 1px solid #ddd;
  background: #fff; font-size: 13px; }
#desk-outcome p { margin: 2px 0; }
#desk-outcome .command { font-family: ui-monospace, monospace; font-weight: 600; }
#desk-outcome table { border-collapse: collapse; font-family: ui-monospace, monospace; }
#desk-outcome td { padding: 0 12px 0 0; white-space: nowrap; }
.row.decided { box-shadow: inset 4px 0 0 #e08a00; background: #fff4dc; }
.row.tried { box-shadow: inset 4px 0 0 #7a5cc0; background: #f1ecfb; }
#desk-actions button { margin: 0 4px 4px 0; }
#desk-actions button.force { border: 2px solid #b00020; }
.overrides { color: #b00020; font-weight: 600; }
button.link { border: 0; padding: 0; background: none; color: #1a56b0; text-decoration: underline; cursor: pointer; }
kbd { font-size: 11px; border: 1px solid #bbb; border-radius: 3px; padding: 0 3px; background: #f6f6f6; }
</style>
</head>
<body>
<header><h1>Copy plan</h1><span id="totals"></span></header>
<div id="controls">
  <fieldset id="legend"><legend>Status</legend></fieldset>
  <label><input type="checkbox" id="changed"><span>changed by the commands (<span id="changed-count">0</span>)</span></label>
  <label>Search <input type="search" id="search" placeholder="alias or id" autocomplete="off"></label>
  <span id="matches"></span>
  <button type="button" id="expand">Open all</button>
  <button type="button" id="collapse">Close all</button>
</div>
<main>
  <div id="tree" role="tree" tabindex="0" aria-label="plan"><div id="spacer"></div></div>
  <aside id="details" aria-live="polite"><p class="none">Select an element to see its component.</p></aside>
</main>
<script type="application/json" id="plan-data">)PAGE";

// Fathers must have lower indexes than their children: the forward loops read a father's finished
// depth or visibility, and the backward loops add finished child counts or keep flags into it. ROW
// must equal the 22px height of .row in the stylesheet, since scroll positions are turned into row
// numbers with it. With scrollTop 2200 and clientHeight 440, render builds rows 90 to 129: 100
// less 10, up to 120 plus 10. A relation's low three bits are its code and 8 or more adds the
// "through" wording, so 10 means code 2 with it. Status 0 must be listed, as its fill is the
// fallback.
const char kPlanPageTail[] = R"PAGE(</script>
<script>
"use strict";
(function () {
  const ROW = 22, OVERSCAN = 10, INDENT = 16;
  const data = JSON.parse(document.getElementById("plan-data").textContent);
  const C = data.components, E = data.elements;
  const n = E.component.length;
  const tree = document.getElementById("tree"), spacer = document.getElementById("spacer");
  const details = document.getElementById("details");
  const statusOf = new Map(data.statuses.map(s => [s.value, s]));
  const shownStatus = new Set(data.statuses.map(s => s.value));

  // The tree: depth and children of each element (elements come in pre-order, a father
  // before its children), and which elements are open.
  const depth = new Int32Array(n), hasChildren = new Uint8Array(n), open = new Uint8Array(n);
  for (let i = 0; i < n; ++i) {
    const p = E.parent[i];
    if (p >= 0) { depth[i] = depth[p] + 1; hasChildren[p] = 1; }
  }
  for (let i = 0; i < n; ++i) if (E.parent[i] < 0) open[i] = 1;

  const componentOf = i => E.component[i];
  const Ch = data.changes, commands = data.commands, m = C.id.length;

  // Each component's first element and number of places; the elements of each
  // reference (by its id), found when first asked.
  const firstElement = new Int32Array(m).fill(-1), places = new Int32Array(m);
  for (let i = 0; i < n; ++i) {
    if (E.folder[i] === 1) continue;
    const c = E.component[i];
    if (firstElement[c] < 0) firstElement[c] = i;
    ++places[c];
  }
  let byReference = null;
  const referenceKey = c => (C.reference[c] ? C.reference[c][0] : C.id[c]);

  // What each element holds below it: counts per status (in the order of
  // data.statuses), itself included, so that a closed row can tell what lies under it.
  // Counted again (recount) whenever statuses change.
  let K = data.statuses.length, statusIndex = new Map(data.statuses.map((s, k) => [s.value, k]));
  let below = new Int32Array(0);
  function countBelow() {
    for (let i = 0; i < n; ++i)
      if (E.folder[i] !== 1 && !statusIndex.has(C.status[E.component[i]])) {
        const value = C.status[E.component[i]];
        data.statuses.push({ value: value, word: "status " + value, fill: statusOf.get(0).fill });
        statusOf.set(value, data.statuses[data.statuses.length - 1]);
        statusIndex.set(value, data.statuses.length - 1);
        shownStatus.add(value);
      }
    const k0 = data.statuses.length, counted = new Int32Array(n * k0);
    for (let i = n - 1; i >= 0; --i) {
      if (E.folder[i] !== 1) counted[i * k0 + statusIndex.get(C.status[E.component[i]])] += 1;
      const p = E.parent[i];
      if (p >= 0) for (let k = 0; k < k0; ++k) counted[p * k0 + k] += counted[i * k0 + k];
    }
    K = k0;
    below = counted;
  }
  // "reuse 3, exclude 1": the statuses other than its own held by the elements below it.
  function belowText(i) {
    const own = E.folder[i] === 1 ? -1 : statusIndex.get(C.status[E.component[i]]);
    const parts = [];
    for (let k = 0; k < K; ++k) {
      const count = below[i * K + k] - (k === own ? 1 : 0);
      if (k !== own && count > 0) parts.push(data.statuses[k].word + " " + count);
    }
    return parts.join(", ");
  }
  const isFolder = i => E.folder[i] === 1;
  const changed = c => C.status[c] !== C.start[c];
  const word = s => (statusOf.get(s) || { word: "status " + s }).word;
  const fill = s => (statusOf.get(s) || statusOf.get(0)).fill;

  // The filter: the statuses shown, "changed only" and the search text. `keep` holds the
  // elements that match and the fathers on their paths; `match` the matching ones.
  let changedOnly = false, query = "";
  let keep = new Uint8Array(n).fill(1), match = new Uint8Array(n).fill(1);
  let searchText = null;
  let rows = [], selected = -1;
  // Components marked in the tree by the last decision: component -> class name.
  const highlight = new Map();

  // Filters that other parts of the page add (the desk's): {on, keeps(component)}.
  const extraFilters = [];
  function filtering() {
    return changedOnly || query !== "" || data.statuses.some(s => !shownStatus.has(s.value)) ||
           extraFilters.some(f => f.on);
  }

  function matches(i) {
    if (isFolder(i)) return false;
    const c = componentOf(i);
    if (!shownStatus.has(C.status[c])) return false;
    if (changedOnly && !changed(c)) return false;
    for (const f of extraFilters) if (f.on && !f.keeps(c)) return false;
    if (query === "") return true;
    if (!searchText) searchText = C.id.map((id, k) => (id + "\n" + (C.alias[k] || "")).toLowerCase());
    return searchText[c].includes(query);
  }

  // Applies the filter; the fathers of what matches are opened, so that it shows.
  function applyFilter() {
    if (!filtering()) {
      keep.fill(1);
      match.fill(1);
    } else {
      keep.fill(0);
      for (let i = 0; i < n; ++i) match[i] = matches(i) ? 1 : 0;
      for (let i = n - 1; i >= 0; --i) {
        if (match[i]) keep[i] = 1;
        const p = E.parent[i];
        if (keep[i] && p >= 0) { keep[p] = 1; open[p] = 1; }
      }
    }
    let count = 0;
    if (filtering()) for (let i = 0; i < n; ++i) count += match[i];
    document.getElementById("matches").textContent =
        filtering() ? count + " element" + (count === 1 ? "" : "s") + " match" + (count === 1 ? "es" : "") : "";
    layout();
  }

  // The visible rows: kept elements whose fathers are all visible and open.
  function layout() {
    const shown = new Uint8Array(n);
    rows = [];
    for (let i = 0; i < n; ++i) {
      const p = E.parent[i];
      if (keep[i] && (p < 0 || (shown[p] && open[p]))) { shown[i] = 1; rows.push(i); }
    }
    spacer.style.height = rows.length * ROW + "px";
    render();
  }

  function span(className, text) {
    const s = document.createElement("span");
    s.className = className;
    if (text !== undefined) s.textContent = text;
    return s;
  }

  function rowOf(i, r) {
    const c = componentOf(i), row = document.createElement("div");
    row.className = "row" + (i === selected ? " selected" : "") + (filtering() && !match[i] ? " context" : "") +
        (highlight.has(c) && !isFolder(i) ? " " + highlight.get(c) : "");
    row.id = "row-" + i;
    row.style.top = r * ROW + "px";
    row.style.paddingLeft = 4 + depth[i] * INDENT + "px";
    row.dataset.element = i;
    row.dataset.component = C.id[c];
    row.setAttribute("role", "treeitem");
    row.setAttribute("aria-level", depth[i] + 1);
    row.setAttribute("aria-selected", i === selected ? "true" : "false");
    const twisty = span("twisty", hasChildren[i] ? (open[i] ? "\u25be" : "\u25b8") : "");
    if (hasChildren[i]) {
      row.setAttribute("aria-expanded", open[i] ? "true" : "false");
      twisty.addEventListener("click", event => { event.stopPropagation(); toggle(i); });
    }
    row.append(twisty);
    const under = hasChildren[i] && !open[i] ? belowText(i) : "";
    const swatch = span("swatch" + (isFolder(i) ? " folder" : ""));
    if (!isFolder(i)) swatch.style.background = fill(C.status[c]);
    row.append(swatch, span("name", C.label[c]));
    if (isFolder(i)) {
      row.dataset.status = "folder";
      row.append(span("word", "folder: not listed"));
    } else {
      row.dataset.status = word(C.status[c]);
      row.append(span("word", word(C.status[c])));
      if (changed(c)) row.append(span("mark", "changed from " + word(C.start[c])));
    }
    if (under !== "") {
      row.dataset.below = under;
      row.append(span("below", "below: " + under));
    }
    row.addEventListener("click", () => select(i));
    return row;
  }

  // Only the rows in view, and a few around them, are in the document.
  function render() {
    const first = Math.max(0, Math.floor(tree.scrollTop / ROW) - OVERSCAN);
    const last = Math.min(rows.length, Math.ceil((tree.scrollTop + tree.clientHeight) / ROW) + OVERSCAN);
    const fragment = document.createDocumentFragment();
    for (let r = first; r < last; ++r) fragment.append(rowOf(rows[r], r));
    spacer.replaceChildren(fragment);
    if (selected >= 0 && document.getElementById("row-" + selected)) tree.setAttribute("aria-activedescendant", "row-" + selected);
    else tree.removeAttribute("aria-activedescendant");
  }

  function toggle(i) {
    if (!hasChildren[i]) return;
    open[i] = open[i] ? 0 : 1;
    layout();
  }

  function path(i) {
    const names = [];
    for (let at = i; at >= 0; at = E.parent[at]) names.push(C.label[componentOf(at)]);
    return names.reverse().join(" / ");
  }

  function allowedText(bits) {
    if (bits < 0) return "not asked: no component";
    return ["duplicate", "reuse", "exclude"].map((name, k) => name + " " + (bits & (1 << k) ? "yes" : "no")).join(", ");
  }

  function select(i) {
    selected = i;
    const c = componentOf(i);
    const title = document.createElement("h2");
    title.textContent = C.label[c];
    const list = document.createElement("dl");
    const entry = (term, value, id) => {
      const dt = document.createElement("dt"), dd = document.createElement("dd");
      dt.textContent = term;
      dd.textContent = value;
      if (id) dd.id = id;
      list.append(dt, dd);
    };
    entry("id", C.id[c], "detail-id");
    entry("alias", C.alias[c] === null ? "(none)" : C.alias[c], "detail-alias");
    entry("kind", C.kind[c]);
    entry("reference", C.reference[c] ? C.reference[c][1] + " (" + C.reference[c][0] + ")" : "-", "detail-reference");
    entry("status", isFolder(i) ? "folder: not listed" : word(C.status[c]), "detail-status");
    entry("at the start", word(C.start[c]));
    entry("allowed", allowedText(C.allowed[c]), "detail-allowed");
    entry("path", path(i));
    const heading = document.createElement("h2");
    heading.id = "why-title";
    heading.textContent = "Why";
    const [head, reason] = whyOf(i);
    const notHeading = document.createElement("h2");
    notHeading.textContent = "Why not";
    const whyNot = whyNotOf(i);
    details.replaceChildren(title, list, heading, head, reason, notHeading, whyNot);
    render();
    for (const hook of selectHooks) hook(i);
  }
  // Called after each selection with the element (the desk adds its sections).
  const selectHooks = [];

  // Scrolls the tree so that the element's row is in view.
  function scrollToRow(i) {
    const r = rows.indexOf(i);
    if (r < 0) return;
    if (r * ROW < tree.scrollTop) tree.scrollTop = r * ROW;
    else if ((r + 1) * ROW > tree.scrollTop + tree.clientHeight) tree.scrollTop = (r + 1) * ROW - tree.clientHeight;
  }

  // Opens the fathers of an element, selects it and scrolls to it.
  function reveal(i) {
    for (let p = E.parent[i]; p >= 0; p = E.parent[p]) open[p] = 1;
    layout();
    select(i);
    scrollToRow(i);
  }

  // How a change follows from its cause, as the tool's change lines say it: the changed
  // component's kind, its cause's kind and short name (null where the chain begins at
  // nothing changed), whether the cause is the component itself, the relation's code.
  const isUseKind = kind => ["instance", "representation instance", "occurrence"].includes(kind);
  const shortName = c => (C.kind[c] === "occurrence" ? "occurrence " : "") + (C.alias[c] !== null ? C.alias[c] : "[" + C.id[c] + "]");
  function causeWords(kind, fromKind, fromName, same, relation, through) {
    if (relation === 0 && !through && (fromName === null || same)) return "the command";
    const name = fromName !== null ? fromName : "";
    switch (relation) {
      case 0: return fromName !== null ? "the command on " + name + ", through writes that changed nothing"
                                       : "the command, through writes that changed nothing";
      case 1: return same ? "a row of the pass"
                          : "the pass's row " + name + (through ? ", through writes that changed nothing" : "");
      case 2: return !isUseKind(kind) && isUseKind(fromKind) ? "reference of " + name
                   : isUseKind(kind) && !isUseKind(fromKind) ? "instance of " + name : "another use of " + name;
      case 3: return "father of " + name;
      case 4: return "child of " + name;
      default: return kind === "representation instance" ? "follows its father " + name : "followed by " + name;
    }
  }
  function causeText(k) {
    const c = Ch.component[k];
    const from = Ch.cause[k] >= 0 ? Ch.component[Ch.cause[k]] : Ch.origin[k];
    return causeWords(C.kind[c], from >= 0 ? C.kind[from] : null, from >= 0 ? shortName(from) : null, from === c,
                      Ch.relation[k] & 7, Ch.relation[k] >= 8);
  }

  // Where a component stands: on the selected element's path when it is there, else at
  // its first place, else by its label and what it is.
  function placeOf(c, i) {
    for (let at = i; at >= 0; at = E.parent[at]) if (E.component[at] === c && !isFolder(at)) return path(at);
    if (firstElement[c] >= 0) return path(firstElement[c]);
    const kind = C.kind[c];
    return C.label[c] + (kind.endsWith("reference") ? " (reference)" : kind === "occurrence" ? " (occurrence)" : "");
  }

  // The chain of the component's last change, from the command down: each change's
  // cause is another change of the page, or the command's target (or the row).
  function whyOf(i) {
    const c = componentOf(i), last = C.change[c];
    const head = document.createElement("p");
    head.className = "head";
    head.id = "why-head";
    const shared = places[c] > 1 ? " at its " + places[c] + " places" : "";
    const list = document.createElement("ul");
    list.id = "why";
    // The status as the page was written: its last change's, or else the start's (the
    // same as C.status until the desk changes it).
    if (last < 0) {
      head.textContent = word(C.start[c]) + shared + ": " +
          (C.start[c] === -1 ? "no command set it" : "the structure file stored it, no command set it");
      return [head, list];
    }
    head.textContent = word(Ch.value[last]) + shared + ", from " + commands[Ch.command[last]] + ":";
    const chain = [];
    for (let k = last; k >= 0; k = Ch.cause[k]) chain.unshift(k);
    const line = text => { const item = document.createElement("li"); item.textContent = text; list.append(item); };
    const origin = Ch.origin[chain[0]];
    if (origin >= 0 && origin !== Ch.component[chain[0]])
      line(placeOf(origin, i) + " \u2014 (" + (Ch.row[chain[0]] ? "a row of the pass" : "the command's target") + ")");
    for (const k of chain) line(placeOf(Ch.component[k], i) + " \u2014 " + word(Ch.value[k]) + " (" + causeText(k) + ")");
    return [head, list];
  }

  // Why the component could not take each status it does not hold, from what the page
  // holds: the rules' answer (allowed), else the fathers of every place of its reference
  // that are not duplicated, and the commands that would free it.
  function whyNotOf(i) {
    const c = componentOf(i), list = document.createElement("ul");
    list.id = "why-not";
    const line = text => { const item = document.createElement("li"); item.textContent = text; list.append(item); };
    if (isFolder(i) || C.allowed[c] < 0) { line("not asked: no component"); return list; }
    if (!byReference) {
      byReference = new Map();
      for (let e = 0; e < n; ++e) {
        if (isFolder(e)) continue;
        const key = referenceKey(componentOf(e));
        if (!byReference.has(key)) byReference.set(key, []);
        byReference.get(key).push(e);
      }
    }
    [[1, "duplicate"], [2, "reuse"], [3, "exclude"]].forEach(([value, name], k) => {
      if (C.status[c] === value) return;
      if (!(C.allowed[c] & (1 << k))) { line(name + ": refused by the rules (what allowed answers)"); return; }
      const holding = [];
      if (value !== 1)
        for (const e of byReference.get(referenceKey(c)) || []) {
          const p = E.parent[e];
          if (p < 0) continue;
          const f = componentOf(p);
          if (C.status[f] !== 1 && !holding.includes(f)) holding.push(f);
        }
      if (holding.length === 0) { line(name + ": allowed (why-not in sorvel-plan tells what set would change)"); return; }
      line(name + ": held back by " + (holding.length === 1 ? "a father" : "fathers") + " that " +
           (holding.length === 1 ? "is" : "are") + " not duplicated: " +
           holding.map(f => shortName(f) + " (" + word(C.status[f]) + ")").join(", ") + "; duplicating " +
           (holding.length === 1 ? "it" : "them") + " frees it: " + holding.map(f => "set " + C.id[f] + " duplicate").join(", "));
    });
    return list;
  }



  // Keys on the tree (the ARIA tree's): up and down move the selection, Home and End to
  // the first and last row; right opens a closed node, or goes to the first child of an
  // open one; left closes an open node, or goes to the father; Enter opens or closes.
  tree.addEventListener("keydown", event => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const at = rows.indexOf(selected);
    const hasOpen = selected >= 0 && hasChildren[selected] && open[selected];
    let next = -1;
    if (event.key === "ArrowDown") next = rows[Math.min(rows.length - 1, at + 1)];
    else if (event.key === "ArrowUp") next = rows[Math.max(0, at - 1)];
    else if (event.key === "Home") next = rows[0];
    else if (event.key === "End") next = rows[rows.length - 1];
    else if (event.key === "ArrowRight" && selected >= 0 && hasChildren[selected] && !open[selected]) toggle(selected);
    else if (event.key === "ArrowRight" && hasOpen && rows[at + 1] !== undefined && E.parent[rows[at + 1]] === selected)
      next = rows[at + 1];
    else if (event.key === "ArrowRight" && selected >= 0) ;
    else if (event.key === "ArrowLeft" && hasOpen) toggle(selected);
    else if (event.key === "ArrowLeft" && selected >= 0 && E.parent[selected] >= 0) next = E.parent[selected];
    else if (event.key === "Enter" && selected >= 0) toggle(selected);
    else return;
    event.preventDefault();
    if (next === undefined || next < 0) return;
    select(next);
    scrollToRow(next);
  });

  // The legend, which is also the status filter, with the totals per status; both are
  // counted again (recount) whenever statuses change.
  const legend = document.getElementById("legend");
  function showTotals() {
    const counts = new Map();
    let changedCount = 0, listed = 0;
    for (let i = 0; i < n; ++i) {
      if (isFolder(i)) continue;
      const c = componentOf(i);
      counts.set(C.status[c], (counts.get(C.status[c]) || 0) + 1);
      changedCount += changed(c) ? 1 : 0;
      ++listed;
    }
    const labels = [legend.firstElementChild];
    for (const status of data.statuses) {
      const label = document.createElement("label"), box = document.createElement("input");
      box.type = "checkbox";
      box.checked = shownStatus.has(status.value);
      box.dataset.status = status.word;
      box.addEventListener("change", () => {
        if (box.checked) shownStatus.add(status.value); else shownStatus.delete(status.value);
        applyFilter();
      });
      const swatch = span("swatch");
      swatch.style.background = status.fill;
      label.append(box, swatch, span("", status.word + " " + (counts.get(status.value) || 0)));
      labels.push(label);
    }
    const folderLabel = document.createElement("label");
    folderLabel.append(span("swatch folder"), span("", "folder"));
    labels.push(folderLabel);
    legend.replaceChildren(...labels);
    document.getElementById("totals").textContent =
        "total " + listed + ": " + data.statuses.map(s => s.word + " " + (counts.get(s.value) || 0)).join(", ") +
        "; changed by the commands " + changedCount;
    document.getElementById("changed-count").textContent = changedCount;
  }
  // After statuses changed: the counts below each element, the totals, the filter.
  function recount() {
    countBelow();
    showTotals();
    applyFilter();
  }
  countBelow();
  showTotals();

  document.getElementById("changed").addEventListener("change", event => {
    changedOnly = event.target.checked;
    applyFilter();
  });
  document.getElementById("search").addEventListener("input", event => {
    query = event.target.value.trim().toLowerCase();
    applyFilter();
  });
  document.getElementById("expand").addEventListener("click", () => { open.fill(1); layout(); });
  document.getElementById("collapse").addEventListener("click", () => {
    open.fill(0);
    for (let i = 0; i < n; ++i) if (E.parent[i] < 0) open[i] = 1;
    layout();
  });
  tree.addEventListener("scroll", () => requestAnimationFrame(render));
  window.addEventListener("resize", render);
  if (n === 0) details.firstChild.textContent = "No copy root: the window shows nothing to copy.";
  applyFilter();
)PAGE";

// The enclosing function is still open until here, so script text placed before this constant
// shares its variables and strict mode, and runs after the first applyFilter. Such code must call
// recount after changing C.status: countBelow then adds an entry for an unlisted status and
// rebuilds the counts, whose row width K grows with the list. Without it the closed rows'
// summaries, the totals and the filter would keep the old state. Switching an entry of
// extraFilters on or off needs applyFilter, and a change to highlight needs render, because rows
// take their classes only when they are built.
const char kPlanPageEnd[] = R"PAGE(})();
</script>
</body>
</html>
)PAGE";

}  // namespace plan
