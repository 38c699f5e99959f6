// The texts read from the option table: --help and the bash completion script.
#include "cli/commands.h"

#include <string>
#include <vector>

namespace veldrane::cli {
namespace {

// Turns the CLI11 option table into two texts, so a newly registered command or option reaches
// both without an edit here. HelpText and BashCompletion each walk the root app's subcommands and
// their options and return a string that main prints. Options with an empty group are skipped,
// which is how main keeps --bash-completion out of both. The subcommand walks pass a filter
// because CLI11 otherwise returns just the commands given on the command line.
bool Shown(const CLI::Option* o) { return !o->get_group().empty(); }

// "-j" before "--jobs": the name the usage line shows.
std::string FirstName(const CLI::Option* o) {
    // Needs an option with a short or long name, since front() on an empty list is undefined;
    // CommandHelp therefore deals with positionals before it calls this.
    return o->get_snames().empty() ? "--" + o->get_lnames().front() : "-" + o->get_snames().front();
}

// Short names come before long ones, so back() is a long name whenever there is one. HelpText
// relies on that to show --help for "-h,--help".
std::vector<std::string> AllNames(const CLI::Option* o) {
    std::vector<std::string> names;
    for (const std::string& s : o->get_snames()) names.push_back("-" + s);
    for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
    return names;
}

// CLI11 leaves a flag's type name empty, which tells --all from --db FILE.
bool TakesValue(const CLI::Option* o) { return !o->get_type_name().empty(); }

// Continuation lines of a description start at this column.
constexpr std::size_t kDescriptionColumn = 17;

// Empty text adds nothing, and a trailing newline adds no blank line.
void AppendIndented(std::string& out, const std::string& text, std::size_t indent) {
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        out.append(indent, ' ');
        out.append(text, from, end == std::string::npos ? std::string::npos : end - from);
        out += '\n';
        // Without this, npos + 1 would wrap to 0 and the text would be appended again without end.
        if (end == std::string::npos) break;
        from = end + 1;
    }
}

// "      --unique   去重……\n                 No repeats……\n"
void AppendOption(std::string& out, const CLI::Option* o) {
    std::string names;
    for (const std::string& n : AllNames(o)) names += (names.empty() ? "" : ", ") + n;
    if (TakesValue(o)) names += " " + o->get_type_name();
    std::string head = "      " + names;
    // Pads to the description column but keeps at least two spaces. "      --unique" is 14 wide
    // and gets 3 to reach 17; a head of 18 gets 2, so its first line starts at 20 while its
    // continuation lines stay at 17.
    head += head.size() + 2 < kDescriptionColumn ? std::string(kDescriptionColumn - head.size(), ' ') : "  ";
    const std::string& text = o->get_description();
    const std::size_t first = text.find('\n');
    out += head + text.substr(0, first) + '\n';
    if (first != std::string::npos) AppendIndented(out, text.substr(first + 1), kDescriptionColumn);
}

std::string CommandHelp(const CLI::App& command) {
    std::string usage = std::string("  ") + kProgram + " " + command.get_name();
    // Collected apart so that positionals follow the options whatever the order of registration,
    // as in "merge -o TARGET SOURCE...".
    std::string positionals;
    std::vector<const CLI::Option*> options;
    for (const CLI::Option* o : command.get_options()) {
        // CLI11 subcommands inherit the root's help flag; HelpText lists it once, with the root
        // options.
        if (!Shown(o) || o == command.get_help_ptr()) continue;
        if (o->get_positional()) {
            std::string item = o->get_name(true) + (o->get_items_expected_max() > 1 ? "..." : "");
            positionals += o->get_required() ? " " + item : " [" + item + "]";
            continue;
        }
        std::string item = FirstName(o) + (TakesValue(o) ? " " + o->get_type_name() : "");
        usage += o->get_required() ? " " + item : " [" + item + "]";
        options.push_back(o);
    }
    std::string out = usage + positionals + '\n';
    AppendIndented(out, command.get_description(), 6);
    // Required options stand unbracketed in the usage line and get no entry here.
    for (const CLI::Option* o : options)
        if (!o->get_required()) AppendOption(out, o);
    return out;
}

}  // namespace

std::string HelpText(const CLI::App& root, const CLI::App* command) {
    std::string out = "用法 / Usage:\n";
    if (command) return out + CommandHelp(*command);
    for (const CLI::App* sub : root.get_subcommands([](const CLI::App*) { return true; }))
        out += CommandHelp(*sub) + '\n';
    for (const CLI::Option* o : root.get_options()) {
        if (!Shown(o)) continue;
        out += std::string("  ") + kProgram + " " + AllNames(o).back() + '\n';
        AppendIndented(out, o->get_description(), 6);
    }
    return out;
}

std::string BashCompletion(const CLI::App& root) {
    // For each command: its option words, and the options whose value is a file.
    std::string commands, cases;
    for (const CLI::App* sub : root.get_subcommands([](const CLI::App*) { return true; })) {
        commands += (commands.empty() ? "" : " ") + sub->get_name();
        std::string words, file_values, other_values;
        for (const CLI::Option* o : sub->get_options()) {
            if (!Shown(o) || o->get_positional()) continue;
            for (const std::string& n : AllNames(o)) {
                words += (words.empty() ? "" : " ") + n;
                if (!TakesValue(o)) continue;
                // The type name alone decides: after these two the script offers nothing, after
                // any other it offers file names.
                const bool not_a_file = o->get_type_name() == "N" || o->get_type_name() == "HOST:PORT";
                std::string& values = not_a_file ? other_values : file_values;
                values += (values.empty() ? "" : "|") + n;
            }
        }
        cases += "    " + sub->get_name() + ")\n";
        // An empty pattern would be a syntax error in the generated case statement.
        if (!file_values.empty())
            cases += "      case $prev in " + file_values + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;; esac\n";
        if (!other_values.empty()) cases += "      case $prev in " + other_values + ") return ;; esac\n";
        cases += "      [[ $cur == -* ]] && { COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\")); return; }\n";
        cases += "      ;;\n";
    }
    std::string top = commands;
    for (const CLI::Option* o : root.get_options())
        if (Shown(o))
            for (const std::string& n : AllNames(o)) top += " " + n;
    const std::string function = "_veldranescan_cli";
    return "# bash completion for " + std::string(kProgram) + ", generated from its option table.\n" + function +
           "() {\n"
           "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} command= i\n"
           "  COMPREPLY=()\n"
           "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "    case ${COMP_WORDS[i]} in " +
           [&] {
               // The same list serves as compgen words and, with bars for spaces, as a case
               // pattern: "history merge" becomes "history|merge".
               std::string alternatives = commands;
               for (char& c : alternatives)
                   if (c == ' ') c = '|';
               return alternatives;
           }() +
           ") command=${COMP_WORDS[i]}; break ;; esac\n"
           "  done\n"
           "  case $command in\n"
           "    '') COMPREPLY=($(compgen -W \"" +
           top + "\" -- \"$cur\")); return ;;\n" + cases +
           "  esac\n"
           "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "}\n"
           "complete -o filenames -F " +
           function + " " + kProgram + "\n";
}

}  // namespace veldrane::cli
