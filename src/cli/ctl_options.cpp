/*
 * Turns the kt83ctl command line into a checked CtlOptions, or into one error message, and holds
 * the help texts. Parsing has two phases: ArgScan walks the arguments once and sorts them into
 * option values, operands and lists of the options seen, and only then does ParseCtlArgs apply the
 * rules that depend on the command. That split lets options stand before or after the command and
 * lets --report change the meaning of options given earlier. The option tables drive both phases,
 * because each row says where a value goes and which later check must see it. The caller's
 * CtlOptions is written only when parsing succeeds, and the first broken rule ends the parse.
 */
#include "cli/ctl_options.h"

#include <QHash>

#include "cli/terminal_prompts.h"
#include "console/echoed_text.h"
#include "link/port_discovery.h"
#include "link/remembered_port.h"

namespace kt83::cli {

namespace {

// A quiet time longer than the standard line's slowest would make the fast line the slower one.
constexpr int kMaxQuietTimeMs = 300;

// Shared by ParseCtlArgs, for a line without operands, and by operandsFit, for Command::None, so
// both give the same message.
const QString kNoCommand = QStringLiteral("缺少命令");

// The lookup is exact and case-sensitive, so "Read" is an unknown command. takeTrace also uses
// this table to tell a file name from a command, so a name added here can no longer directly
// follow a bare --trace that stands before the command.
const QHash<QString, Command>& commandNames() {
    // Built on the first call and kept for the life of the program, so returning a reference is
    // valid.
    static const QHash<QString, Command> names = {
        {QStringLiteral("find"), Command::Find},   {QStringLiteral("read"), Command::Read},
        {QStringLiteral("write"), Command::Write}, {QStringLiteral("get"), Command::Get},
        {QStringLiteral("set"), Command::Set},     {QStringLiteral("reset"), Command::Reset},
        {QStringLiteral("ports"), Command::Ports}, {QStringLiteral("provision"), Command::Provision},
    };
    return names;
}

// Operand counts: minimum, maximum (-1: any).
bool operandsFit(Command command, int n, QString& error) {
    // n leaves out the command's own name, which ParseCtlArgs has already taken off. There is no
    // default case, so compilers that warn about unhandled enumerators can point here when a
    // Command is added.
    switch (command) {
        case Command::Find:
        case Command::Read:
        case Command::Reset:
        case Command::Ports:
            if (n == 0) return true;
            error = QStringLiteral("多余的参数：命令不需要参数");
            return false;
        case Command::Write:
            // The one operand may be "-" for stdin, since ArgScan counts a lone dash as an operand
            // and not as an option.
            if (n == 1) return true;
            error = QStringLiteral("write 需要一个参数文件");
            return false;
        case Command::Get:
            if (n >= 1) return true;
            error = QStringLiteral("get 需要至少一个参数编号");
            return false;
        case Command::Set:
            // The value must arrive as one argument. A negative value counts too: "set 000E02 -1"
            // gives n = 2 because ArgScan sorts "-1" under the operands.
            if (n == 2) return true;
            error = QStringLiteral("set 需要参数编号和一个值");
            return false;
        case Command::Provision:
            // Operands are checked with --report known, in ParseCtlArgs.
            return true;
        case Command::None:
            break;
    }
    // ParseCtlArgs refuses Command::None before it calls this function, so this end covers other
    // callers and values outside the enum.
    error = kNoCommand;
    return false;
}

// optionAllowed looks here only for options recorded in usedCommandOptions, so an option added to
// this list must also have commandOption set in its table row. Otherwise every command would
// accept it.
const QStringList& provisionOnly() {
    static const QStringList options = {
        QStringLiteral("--identity"), QStringLiteral("--loop"),   QStringLiteral("--station"),
        QStringLiteral("--db"),       QStringLiteral("--report"), QStringLiteral("--csv"),
        QStringLiteral("--since"),    QStringLiteral("--result"), QStringLiteral("--create-record")};
    return options;
}

// The name an option is known by in messages: the short one where there is one.
QString CanonicalName(const QString& option) {
    // The mapping also decides what counts as a repeat: takeValue compares these names, so "-b
    // 9600 --baud 19200" is refused as -b given twice. A new value option with two spellings needs
    // an entry here, or its two forms would pass as different options.
    static const QHash<QString, QString> shortNames = {
        {QStringLiteral("--port"), QStringLiteral("-p")},
        {QStringLiteral("--baud"), QStringLiteral("-b")},
        {QStringLiteral("--format"), QStringLiteral("-f")},
        {QStringLiteral("--output"), QStringLiteral("-o")},
    };
    return shortNames.value(option, option);
}

// Text typed by the user goes through here before it enters an error message. Names are inserted
// directly only after they have matched the command table or an option table.
QString EchoedArg(const QString& arg) { return EscapeValue(EchoedText(arg)); }

// Receives the spelling the user typed, not the canonical name, so both forms of an option have to
// be tested.
bool optionAllowed(Command command, const QString& option) {
    if (option == QLatin1String("-o") || option == QLatin1String("--output")) return command == Command::Read;
    if (option == QLatin1String("--json"))
        return command == Command::Read || command == Command::Get || command == Command::Find ||
               command == Command::Ports || command == Command::Provision;
    if (option == QLatin1String("--yes") || option == QLatin1String("-y")) return command == Command::Reset;
    if (option == QLatin1String("--verify"))
        return command == Command::Read || command == Command::Get || command == Command::Provision ||
               command == Command::Set || command == Command::Write;
    // Reaching this line means that no test above restricts the option. It is then open to every
    // command unless it is one of provision's own, so an option meant for a few commands needs its
    // own test above. For example, "get --csv" falls through to here, is found in provisionOnly
    // and is refused.
    return command == Command::Provision || !provisionOnly().contains(option);
}

// Run options of provision that --report has no use for, and report options the run has none for.
bool provisionOptionFits(const CtlOptions& o, const QString& option) {
    // Value options arrive here under their canonical names, so --baud is looked up as "-b" and
    // the short form must be in the list. An option in neither list, such as --station or --db,
    // fits both the run and the report.
    static const QStringList runOnly = {QStringLiteral("--identity"),   QStringLiteral("--loop"),
                                        QStringLiteral("-b"),           QStringLiteral("--baud"),
                                        QStringLiteral("-f"),           QStringLiteral("--format"),
                                        QStringLiteral("-p"),           QStringLiteral("--port"),
                                        QStringLiteral("--trace"),      QStringLiteral("--fast"),
                                        QStringLiteral("--quiet-time"), QStringLiteral("--no-remember"),
                                        QStringLiteral("--verify"),     QStringLiteral("--create-record")};
    static const QStringList reportOnly = {QStringLiteral("--csv"), QStringLiteral("--json"), QStringLiteral("--since"),
                                           QStringLiteral("--result")};
    // o.report has its final value here because the whole line has been scanned, so "--csv
    // --report" and "--report --csv" are judged alike.
    return o.report ? !runOnly.contains(option) : !reportOnly.contains(option);
}

// An option that takes a value, and which checks after the parse it must pass: whether the
// command has it (optionAllowed) and whether provision's run or report has it
// (provisionOptionFits). No target: -p, whose values add up.
struct ValueOption {
    // Compared whole, dashes included. Abbreviations such as "--bau" do not match.
    const char* name;
    // The second spelling, or null where the option has only one.
    const char* otherName;
    // A pointer to member, so the table row itself names the field to fill and takeValueOption
    // needs no branch per option.
    QString CtlOptions::*into;
    // False means that optionAllowed is never asked, so every command accepts the option.
    bool commandOption;
    // False keeps the option out of givenOptions, so provisionFits does not see it.
    bool provisionOption;
};

// Values are stored as typed. This parser goes on to check the form of the baud rate, the format
// and the quiet time, and leaves the text of the others as it is. The row for -o needs no
// provision check because optionAllowed already limits it to read.
const ValueOption kValueOptions[] = {
    {"-p", "--port", nullptr, false, true},
    {"-b", "--baud", &CtlOptions::baud, false, true},
    {"-f", "--format", &CtlOptions::format, false, true},
    {"--identity", nullptr, &CtlOptions::identity, true, true},
    {"--station", nullptr, &CtlOptions::station, true, true},
    {"--db", nullptr, &CtlOptions::db, true, true},
    {"--since", nullptr, &CtlOptions::since, true, true},
    {"--result", nullptr, &CtlOptions::result, true, true},
    {"-o", "--output", &CtlOptions::output, true, false},
    {"--quiet-time", nullptr, &CtlOptions::quietTime, false, true},
};

// An option that is a switch, with the same checks.
struct FlagOption {
    const char* name;
    const char* otherName;
    // A switch can only be turned on, so giving it twice has the same effect as giving it once.
    bool CtlOptions::*flag;
    bool commandOption;
    bool provisionOption;
};

// --trace, --help and --version are absent because takeOption handles them by name: --trace has an
// optional value, and the other two skip the command checks. -q has both checks off, so it is
// valid with every command and in both forms of provision.
const FlagOption kFlagOptions[] = {
    {"--loop", nullptr, &CtlOptions::loop, true, true},
    {"--report", nullptr, &CtlOptions::report, true, true},
    {"--csv", nullptr, &CtlOptions::csv, true, true},
    {"--create-record", nullptr, &CtlOptions::createRecord, true, true},
    {"--fast", nullptr, &CtlOptions::fast, false, true},
    {"--verify", nullptr, &CtlOptions::verify, true, true},
    {"--no-remember", nullptr, &CtlOptions::noRemember, false, true},
    {"-q", "--quiet", &CtlOptions::quiet, false, false},
    {"--json", nullptr, &CtlOptions::json, true, true},
    {"-y", "--yes", &CtlOptions::yes, true, false},
};

// Taking the array by reference lets the compiler deduce N, so the tables need neither an end
// marker nor a separate count. The result points into the table itself, or is null when nothing
// matches.
template <typename Option, size_t N>
const Option* findOption(const Option (&options)[N], const QString& arg) {
    for (const Option& option : options) {
        if (arg == QLatin1String(option.name) || (option.otherName && arg == QLatin1String(option.otherName)))
            return &option;
    }
    return nullptr;
}

// One pass over the arguments: options into CtlOptions, the rest into operands, and what the
// checks after it need to know of the options given.
class ArgScan {
public:
    // Both arguments are kept as references, so the caller's list and error string must outlive
    // the scan. Errors go straight into the caller's string.
    ArgScan(const QStringList& args, QString& error) : args_(args), error_(error) {}

