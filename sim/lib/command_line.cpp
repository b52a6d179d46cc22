/*
 * Turns the simulator's command line into an Options value and holds the help text that describes
 * it. One loop walks the arguments; a flag either sets a switch or pulls its value from the next
 * argument, checks it and stores it in a working copy. The copy replaces the caller's Options only
 * once the last argument has passed, so the caller never sees half-read settings. Parameters that
 * must exist are looked up in the parameter table, and the first bad argument ends the parse with
 * a message.
 */
#include "lib/command_line.h"

#include <QRegularExpression>

#include "lib/param_table.h"

namespace kt83::sim {

namespace {

// Accepts a decimal number within min and max, both included, and writes out only on success. With
// 1 to 255, "255" is stored, while "256", "" and "12x" return false and leave out as it was.
bool ParseNumber(const QString& text, int min, int max, int& out) {
    bool ok = false;
    // ok is also false when the number does not fit an int, so an overflowing text cannot pass as
    // 0.
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max) return false;
    out = v;
    return true;
}

// Checks the form alone, six hex digits in either case; whether the table has such a parameter is
// FindParam's matter.
bool IsParamIdText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    return pattern.match(text).hasMatch();
}

}  // namespace

// The ranges and defaults are written out by hand here, so a change to a check in ParseCommandLine
// needs the same change in this text.
QString UsageText() {
    return QStringLiteral(
        "Usage: kt83sim [options]\n"
        "A simulated KT83 module on a pseudo-terminal, published as COM<n> in the port-map folder.\n"
        "The first line on standard output is: COM<n> <device> <baud>,<P>,8,<S>\n"
        "Runs until SIGINT or SIGTERM, then removes its link.\n"
        "\n"
        "  --com N             COM number of the link (default: the lowest without a link)\n"
        "  --baud B            baud rate it answers on (default 9600)\n"
        "  --format P,8,S      character format, P one of N O E, S 1 or 2 (default N,8,1)\n"
        "  --taken A[,B...]    identity addresses the server reports as taken (status 3)\n"
        "  --progress-steps N  status answers 160 between 1 and 161 (default 1)\n"
        "  --set ID=HEX        start with parameter ID holding the value bytes HEX (repeatable),\n"
        "                      e.g. --set 000F02=03 --set 000E01=01\n"
        "Faults:\n"
        "  --silent-id ID      never answer this ParamId (repeatable, or a comma list)\n"
        "  --drop-every N      drop every N-th reply\n"
        "  --corrupt-marker    replies begin 4E instead of 4F\n"
        "  --echo-operation    byte 11 of a reply is the request's operation byte (1 or 2)\n"
        "  --split-gap MS      each reply leaves in two parts, MS milliseconds apart\n"
        "  --vanish-after N    answer N requests; the next one closes the pseudo-terminal\n"
        "  --busy-after N=MS   answer N requests, then nothing for MS milliseconds (once)\n"
        "  --damage-id ID=AS   the next reply to ID carries its value under AS's identifier\n"
        "  --other-reply ID=AS the next reply to ID is the reply AS would get\n"
        "  --late ID=MS        the next reply to ID leaves MS milliseconds late\n"
        "  --damage-value ID[=N] the next N (default: every) read replies to ID carry a damaged\n"
        "                      value byte, each damaged differently (repeatable)\n"
        "  --store-other ID=HEX a write of ID is acknowledged as written, but the module keeps\n"
        "                      the value bytes HEX (repeatable)\n"
        "  --joined ID         the next reply to ID leaves twice, back to back without a gap\n"
        "  --trailing-junk N   every reply is followed, without a gap, by N zero bytes\n"
        "Timing (every reply takes its line time at the baud rate, byte by byte):\n"
        "  --answer-after MS   every reply begins no sooner than MS milliseconds after its\n"
        "                      request was complete (a processing time)\n"
        "  --min-gap MS        a request that comes less than MS milliseconds after the last byte\n"
        "                      of a reply (or while one is still due) is ignored: not answered,\n"
        "                      not applied\n"
        "  --help              this text\n");
}

