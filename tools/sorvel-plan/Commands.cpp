/*
 * Reads one command line into a checked Command and writes the help, both from the same two tables
 * of forms. ParseCommand splits the line with Words, finds the form by the first word and lets the
 * form's Argument decide how the other words are read. A refusal puts its message in parsed.error
 * and returns without a command; the command is handed over in one place, at the end. Nothing is
 * run here. The help functions lay out the usage and summary texts of the same tables with Entry.
 */
#include "Commands.h"

#include "NamingScheme.h"
#include "Status.h"
#include "Text.h"

namespace plan {

namespace {

// Which operands a form takes, shared by forms that read alike. A new value needs a case in
// ParseCommand, whose switch has no default and would accept the words unread, and one in
// OperandsOf if help is to list its operands.
enum class Argument { None, Name, NameStatus, SelectorStatus, Variable, Topic, NameText, NameName, Naming };

struct CommandForm {
  const char* word;
  Verb verb;
  Argument argument;
  const char* usage;
  const char* summary;
};

// Rows appear in the help in this order. A word must be unique across this table and the
// session's, since the lookup would let a later row win.
constexpr CommandForm kForms[] = {
    {"set", Verb::Set, Argument::NameStatus, "set NAME STATUS",
     "set a status with the rules (refusal message, or the fathers that hold it back)"},
    {"force", Verb::Force, Argument::NameStatus, "force NAME STATUS",
     "store a status and carry it on, bypassing the rules"},
    {"allowed", Verb::Allowed, Argument::Name, "allowed NAME", "which of duplicate, reuse and exclude may be set"},
    {"std-option", Verb::StdOption, Argument::SelectorStatus, "std-option SELECTOR STATUS",
     "the bulk pass of the standard option: STATUS on every standard component the selector lists"},
    {"after-simulate", Verb::AfterSimulate, Argument::None, "after-simulate",
     "the bulk pass after simulation: reuse on standard components (when the operation's reuseStandard is on) "
     "and on validation and DEC objects"},
    {"setenv", Verb::Setenv, Argument::Variable, "setenv NAME",
     "define an environment variable read at call time (SORVEL_ExcludeDocument, SORVEL_Varnek_forbidExclusion)"},
    {"unsetenv", Verb::Unsetenv, Argument::Variable, "unsetenv NAME", "remove an environment variable"},
    {"roots", Verb::Roots, Argument::None, "roots", "the copy roots"},
    {"children", Verb::Children, Argument::Name, "children NAME", "the direct children"},
    {"instances", Verb::Instances, Argument::Name, "instances NAME", "the instances of its reference"},
    {"occurrences", Verb::Occurrences, Argument::Name, "occurrences NAME",
     "the occurrences of its reference in the window"},
    {"father", Verb::Father, Argument::Name, "father NAME", "its father reference, instance and occurrence"},
    {"shade", Verb::Shade, Argument::None, "shade", "the items to shade and the representation instances met"},
    {"why", Verb::Why, Argument::Name, "why NAME",
     "the shortest chain of status changes that led to its status, from the command down, at the place named"},
    {"why-not", Verb::WhyNot, Argument::NameStatus, "why-not NAME STATUS",
     "why set would not give it STATUS: the rule that refuses it, or the fathers that hold it back and the "
     "first command that frees it; or, when allowed, what set would change (a trial run that stores nothing)"},
    {"show", Verb::Show, Argument::None, "show", "the plan"},
    {"result", Verb::Result, Argument::None, "result",
     "the copy's structure as a tree: each use with what the copy makes of it, new names included"},
    {"summary", Verb::Summary, Argument::None, "summary",
     "what the copy creates, reuses and leaves out, in one line"},
    {"check", Verb::Check, Argument::None, "check",
     "the problems of the copy, each with the component and what to change"},
    {"naming", Verb::Naming, Argument::Naming, "naming [SETTING]",
     "the naming scheme of duplicated references: prefix TEXT, suffix TEXT, replace FIND WITH, pattern "
     "PATTERN, or default; alone, shows it"},
    {"rename", Verb::Rename, Argument::NameText, "rename NAME NEWNAME",
     "the new name of the duplicated reference of NAME, in place of the scheme's"},
    {"replace", Verb::Replace, Argument::NameName, "replace NAME REFERENCE",
     "in the copy, the use NAME points at REFERENCE (a reference of the structure) instead"},
};

// The session's own commands. They call no library operation, and scripts and -c may
// use them as well as the prompt.
constexpr CommandForm kSessionForms[] = {
    {"help", Verb::Help, Argument::Topic, "help [COMMAND]",
     "the commands, or the usage of COMMAND, what it does and its operands"},
    {"quit", Verb::Quit, Argument::None, "quit",
     "end the commands of its source as the source's end would: at the prompt the session; in a "
     "script or the file's commands the rest of them, which are not read"},
    {"exit", Verb::Quit, Argument::None, "exit", "the same as quit"},
};

// Every form, the copy commands first.
template <class Visit>
void EachForm(Visit visit) {
  for (const CommandForm& form : kForms) visit(form);
  for (const CommandForm& form : kSessionForms) visit(form);
}

// Compares the whole word, case included, and gives null for an unknown one. The pointer leads
// into the constant tables, so it stays valid for the whole run.
const CommandForm* FindForm(const std::string& word) {
  const CommandForm* found = nullptr;
  EachForm([&](const CommandForm& form) {
    if (word == form.word) found = &form;
  });
  return found;
}

struct OperandForm {
  const char* word;
  const char* summary;
};

constexpr OperandForm kName{"NAME",
                            "an id from the file, or an alias path from a copy root (\"Bike/Front wheel\"; '/' and '\\' "
                            "in an alias are written \\/ and \\\\); a name with blanks may be quoted (\"...\" or "
                            "'...') or written as it is"};
constexpr OperandForm kStatus{"STATUS", "duplicate, reuse, exclude, reused-in-place, none, unset, or a number"};
constexpr OperandForm kSelector{"SELECTOR", "the operation's listing selector, an integer"};
constexpr OperandForm kNewName{"NEWNAME", "a name, not empty; quoted when it has blanks"};
constexpr OperandForm kReference{"REFERENCE",
                                 "a reference, named as NAME is; a name of an instance stands for its reference"};
constexpr OperandForm kSetting{"SETTING",
                               "prefix TEXT, suffix TEXT, replace FIND WITH, pattern PATTERN ({name}, {id}, {n}, "
                               "{n:0W}, e.g. {name}-{n:03}), or default; TEXT may be '' for none"};

// The operands a form's argument takes, as the usage names them.
std::vector<OperandForm> OperandsOf(Argument argument) {
  switch (argument) {
    case Argument::Name: return {kName};
    case Argument::NameStatus: return {kName, kStatus};
    case Argument::SelectorStatus: return {kSelector, kStatus};
    case Argument::NameText: return {kName, kNewName};
    case Argument::NameName: return {kName, kReference};
    case Argument::Naming: return {kSetting};
    default: return {};
  }
}

constexpr std::size_t kWidth = 90;
// The longest usage, "std-option SELECTOR STATUS", takes 2 + 26 columns and leaves exactly the two
// blanks that a text column of 30 needs. With 11 for operands, SELECTOR fits beside its text (2 +
// 8 + 1), while REFERENCE (2 + 9 + 1 = 12) gets a line of its own.
constexpr std::size_t kCommandIndent = 30, kOperandIndent = 11;

// One entry of a list: "  " and its head, then its text from column `indent`, wrapped
// at kWidth; the head stands on a line of its own when fewer than `gap` blanks would
// follow it.
std::string Entry(const std::string& head, const std::string& text, std::size_t indent, std::size_t gap) {
  std::string out;
  std::string line = "  " + head;
  if (line.size() + gap > indent) {
    out += line + "\n";
    line.clear();
  }
  line.resize(indent, ' ');
  std::string word;
  // The added blank ends the last word, so it is placed by the same branch as the others.
  for (char c : text + " ") {
    if (c != ' ') {
      word += c;
      continue;
    }
    // The blank after a word is not counted: at 84 columns a word of 6 still fits in 90, and one
    // of 7 moves to the next line.
    if (line.size() + word.size() > kWidth) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
      line.assign(indent, ' ');
    }
    line += word + " ";
    word.clear();
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return out + line + "\n";
}

// Splits a line into words; false with `error` on an unfinished quote.
bool Words(const std::string& line, std::vector<std::string>& words, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // '#' opens a comment only where a word would begin: in a#b it belongs to the word, and in
    // quotes it is plain text.
    if (i == line.size() || line[i] == '#') break;
    std::string word;
    // Quoted and bare stretches that touch form one word, so Front" "wheel reads as one word with
    // a blank in it.
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      const char c = line[i];
      if (c == '"' || c == '\'') {
        const std::size_t open = i++;
        while (i < line.size() && line[i] != c) {
          // Within double quotes a backslash is dropped only before a double quote or another
          // backslash; \/ keeps its backslash, which an alias path needs. Single quotes take each
          // character as it is.
          if (c == '"' && line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
            ++i;
          word += line[i++];
        }
        if (i == line.size()) {
          error = std::string("unfinished quote ") + c + " at column " + std::to_string(open + 1);
          return false;
        }
        ++i;
      } else {
        word += c;
        ++i;
      }
    }
    // Pushed even when empty: '' must count as an operand, for example as the text of naming
    // prefix ''.
    words.push_back(word);
  }
  return true;
}

// Joins the words from `from` up to, but not including, `to`. A run of blanks in an unquoted name
// has become one blank by now, so a name with two blanks in a row has to be quoted.
std::string Join(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t k = from; k < to; ++k) out += (k > from ? " " : "") + words[k];
  return out;
}