    // Stops at the first bad option with the error already set. What has been collected up to then
    // is incomplete and must not be used.
    bool run() {
        bool onlyOperands = false;
        // The index is a member because takeValue and takeTrace move it forward when they use the
        // next argument as a value. For "-b 9600 set 000E02 -1" the first step consumes two
        // arguments, and the operands become set, 000E02 and -1.
        for (i_ = 0; i_ < args_.size(); ++i_) {
            const QString& arg = args_[i_];
            // "-" names standard input or output; no option starts with a digit, so "-1" is a value.
            const bool negativeNumber = arg.size() > 1 && arg[1].isDigit();
            // An empty argument does not start with a dash, so it lands among the operands and
            // counts towards the number that operandsFit checks.
            if (onlyOperands || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-") || negativeNumber) {
                operands << arg;
            } else if (arg == QLatin1String("--")) {
                // The marker itself is dropped, and everything after it is an operand, even with a
                // leading dash: "write -- -a.KT83" yields write and -a.KT83. A second "--" would
                // be kept as an operand.
                onlyOperands = true;
            } else if (!takeOption(arg)) {
                return false;
            }
        }
        return true;
    }

    // Filled field by field during the scan. ParseCtlArgs completes it and copies it out only
    // after its checks pass.
    CtlOptions options;
    // The first entry is the command's name until ParseCtlArgs takes it off. The rest are the
    // command's own operands.
    QStringList operands;
    // Kept in the spelling the user typed, so the refusal in ParseCtlArgs quotes the option as it
    // was given.
    QStringList usedCommandOptions;
    QStringList givenOptions;  // for provision, whose run and report take different ones
    QStringList ports;         // every -p, in order

private:
    // Takes a copy because the "=value" part is cut off before the name is looked up.
    bool takeOption(QString arg) {
        // The value state belongs to one option only. Without this reset, a switch following
        // "--baud=9600" would be refused as carrying a value.
        value_.clear();
        hasValue_ = false;
        const int eq = arg.indexOf(QLatin1Char('='));
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            value_ = arg.mid(eq + 1);
            hasValue_ = true;
            arg = arg.left(eq);
        }
        if (const ValueOption* option = findOption(kValueOptions, arg)) return takeValueOption(*option, arg);
        if (const FlagOption* option = findOption(kFlagOptions, arg)) return takeFlagOption(*option, arg);
        if (arg == QLatin1String("--trace")) return takeTrace(arg);
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            options.help = true;
        } else if (arg == QLatin1String("--version")) {
            options.version = true;
        } else {
            error_ = QStringLiteral("未知选项：%1").arg(EchoedArg(arg));
            return false;
        }
        return true;
    }

