// The man page (docs/sorvel-plan.1) kept in step with the program's --help: the same
// synopsis, an entry for every option, command and operand that --help lists and for
// nothing else, the same exit statuses, and every setting --help names. The page is read
// as roff text (macro lines with their font changes and escapes removed); where groff is
// installed, it must also format without a warning.
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlanRun.h"

namespace {

using namespace plantest;

const std::string kManPage = SORVEL_MAN_PAGE;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Roff escapes as printed: \- a minus, \e a backslash, \(dq and \(aq quotes, \& and the
// font changes nothing.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    if (next == '-') out += '-';
    else if (next == 'e') out += '\\';
    else if (next == '&') continue;
    else if (next == 'f' && i + 1 < text.size()) ++i;
    else if (next == '(' && text.compare(i + 1, 2, "dq") == 0) out += '"', i += 2;
    else if (next == '(' && text.compare(i + 1, 2, "aq") == 0) out += '\'', i += 2;
    else ADD_FAILURE() << "an escape the test does not read: \\" << next << " in " << text;
  }
  return out;
}

// The text a line sets. A font macro's arguments are split as roff splits them (blanks
// separate, a quoted argument keeps its blanks, "" in it is a quote); the alternating
// macros (.BI, .RB, ...) join them without a blank, .B and .I with one.
std::string SetText(const std::string& line) {
  if (line.empty() || line[0] != '.') return Unescaped(line);
  const std::size_t end = line.find(' ');
  const std::string macro = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  const std::string rest = end == std::string::npos ? "" : line.substr(end + 1);
  std::vector<std::string> args;
  for (std::size_t i = 0; i < rest.size();) {
    if (rest[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (rest[i] == '"') {
      for (++i; i < rest.size(); ++i) {
        if (rest[i] == '"' && i + 1 < rest.size() && rest[i + 1] == '"') arg += '"', ++i;
        else if (rest[i] == '"') break;
        else arg += rest[i];
      }
      ++i;
    } else {
      while (i < rest.size() && rest[i] != ' ') arg += rest[i++];
    }
    args.push_back(Unescaped(arg));
  }
  const bool alternating = macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
                           std::string("BIR").find(macro[1]) != std::string::npos;
  std::string text;
  for (const std::string& arg : args) text += (alternating || text.empty() ? "" : " ") + arg;
  return text;
}

// The man page by section (.SH): the text each sets, and the heads of its tagged
// paragraphs (the line after each .TP).
struct ManPage {
  std::map<std::string, std::string> text;
  std::map<std::string, std::vector<std::string>> heads;
};

ManPage ReadManPage() {
  ManPage page;
  std::string section;
  bool head = false;
  for (const std::string& line : Lines(ReadFile(kManPage))) {
    if (line.rfind(".\\\"", 0) == 0) continue;
    if (line.rfind(".SH ", 0) == 0) {
      section = SetText(line);
      continue;
    }
    if (line == ".TP") {
      head = true;
      continue;
    }
    if (line == ".br" || line == ".PP" || line == ".RS" || line == ".RE" || line == ".nf" || line == ".fi") continue;
    const std::string set = SetText(line);
    if (head) page.heads[section].push_back(set);
    head = false;
    page.text[section] += set + "\n";
  }
  return page;
}

struct Help {
  std::string usage;
  std::vector<std::string> options, commands;
  std::string text;
};

// --help read the same way: the usage lines up to the first blank line; then the
// entries written at the left margin plus two blanks, a head followed by two blanks or
// the end of the line, options before "Commands:" and commands (whose operands may be
// optional, in brackets) and their operands (an upper-case word and one blank, or alone on
// its line when it is too long for the column) after it.
Help ReadHelp() {
  const Outcome outcome = RunPlan({"--help"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  Help help;
  help.text = outcome.out;
  const std::regex option("^  ([-A-Z][^ ]*(?: [^ ]+)?)(?:  |$)");
  const std::regex command("^  (?:([a-z][^ ]*(?: [A-Z]+| \\[[A-Z]+\\])*)(?:  |$)|([A-Z]+)(?: |$))");
  enum { Usage, Options, Commands, Rest } part = Usage;
  for (const std::string& line : Lines(outcome.out)) {
    std::smatch m;
    if (part == Usage) {
      if (line.empty()) part = Options;
      else help.usage += line + "\n";
    } else if (line == "Commands:") {
      part = Commands;
    } else if (part == Options && std::regex_search(line, m, option)) {
      help.options.push_back(m[1]);
    } else if (part == Commands && !line.empty() && line[0] != ' ') {
      part = Rest;
    } else if (part == Commands && std::regex_search(line, m, command)) {
      help.commands.push_back(m[1].matched ? m[1] : m[2]);
    }
  }
  return help;
}

std::set<std::string> Set(const std::vector<std::string>& items) { return {items.begin(), items.end()}; }

TEST(ManPage, HasTheSynopsisOfTheHelp) {
  const Help help = ReadHelp();
  ASSERT_EQ(help.usage.rfind("Usage: ", 0), 0u) << help.usage;
  ManPage page = ReadManPage();
  EXPECT_EQ(Squeezed(page.text["SYNOPSIS"]), Squeezed(help.usage.substr(7)));
}

TEST(ManPage, HasAnEntryForEveryOptionOfTheHelpAndNoOther) {
  const Help help = ReadHelp();
  // What the help is known to list, so that a change in its layout cannot empty both sides.
  for (const char* option : {"FILE", "-c COMMAND", "-s -", "--export-structure FILE", "--check-release", "--version"})
    EXPECT_EQ(Set(help.options).count(option), 1u) << option;
  EXPECT_EQ(Set(ReadManPage().heads["OPTIONS"]), Set(help.options));
}

TEST(ManPage, HasAnEntryForEveryCommandAndOperandOfTheHelpAndNoOther) {
  const Help help = ReadHelp();
  for (const char* command :
       {"set NAME STATUS", "std-option SELECTOR STATUS", "after-simulate", "show", "help [COMMAND]", "quit", "NAME",
        "SELECTOR", "rename NAME NEWNAME", "naming [SETTING]", "check"})
    EXPECT_EQ(Set(help.commands).count(command), 1u) << command;
  EXPECT_EQ(Set(ReadManPage().heads["COMMANDS"]), Set(help.commands));
}

TEST(ManPage, GivesTheExitStatusesOfTheHelp) {
  const Help help = ReadHelp();
  const std::size_t at = help.text.find("Exit status: ");
  ASSERT_NE(at, std::string::npos);
  const std::string paragraph = Squeezed(help.text.substr(at));
  std::set<std::string> statuses;
  const std::regex status("(?:: |; )([0-9]+) ");
  for (std::sregex_iterator it(paragraph.begin(), paragraph.end(), status), end; it != end; ++it) statuses.insert((*it)[1]);
  EXPECT_EQ(statuses, (std::set<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(Set(ReadManPage().heads["EXIT STATUS"]), statuses);
}

TEST(ManPage, NamesEverySettingTheHelpNames) {
  const Help help = ReadHelp();
  const ManPage page = ReadManPage();
  std::string all;
  for (const auto& [section, text] : page.text) all += text;
  const std::regex setting("\\b(?:SORVEL_[A-Za-z_]+|NO_COLOR)\\b");
  int named = 0;
  for (std::sregex_iterator it(help.text.begin(), help.text.end(), setting), end; it != end; ++it, ++named)
    EXPECT_NE(all.find(it->str()), std::string::npos) << it->str();
  EXPECT_GE(named, 3);
}

TEST(ManPage, FormatsWithoutAWarning) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "groff is not installed: the man page was not formatted";
  Scratch scratch;
  const std::string err = scratch.File("groff.err");
  const int status = std::system(("groff -man -Tutf8 -ww -z '" + kManPage + "' 2>'" + err + "'").c_str());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(err), "");
}

}  // namespace