std::string Usage(const CommandForm& form) { return std::string("usage: ") + form.usage; }

// The start of the character at or before byte `at` of UTF-8 text.
std::size_t CharacterStart(const std::string& text, std::size_t at) {
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Spelled-out ranges keep the test to ASCII, whatever the locale. A digit may not come first: A1
// passes, 1A does not.
bool ValidVariable(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

}  // namespace

// Ends in one of three ways: a command, a blank line (with its comment, if there is one), or an
// error. Names are resolved here, not when the command runs, so the command holds pointers to
// objects found through `names` and belongs to the structure that `names` looks in.
ParsedLine ParseCommand(const std::string& line, const std::string& origin, const NameResolver& names) {
  ParsedLine parsed;
  std::vector<std::string> words;
  if (!Words(line, words, parsed.error)) return parsed;
  if (words.empty()) {
    parsed.blank = true;
    // Words found nothing, so the first character that is no blank, if there is one, must be '#':
    // "  # later" gives the comment "# later".
    const std::size_t hash = line.find_first_not_of(" \t\r");
    if (hash != std::string::npos && line[hash] == '#') parsed.comment = line.substr(hash);
    return parsed;
  }

  const CommandForm* form = FindForm(words[0]);
  if (!form) {
    // A word of a file that is no script may be long: its start is enough to tell it.
    const std::size_t shown = words[0].size() <= 60 ? words[0].size() : CharacterStart(words[0], 57);
    // A word of up to 60 bytes is shown whole. A longer one is cut at byte 57 or a little before,
    // at the start of a character, so that with the dots it stays within 60 and no UTF-8 sequence
    // is split.
    parsed.error = "unknown command " + Quoted(words[0].substr(0, shown) + (shown < words[0].size() ? "..." : ""));
    parsed.unknownCommand = true;
    return parsed;
  }

  Command command;
  command.verb = form->verb;
  command.text = line;
  command.origin = origin;
  const std::size_t count = words.size() - 1;
  // Takes the words from `from` up to `to` as one name and fills name and target. On failure it
  // leaves the resolver's message in parsed.error, and the case that called it returns at once.
  auto resolve = [&](std::size_t from, std::size_t to) {
    command.name = Join(words, from, to);
    const Resolution resolution = names.Resolve(command.name);
    if (!resolution.object) parsed.error = resolution.error;
    command.target = resolution.object;
    return resolution.object != nullptr;
  };
  // Tells a number that does not fit a short from a word that is no status, as the two need
  // different advice; 40000 gives the first message.
  auto status = [&](const std::string& word) {
    const std::optional<short> value = ParseStatus(word);
    if (!value && IsIntegerText(word))
      parsed.error = "status " + Quoted(word) + " is out of range " + ShortRange();
    else if (!value)
      parsed.error = "unknown status " + Quoted(word) + "; use " + StatusChoices();
    else
      command.status = *value;
    return value.has_value();
  };

  switch (form->argument) {
    case Argument::None:
      if (count != 0) {
        parsed.error = std::string(form->word) + " takes no argument; " + Usage(*form);
        return parsed;
      }
      break;
    case Argument::Name:
      if (count == 0) {
        parsed.error = "missing NAME; " + Usage(*form);
        return parsed;
      }
      // All words after the command are one name, so blanks in it need no quotes.
      if (!resolve(1, words.size())) return parsed;
      break;
    case Argument::NameStatus:
      if (count < 2) {
        parsed.error = (count == 0 ? "missing NAME and STATUS; " : "missing STATUS; ") + Usage(*form);
        return parsed;
      }
      // The last word is the status and those between are the name: "set Front wheel reuse" is
      // about "Front wheel". The status is checked first, so with both wrong the message is about
      // the status.
      if (!status(words.back()) || !resolve(1, words.size() - 1)) return parsed;
      break;
    case Argument::SelectorStatus: {
      if (count != 2) {
        parsed.error = "std-option takes a SELECTOR and a STATUS; " + Usage(*form);
        return parsed;
      }
      const std::optional<short> selector = ParseShort(words[1]);
      if (!selector) {
        parsed.error = IsIntegerText(words[1]) ? "the selector " + Quoted(words[1]) + " is out of range " + ShortRange()
                                               : "the selector is an integer " + std::string(ShortRange()) + ", not " +
                                                     Quoted(words[1]);
        return parsed;
      }
      command.selector = *selector;
      if (!status(words[2])) return parsed;
      break;
    }
    case Argument::Variable:
      if (count != 1 || !ValidVariable(words[1])) {
        parsed.error = std::string(form->word) + " takes one variable name (letters, digits and '_'); " + Usage(*form);
        return parsed;
      }
      command.variable = words[1];
      break;
    case Argument::NameText:
      if (count < 2) {
        parsed.error = (count == 0 ? "missing NAME and NEWNAME; " : "missing NEWNAME; ") + Usage(*form);
        return parsed;
      }
      if (words.back().find_first_not_of(" \t") == std::string::npos) {
        parsed.error = "the new name is empty; give a name (" + Usage(*form) + ")";
        return parsed;
      }
      if (!resolve(1, words.size() - 1)) return parsed;
      // Only the last word is the new name, and the words before it are NAME, so a new name with
      // blanks must be quoted.
      command.newName = words.back();
      break;
    case Argument::NameName: {
      if (count < 2) {
        parsed.error = (count == 0 ? "missing NAME and REFERENCE; " : "missing REFERENCE; ") + Usage(*form);
        return parsed;
      }
      // The two names may each have blanks: the one way of splitting the words into two
      // names that both resolve.
      std::vector<std::pair<Resolution, Resolution>> fits;
      // Holds the message of the first split that failed, for when none fits. With two words there
      // is just one split, and the use is reported before the reference.
      Resolution firstRefusal;
      // `split` is where the second name begins, and each name gets at least one word. "replace
      // Front wheel Rear wheel" tries "Front" with "wheel Rear wheel", "Front wheel" with "Rear
      // wheel", and "Front wheel Rear" with "wheel".
      for (std::size_t split = 2; split < words.size(); ++split) {
        Resolution use = names.Resolve(Join(words, 1, split));
        Resolution reference = names.Resolve(Join(words, split, words.size()));
        if (use.object && reference.object) fits.emplace_back(use, reference);
        else if (firstRefusal.error.empty()) firstRefusal = use.object ? reference : use;
      }
      if (fits.size() > 1) {
        parsed.error = "replace: the words can be read as two names in more than one way; quote them ("
                       + Usage(*form) + ")";
        return parsed;
      }
      if (fits.empty()) {
        parsed.error = firstRefusal.error;
        return parsed;
      }
      command.target = fits[0].first.object;
      command.replacement = fits[0].second.object;
      break;
    }
    case Argument::Naming: {
      // Keeps the setting and its texts as they are. With no words the list is empty, which asks
      // for the current scheme.
      command.naming.assign(words.begin() + 1, words.end());
      if (count == 0) break;
      const std::string& setting = words[1];
      const std::size_t texts = count - 1;
      const bool known = setting == "prefix" || setting == "suffix" || setting == "pattern" ||
                         setting == "replace" || setting == "default";
      // An unknown setting gets 1 here as well, but `known` is tested first, so that count is not
      // used.
      const std::size_t wanted = setting == "replace" ? 2 : setting == "default" ? 0 : 1;
      if (!known) {
        parsed.error = "naming: unknown setting " + Quoted(setting) +
                       "; use prefix TEXT, suffix TEXT, replace FIND WITH, pattern PATTERN or default";
        return parsed;
      }
      if (texts != wanted) {
        parsed.error = "naming " + setting + " takes " +
                       (wanted == 0 ? std::string("nothing") : wanted == 1 ? "one text" : "two texts (FIND WITH)") +
                       "; quote a text with blanks, and write '' for none";
        return parsed;
      }
      if (setting == "replace" && words[2].empty()) {
        parsed.error = "naming replace: the text to find is empty; give the text to replace";
        return parsed;
      }
      if (setting == "pattern") {
        const std::string problem = CheckPattern(words[2]);
        if (!problem.empty()) {
          parsed.error = "naming: " + problem;
          return parsed;
        }
      }
      break;
    }
    case Argument::Topic:
      if (count > 1) {
        parsed.error = std::string(form->word) + " takes one command at most; " + Usage(*form);
        return parsed;
      }
      // Checked while parsing, so a misspelt topic is refused as an error and does not reach the
      // help as a command.
      if (count == 1 && !FindForm(words[1])) {
        parsed.error = "help: unknown command " + Quoted(words[1]) + "; help alone lists the commands";
        return parsed;
      }
      if (count == 1) command.topic = words[1];
      break;
  }
  parsed.command = std::move(command);
  return parsed;
}

// With `listed` the hint only points to help; without it the usages of both tables follow, one to
// a line.
std::string UnknownCommandHint(bool listed) {
  if (listed) return "; help lists the commands";
  std::string hint = "; the commands are:";
  EachForm([&](const CommandForm& form) { hint += std::string("\n  ") + form.usage; });
  return hint;
}

std::string CommandSummary() {
  std::string out;
  EachForm([&](const CommandForm& form) { out += Entry(form.usage, form.summary, kCommandIndent, 2); });
  return out;
}

std::string OperandSummary() {
  std::string out;
  for (const OperandForm& operand : {kName, kStatus, kSelector, kNewName, kReference, kSetting})
    out += Entry(operand.word, operand.summary, kOperandIndent, 1);
  return out;
}

// An empty topic, as help alone gives, finds no form and so brings the whole list.
std::string CommandHelp(const std::string& topic) {
  const CommandForm* form = FindForm(topic);
  if (!form) return "The commands (help COMMAND for one of them):\n" + CommandSummary();
  // An empty head with indent 2 and gap 0 just fits (2 + 0 is not above 2), so the summary starts
  // on this line, two columns in.
  std::string out = Usage(*form) + "\n" + Entry("", form->summary, 2, 0);
  for (const OperandForm& operand : OperandsOf(form->argument))
    out += Entry(operand.word, operand.summary, kOperandIndent, 1);
  return out;
}

}  // namespace plan