    bool takeValueOption(const ValueOption& option, const QString& arg) {
        QString value;
        if (!takeValue(arg, value)) return false;
        // A null target sends the value to the port list, which ParseCtlArgs later counts and
        // joins.
        if (option.into)
            options.*option.into = value;
        else
            ports << value;
        if (option.commandOption) usedCommandOptions << arg;
        // The canonical name is what provisionOptionFits looks up and what provision's refusal
        // shows, so "--baud" given with --report is reported as -b.
        if (option.provisionOption) givenOptions << CanonicalName(arg);
        return true;
    }

    bool takeFlagOption(const FlagOption& option, const QString& arg) {
        // Refuses forms such as "--loop=no", which would otherwise turn the switch on.
        if (hasValue_) {
            error_ = QStringLiteral("选项 %1 不带值").arg(EchoedArg(arg));
            return false;
        }
        options.*option.flag = true;
        if (option.commandOption) usedCommandOptions << arg;
        if (option.provisionOption) givenOptions << arg;
        return true;
    }

    // An option that holds one value: given twice, the second would silently replace the first;
    // given empty, it would read as not given at all.
    bool takeValue(const QString& arg, QString& into) {
        // A value attached with "=" is already in value_, so the next argument is left alone.
        if (!hasValue_) {
            if (i_ + 1 >= args_.size()) {
                error_ = QStringLiteral("选项 %1 需要一个值").arg(EchoedArg(arg));
                return false;
            }
            // The next argument is taken whatever it looks like, which is how "-o -" names stdout.
            // Moving i_ forward keeps run() from reading it again as an option or operand.
            value_ = args_[++i_];
        }
        if (value_.isEmpty()) {
            error_ = QStringLiteral("选项 %1 的值不能为空").arg(EchoedArg(arg));
            return false;
        }
        const QString name = CanonicalName(arg);
        // -p is exempt because its values add up. Whether the command may have more than one port
        // is not known yet, so ParseCtlArgs decides that after the scan.
        if (name != QLatin1String("-p") && givenOnce_.contains(name)) {
            error_ = QStringLiteral("选项 %1 只能给一次").arg(name);
            return false;
        }
        givenOnce_ << name;
        into = value_;
        return true;
    }