// args must start at the first option, without the program name, which would be refused as an
// unknown argument. options comes in holding the defaults; on false, error says why. error has to
// come in empty, because the --com branch keeps a text it finds there. When an option with a
// single value is repeated, the last one counts.
bool ParseCommandLine(const QStringList& args, Options& options, bool& help, QString& error) {
    help = false;
    Options result = options;
    for (int i = 0; i < args.size(); ++i) {
        const QString flag = args[i];
        // Moves i on to the value, so the loop does not read it as a flag. Whatever comes next is
        // taken, even another flag: --baud --help fails as an unsupported baud rate instead of
        // showing the help.
        auto next = [&](QString& out) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("%1 needs a value").arg(flag);
                return false;
            }
            out = args[++i];
            return true;
        };
        QString v;
        if (flag == QLatin1String("--help") || flag == QLatin1String("-h")) {
            help = true;
            // Returns before the copy back, so options stays untouched, and arguments after --help
            // are not looked at.
            return true;
        } else if (flag == QLatin1String("--com")) {
            // A missing value and a bad number share this branch; the emptiness test keeps the
            // message that next has already set.
            if (!next(v) || !ParseNumber(v, 1, 255, result.com)) {
                if (error.isEmpty()) error = QStringLiteral("--com takes a number from 1 to 255");
                return false;
            }
        } else if (flag == QLatin1String("--baud")) {
            if (!next(v)) return false;
            // Being in range is not enough, IsSupportedBaud must also accept the rate. result.baud
            // may hold a refused rate here, which does not matter because result is dropped on
            // return.
            if (!ParseNumber(v, 1, 10000000, result.baud) || !IsSupportedBaud(result.baud)) {
                error = QStringLiteral("unsupported baud rate %1").arg(v);
                return false;
            }
        } else if (flag == QLatin1String("--format")) {
            if (!next(v)) return false;
            LineSettings line;
            if (!ParseFormat(v, line)) {
                error = QStringLiteral("bad format %1 (expected P,8,S)").arg(v);
                return false;
            }
            result.format = line.formatText();
        } else if (flag == QLatin1String("--taken")) {
            if (!next(v)) return false;
            // Empty parts are skipped and blanks trimmed, so "3,, 5," adds 3 and 5; a repeated
            // --taken adds to those before it.
            for (const QString& part : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                int address = 0;
                if (!ParseNumber(part.trimmed(), 0, 65535, address)) {
                    error = QStringLiteral("--taken: %1 is not an address from 0 to 65535").arg(part);
                    return false;
                }
                result.takenAddresses.insert(address);
            }
        } else if (flag == QLatin1String("--progress-steps")) {
            if (!next(v)) return false;
            if (!ParseNumber(v, 0, 1000, result.progressSteps)) {
                error = QStringLiteral("--progress-steps takes a number from 0 to 1000");
                return false;
            }
        } else if (flag == QLatin1String("--set")) {
            if (!next(v)) return false;
            // Without an equals sign eq is -1, and left and mid then both return the whole text,
            // so the eq < 0 test below has to refuse it.
            const int eq = v.indexOf(QLatin1Char('='));
            const QString id = v.left(eq).toUpper();
            const QString hex = v.mid(eq + 1).remove(QLatin1Char(' '));
            // The pattern wants whole byte pairs and, with its star, also lets an empty value
            // through. It has to be matched before fromHex, which skips characters that are not
            // hex instead of failing.
            static const QRegularExpression hexPattern(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
            if (eq < 0 || !FindParam(id) || !hexPattern.match(hex).hasMatch()) {
                error = QStringLiteral("--set: expected ID=HEX with a known ParamId, got %1").arg(v);
                return false;
            }
            result.initialValues.insert(id, QByteArray::fromHex(hex.toLatin1()));
        } else if (flag == QLatin1String("--silent-id")) {
            if (!next(v)) return false;
            for (const QString& part : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // Only the form is checked, so an identifier the parameter table does not know can
                // be given too.
                if (!IsParamIdText(part.trimmed())) {
                    error = QStringLiteral("--silent-id: %1 is not a ParamId of six hex digits").arg(part);
                    return false;
                }
                result.faults.silentIds.insert(part.trimmed().toUpper());
            }
        } else if (flag == QLatin1String("--drop-every")) {
            if (!next(v)) return false;
            if (!ParseNumber(v, 1, 1000000, result.faults.dropEvery)) {
                error = QStringLiteral("--drop-every takes a number of at least 1");
                return false;
            }
        } else if (flag == QLatin1String("--corrupt-marker")) {
            result.faults.corruptMarker = true;
        } else if (flag == QLatin1String("--echo-operation")) {
            result.faults.echoOperation = true;
        } else if (flag == QLatin1String("--split-gap")) {
            if (!next(v)) return false;
            if (!ParseNumber(v, 1, 60000, result.faults.splitGapMs)) {
                error = QStringLiteral("--split-gap takes milliseconds from 1 to 60000");
                return false;
            }
        } else if (flag == QLatin1String("--vanish-after")) {
            if (!next(v)) return false;
            // Zero is accepted, unlike for --drop-every: by the usage text's rule the very first
            // request then closes the pseudo-terminal.
            if (!ParseNumber(v, 0, 1000000, result.faults.vanishAfter)) {
                error = QStringLiteral("--vanish-after takes a number of requests");
                return false;
            }
        } else if (flag == QLatin1String("--busy-after")) {
            if (!next(v)) return false;
            const QStringList parts = v.split(QLatin1Char('='));
            // 5=2000 gives busyAfter 5 and busyMs 2000. The split keeps empty parts, so "5=" still
            // has two parts and fails on the empty number.
            if (parts.size() != 2 || !ParseNumber(parts[0], 0, 1000000, result.faults.busyAfter) ||
                !ParseNumber(parts[1], 1, 600000, result.faults.busyMs)) {
                error = QStringLiteral("--busy-after takes N=MS: a number of requests and milliseconds");
                return false;
            }
        } else if (flag == QLatin1String("--damage-id") || flag == QLatin1String("--other-reply")) {
            if (!next(v)) return false;
            const QStringList parts = v.split(QLatin1Char('='));
            if (parts.size() != 2 || !FindParam(parts[0]) || !FindParam(parts[1])) {
                error = QStringLiteral("%1: expected ID=AS with two known ParamIds, got %2").arg(flag, v);
                return false;
            }
            // Both flags fill the same three fields, so only the last of them on the command line
            // takes effect; misreplyValue is what tells the two apart.
            result.faults.misreplyFor = parts[0].toUpper();
            result.faults.misreplyAs = parts[1].toUpper();
            result.faults.misreplyValue = flag == QLatin1String("--other-reply");
        } else if (flag == QLatin1String("--store-other")) {
            if (!next(v)) return false;
            const int eq = v.indexOf(QLatin1Char('='));
            const QString id = v.left(eq).toUpper();
            const QString hex = v.mid(eq + 1).remove(QLatin1Char(' '));
            static const QRegularExpression hexPattern(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
            const ParamSpec* spec = eq < 0 ? nullptr : FindParam(id);
            const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
            // spec is tested first because the size comparison reads through it. The value must be
            // as long as the factory value: for a two-byte parameter, 4 hex digits pass and 2 do
            // not.
            if (!spec || !hexPattern.match(hex).hasMatch() || bytes.size() != spec->factory.size()) {
                error = QStringLiteral(
                            "--store-other: expected ID=HEX with a known ParamId and a whole value of it, "
                            "got %1")
                            .arg(v);
                return false;
            }
            result.faults.storeOther.insert(id, bytes);
        } else if (flag == QLatin1String("--damage-value")) {
            if (!next(v)) return false;
            const QStringList parts = v.split(QLatin1Char('='));
            // -1 stays when no count is given and stands for every read reply; it cannot be typed,
            // as the accepted counts start at 1.
            int times = -1;
            if (parts.isEmpty() || parts.size() > 2 || !FindParam(parts[0]) ||
                (parts.size() == 2 && !ParseNumber(parts[1], 1, 1000000, times))) {
                error = QStringLiteral("--damage-value: expected ID or ID=N with a known ParamId, got %1").arg(v);
                return false;
            }
            result.faults.damageValue.insert(parts[0].toUpper(), times);
        } else if (flag == QLatin1String("--answer-after") || flag == QLatin1String("--min-gap")) {
            if (!next(v)) return false;
            // The reference lets both flags share one range check while each writes its own field,
            // so they can be given together.
            int& ms = flag == QLatin1String("--answer-after") ? result.faults.answerAfterMs : result.faults.minGapMs;
            if (!ParseNumber(v, 1, 60000, ms)) {
                error = QStringLiteral("%1 takes milliseconds from 1 to 60000").arg(flag);
                return false;
            }
        } else if (flag == QLatin1String("--joined")) {
            if (!next(v)) return false;
            if (!FindParam(v)) {
                error = QStringLiteral("--joined: %1 is not a known ParamId").arg(v);
                return false;
            }
            result.faults.joinedFor = v.toUpper();
        } else if (flag == QLatin1String("--trailing-junk")) {
            if (!next(v)) return false;
            if (!ParseNumber(v, 1, 1000, result.faults.trailingJunk)) {
                error = QStringLiteral("--trailing-junk takes a number of bytes from 1 to 1000");
                return false;
            }
        } else if (flag == QLatin1String("--late")) {
            if (!next(v)) return false;
            const QStringList parts = v.split(QLatin1Char('='));
            // One identifier and one delay are held, so a second --late replaces the first.
            if (parts.size() != 2 || !FindParam(parts[0]) || !ParseNumber(parts[1], 1, 60000, result.faults.lateMs)) {
                error = QStringLiteral("--late: expected ID=MS with a known ParamId and 1 to 60000 ms, got %1").arg(v);
                return false;
            }
            result.faults.lateFor = parts[0].toUpper();
        } else {
            error = QStringLiteral("unknown argument %1 (see --help)").arg(flag);
            return false;
        }
    }
    options = result;
    return true;
}

}  // namespace kt83::sim