    // The file is optional: what follows is taken for it unless it is an option or, before the
    // command, the command's name.
    bool takeTrace(const QString& arg) {
        // --trace does not pass through takeValue, so it needs its own tests for a repeat and for
        // an empty value.
        if (options.trace) {
            error_ = QStringLiteral("选项 --trace 只能给一次");
            return false;
        }
        options.trace = true;
        // The "=" form involves no guessing, so "--trace=read" names a file called read, while
        // "--trace read" at the start of the line traces the read command.
        if (hasValue_) {
            if (value_.isEmpty()) {
                error_ = QStringLiteral("选项 --trace 需要一个值");
                return false;
            }
            // An empty traceTarget is left to mean --trace without a file, which is why an
            // explicitly empty value is refused above.
            options.traceTarget = value_;
        } else if (i_ + 1 < args_.size() && !args_[i_ + 1].startsWith(QLatin1Char('-')) &&
                   !(operands.isEmpty() && commandNames().contains(args_[i_ + 1]))) {
            options.traceTarget = args_[++i_];
        }
        // Recorded for provision alone, where --report refuses it. Other commands accept --trace
        // without a further check.
        givenOptions << arg;
        return true;
    }

    const QStringList& args_;
    QString& error_;
    // Index of the argument being handled. After a separate value has been taken, it points at
    // that value.
    int i_ = 0;
    QString value_;  // of the option being taken
    bool hasValue_ = false;
    // Holds canonical names, so both spellings of an option count as the same one.
    QStringList givenOnce_;  // the single-valued options given so far
};

// provision's own rules: the run and the report take different options and operands.
bool provisionFits(const CtlOptions& o, const QStringList& operands, const QStringList& givenOptions, QString& error) {
    // Options are checked before operands, so an option from the wrong form of provision is
    // reported ahead of a missing or surplus profile file.
    for (const QString& given : givenOptions) {
        if (!provisionOptionFits(o, given)) {
            error = o.report ? QStringLiteral("provision --report 没有选项 %1").arg(given)
                             : QStringLiteral("选项 %1 只用于 provision --report").arg(given);
            return false;
        }
    }
    if (o.report && !operands.isEmpty()) {
        error = QStringLiteral("provision --report 不需要参数文件");
        return false;
    }
    // Exactly one profile is required. operandsFit lets provision pass with any count, so this is
    // the only place where the number is enforced.
    if (!o.report && operands.size() != 1) {
        error = QStringLiteral("provision 需要一个参数文件");
        return false;
    }
    // A provision run writes a trace file per port and module, so it needs a folder to put them
    // in. For other commands a bare --trace is enough.
    if (o.trace && !o.report && o.traceTarget.isEmpty()) {
        error = QStringLiteral("provision --trace 需要一个文件夹");
        return false;
    }
    // Both can be set here only together with --report, since the loop above refuses either one
    // for a run.
    if (o.csv && o.json) {
        error = QStringLiteral("--csv 与 --json 不能同用");
        return false;
    }
    return true;
}

// -b and -f name one of the baud rates and formats; the format in upper case.
bool lineSettingsFit(CtlOptions& o, QString& error) {
    // An empty text means the option was not given, which is certain because takeValue refuses
    // empty values. The rate is compared as text, so it has to be spelled exactly as in
    // BaudTexts().
    if (!o.baud.isEmpty() && !BaudTexts().contains(o.baud)) {
        // The two-argument form of arg() fills both places in one pass, so a "%2" inside the
        // user's text is not replaced.
        error = QStringLiteral("波特率无效：%1（可选：%2）").arg(EchoedArg(o.baud), BaudTexts().join(QLatin1Char(' ')));
        return false;
    }
    // Stored back into the options, so "n,8,1" is both checked and handed on as "N,8,1".
    o.format = o.format.toUpper();
    if (!o.format.isEmpty() && !FormatTexts().contains(o.format)) {
        error =
            QStringLiteral("格式无效：%1（可选：%2）").arg(EchoedArg(o.format), FormatTexts().join(QLatin1Char(' ')));
        return false;
    }
    return true;
}

// The fast line's quiet time: a number of milliseconds, and only beside --fast, which it tunes.
bool quietTimeFits(CtlOptions& o, QString& error) {
    // Without the option, quietTimeMs keeps the value CtlOptions starts with.
    if (o.quietTime.isEmpty()) return true;
    bool ok = false;
    const int ms = o.quietTime.toInt(&ok);
    // ok is false for text that is not a whole decimal number and for one too large for an int.
    // The limits are inclusive: 1 and 300 pass, 0 and 301 do not.
    if (!ok || ms < 1 || ms > kMaxQuietTimeMs) {
        // The number is filled in first and the user's text last, so a "%" in that text is not
        // taken for a placeholder.
        error =
            QStringLiteral("--quiet-time 应为1到%1之间的毫秒数：%2").arg(kMaxQuietTimeMs).arg(EchoedArg(o.quietTime));
        return false;
    }
    // Comes after the range test, so "--quiet-time 500" without --fast is reported as out of range
    // first.
    if (!o.fast) {
        error = QStringLiteral("--quiet-time 只与 --fast 同用");
        return false;
    }
    o.quietTimeMs = ms;
    return true;
}

}  // namespace

// On failure options is untouched and error holds the message. The order of the checks decides
// which message the user sees when several rules are broken.
bool ParseCtlArgs(const QStringList& args, CtlOptions& options, QString& error) {
    ArgScan scan(args, error);
    if (!scan.run()) return false;
    CtlOptions& o = scan.options;
    QStringList& operands = scan.operands;
    // Help and version skip all command checks, so "write --help" works without a file. The scan
    // has already run, though, so an unknown option beside --help is still an error. An unknown
    // command name leaves Command::None here and is not refused.
    if (o.help || o.version) {
        // "provision --help": the command's own help.
        if (!operands.isEmpty()) o.command = commandNames().value(operands.first(), Command::None);
        options = o;
        return true;
    }
    if (operands.isEmpty()) {
        error = kNoCommand;
        return false;
    }
    // Removing the name leaves just the command's operands, which is the count that operandsFit
    // and provisionFits expect.
    const QString name = operands.takeFirst();
    o.command = commandNames().value(name, Command::None);
    if (o.command == Command::None) {
        error = QStringLiteral("未知命令：%1").arg(EchoedArg(name));
        return false;
    }
    // Runs before the operand count, so an option the command lacks is named even when operands
    // are missing as well.
    for (const QString& used : scan.usedCommandOptions) {
        if (!optionAllowed(o.command, used)) {
            error = QStringLiteral("命令 %1 没有选项 %2").arg(name, used);
            return false;
        }
    }
    // For provision this lets any number through, and provisionFits settles it below.
    if (!operandsFit(o.command, operands.size(), error)) return false;
    // provision works on every port named; every other command on one port.
    if (scan.ports.size() > 1 && o.command != Command::Provision) {
        error = QStringLiteral("选项 -p 只能给一次：命令 %1 只用一个串口").arg(name);
        return false;
    }
    // "-p COM1-COM3 -p /dev/ttyUSB0" becomes "COM1-COM3,/dev/ttyUSB0". A single -p is kept as
    // typed, and no -p at all gives an empty text.
    o.port = scan.ports.join(QLatin1Char(','));
    if (o.command == Command::Provision && !provisionFits(o, operands, scan.givenOptions, error)) return false;
    if (!lineSettingsFit(o, error)) return false;
    if (!quietTimeFits(o, error)) return false;
    o.args = operands;
    // The only write to the caller's options outside the help branch, made after the last check
    // has passed.
    options = o;
    return true;
}

// The text repeats facts that the code keeps elsewhere, such as the option tables, the baud rates
// and formats, and which commands take --json or --verify. A change to any of those has to be
// carried over here by hand.
QString UsageText() {
    // The remembered connection's path replaces %1 in the text. Any further "%" followed by a
    // digit would be read as a placeholder too, and the characters )" would end the raw string
    // early.
    return QStringLiteral(R"(Usage: kt83ctl [options] COMMAND [ARGS]

Configures a KT83 module on a serial port from the shell, with the same link, parameter
checks and parameter files as the window tool kt83tool.

Commands:
  find [--json]        search the module; prints port, device, settings and module version
                       (COM3 /dev/ttyUSB0 9600,N,8,1 HB05T0)
  ports [--json]       list the COM ports: number, device, whether it is a port-map link
                       or a system port, whether it is free, held by another program or
                       not ours to open, and the remembered connection's settings
  read [-o PATH] [--json] [--verify]
                       read all 37 parameters; -o writes a parameter file (*.KT83); when PATH
                       is a folder the file is named SN<identity address in hex>.KT83 there;
                       -o - writes it to stdout, and a PATH that is no regular file (a pipe,
                       /dev/stdout) is written as it is, never read first.
                       Without -o each parameter is printed as ParamId, caption and text.
                       Nothing is written or printed unless every parameter was read.
                       --verify: read each parameter until two replies carry the same bytes
                       (twice, a third and a fourth time while they differ), so that a value
                       damaged on the line is not taken; no two alike in four asks fails the
                       read, naming the parameter. It takes about twice as long
  write [--verify] FILE
                       write every writable parameter of a parameter file to the module;
                       FILE - reads the file from stdin.
                       --verify: once every write is acknowledged, read each written
                       parameter back and compare the bytes; a value the module did not keep
                       fails (exit 3), named with what was written and what was read back
  get [--verify] ID... read parameters (ParamId such as 000E02) and print their texts, one
                       line each, as the overview shows them (--json: slot, ParamId, caption, text)
  set [--verify] ID VALUE
                       write one parameter, given as its display text (12, 开启, 009600N,8,1,
                       -1 is a value too); the value is checked as the settings page checks it
                       before anything is sent, and a refusal says what is expected
                       (--verify as for write)
  reset [--yes]        restore the module's factory settings; asks first, before anything is
                       sent, unless --yes
  provision PROFILE --identity FIRST-LAST -p PORTS [--loop] [--station NAME] [--db DB]
            [--create-record] [--verify]
                       provision many modules with one parameter file, each with its own
                       identity address from the range, recorded in the provisioning record.
                       PORTS: COM1-COM8, COM1,COM3 or device paths; repeated -p add up. The
                       profile, the range and
                       the record are checked before any port is opened. Every port at once:
                       search, read, take the next free address, write the profile with it,
                       read every written value back and compare, record; one line per port
                       and step on stderr, a table of the modules on stdout at the end.
                       --loop: after each module wait until it is unplugged (port lost, or
                       silent for a few seconds), then take the next; the same module is not
                       taken twice; it ends when the range is used up or on Ctrl-C (the
                       modules in hand are finished first). Without --loop each port does one
                       module. kt83ctl provision --help tells more.
  provision --report [--csv|--json] [--since WHEN] [--station NAME] [--result R] [--db DB]
                       print the record: one row per module attempt. WHEN: 2026-12-15,
                       2026-12-15T08:00 (local time unless a zone is given), 24h, 7d, 30m;
                       R: ok, failed, in-progress, interrupted
                       DB: an SQLite file (default $XDG_DATA_HOME/kt83/provision.db) or
                       postgresql://user@host/database, postgresql:///database?host=/socket/dir.
                       Only the default file is made on first use; a record named with --db
                       must exist (a PostgreSQL database must hold the record's tables) unless
                       the run is given --create-record; a report never makes one

Port choice (without them every port, baud rate and format is tried, as "自动识别" does):
  -p, --port PORT      COM3, or a device path such as /dev/ttyUSB0
  -b, --baud BAUD      1200 2400 4800 9600 14400 19200 38400 57600 115200
  -f, --format FMT     N,8,1 N,8,2 O,8,1 O,8,2 E,8,1 E,8,2
                       With all three given, the probe is asked up to four times, a second
                       apart, as every other request is.
      --fast           wait for each candidate only until an answer at its baud rate would
                       have begun (line time of the probe, 30 ms for the module and 20 ms
                       for a USB adapter) and, for an answer that began, until it can have
                       ended (line time of probe and answer, the quiet time and 50 ms), not
                       a full second. Much quicker, but a module that is slow to answer
                       (busy, just powered up) is passed over, and its late answer can
                       arrive while the next candidate is tried: when --fast finds
                       nothing, search again without it.
                       --fast also runs the line fast once the module is found, for every
                       command: a reply is taken as soon as it is whole (its length is known
                       from its parameter) rather than after 100 ms of quiet, and the next
                       request leaves 3.5 character times later rather than after 10 ms.
                       Time-outs and repeats stay as they are (1 s, at most four sends). A
                       module whose answer has not begun in time (line time, 16 ms for a USB
                       adapter and 50 ms for the module) is asked again at the standard pace,
                       which then holds for the rest of the run ("模块应答较慢，改用标准节奏"):
                       it costs that wait once. For benches and production lines with known
                       modules.
      --quiet-time MS  with --fast: the quiet time that ends a reception whose length is not
                       known (default: 3.5 character times, at least 16 ms, a USB adapter's
                       receive latency)
      --no-remember    neither try the remembered connection first nor remember this one

Each option with a value is given once, and not empty; a repeat is refused (provision's
-p excepted: its ports add up).
With more than one port to search, the ports are searched side by side, each in the order
above; the first answer wins and the other ports are closed. A connection that succeeds is
remembered in the user's configuration (%1) and tried first
next time, when its port is still there and the options allow it.

Other options:
      --trace [FILE]   every frame on the line while the command runs, one line each on stderr,
                       or in FILE (--trace=FILE): time in ms since the trace began, 发 (sent)
                       or 收 (received), the frame in hex, ParamId, caption, 读/写/应答, the value
                       as the overview shows it, and why a reception was not taken (failed
                       checks, a stray reply, frames split or joined); tab separated, UTF-8.
                       provision --trace DIR: one file per port and module in DIR, named after
                       the port and the time (COM3_20261216-081500-123.txt)
  -q, --quiet          print nothing but errors
  -h, --help           this text
      --version        the program's version

Progress goes to stderr: each port's current candidate and a bar when stderr is a terminal,
otherwise one line per port and candidate ("搜索 COM3 /dev/ttyUSB0 9600,N,8,1") and one per
parameter.
Messages are the window tool's own texts.

Exit status:
  0  done
  1  bad usage or value (same checks as the settings pages; nothing was sent), unknown
     ParamId, a port name that does not exist, or reset not confirmed
  2  no module found, or the port is in use or not ours to open
  3  the module stopped answering (a request went unanswered four times), a parameter was
     not read or its write not acknowledged (each one is named), or the port was lost
  4  file error: a file that cannot be read, is not a parameter file (or is larger than
     1 MiB, as an endless /dev/zero is), or cannot be written
     (a file being written is replaced whole or not at all)
  5  the provisioning record cannot be opened, read or written (not there, unreachable,
     read-only, damaged, or of a newer format than this program knows); no port was opened
  6  provision: a module was not provisioned and verified (a parameter unanswered, a
     value read back that differs from the one written, the port lost, or no address
     left for it), or without --loop a port found no module; each one is named in its
     port's lines and in the table
)")
        .arg(RememberedPortStore::filePath());
}

// Covers provision alone. ParseCtlArgs sets the command even when --help is given, which lets a
// caller choose between this text and UsageText. The port options and the notes on the record
// appear in both, so they have to be changed together.
QString ProvisionUsageText() {
    // No arg() follows this text, so it has no placeholders and a percent sign in it would be
    // printed as it stands.
    return QStringLiteral(R"(Usage: kt83ctl [PORT OPTIONS] provision PROFILE --identity FIRST-LAST -p PORTS
                [--loop] [--station NAME] [--db DB [--create-record]] [--verify] [-q]
       kt83ctl provision --report [--csv|--json] [--since WHEN] [--station NAME]
                [--result R] [--db DB]

Provisions many modules with one parameter file (PROFILE, *.KT83), each with its own identity
address from the range, and keeps a record of every module. The profile, the range, the ports
and the record are checked before any port is opened. Then every port at once: search, read,
take the next free address, write the profile with it, read every written value back and
compare, record. One line per port and step goes to stderr; a table of the modules (port,
version, address, result, step, time, reason) to stdout at the end.

Options of a run:
  --identity FIRST-LAST  the identity addresses to hand out, decimal 0 to 65535 (1000-1999;
                       one number is a range of one)
  -p, --port PORTS     COM1-COM8, COM1,COM3 or device paths, and -p again for more; a
                       port that is not there is refused before anything starts
      --loop           after each module wait until it is unplugged (its port is lost, or
                       it has not answered for a few seconds), then take the next; the same
                       module plugged in again is not provisioned twice. The run ends when the
                       range is used up, or on Ctrl-C / SIGTERM (the modules in hand are
                       finished first). Without --loop each port does one module.
      --station NAME   the bench's name in the record, 64 characters at most (default: the
                       host name)
      --verify         the read step reads each parameter until two replies agree (see
                       kt83ctl read --verify)
      --db DB          the record: an SQLite file (default $XDG_DATA_HOME/kt83/provision.db)
                       or postgresql://user@host/database, postgresql:///database?host=/dir.
                       Only the default file is made when it is not there; a record named
                       here must exist: the file, or the database with the record's tables
      --create-record  make the record named with --db when it is not there (the SQLite
                       file and its folders, or the tables in an existing PostgreSQL
                       database); without it a missing record stops the run (exit 5), so
                       a mistyped path never starts a range again from its first address
  -q, --quiet          no progress lines

Port options (as for the other commands; they may stand before or after the command):
  -b, --baud BAUD      1200 2400 4800 9600 14400 19200 38400 57600 115200
  -f, --format FMT     N,8,1 N,8,2 O,8,1 O,8,2 E,8,1 E,8,2
      --fast           wait for each candidate only as long as its answer takes, and run
                       the line fast: replies taken when whole, requests 3.5 characters
                       apart; a module that does not keep up is served at the standard
                       pace ("模块应答较慢，改用标准节奏" in its port's lines), the next
                       module fast again
      --quiet-time MS  with --fast: the quiet time that ends a reception of unknown length
      --no-remember    do not try the remembered connection first

Options of --report (one row per module attempt):
      --csv, --json    every column, with the values read before and after
      --since WHEN     2026-12-15, 2026-12-15T08:00 (local time unless a zone is given),
                       24h, 7d, 30m
      --station NAME   one bench's rows
      --result R       ok, failed, in-progress, interrupted (its process no longer runs)

Exit status:
  0  every port gave a provisioned and verified module
  1  bad usage or value, or a port that does not exist; nothing was opened
  2  no module answered on any port
  4  the profile cannot be read
  5  the provisioning record is not there (named with --db, without --create-record), or
     cannot be opened, read or written
  6  a module was not provisioned and verified, or (without --loop) a port found no module
)");
}

}  // namespace kt83::cli
