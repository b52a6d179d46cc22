/*
 * Exercises the parameter file in three layers: the INI text held in memory, loading and saving
 * the slots of a RunState on disk, and the user commands that choose which file is current. The
 * disk tests work in a temporary folder and provoke failures with permission bits, size limits,
 * links and a killed child process. The command tests replace dialogs and prompts with scripted
 * ones and then look at the shared RunState, the status texts and the number of refreshes. Where
 * root would pass over a permission check, helpers switch to another kind of obstacle or to an
 * unprivileged child process.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <deque>
#include <functional>

#include "paramfile/file_error_text.h"
#include "paramfile/file_ini.h"
#include "paramfile/param_file.h"
#include "paramfile/param_file_commands.h"
#include "paramfile/profile_text.h"
#include "platform/file_dialogs.h"
#include "protocol/run_state.h"
#include "support/scripted_prompts.h"

namespace kt83 {
namespace {

const QString kSection = QStringLiteral("KT83");

QByteArray Gb(const char* hex) { return QByteArray::fromHex(hex); }

// GB2312 codes written out by hand, so the file's bytes are checked against the code page and not
// against the program's own converter.
struct Word {
    QString text;
    QByteArray bytes;
};
// The third word has a blank inside it, byte 20, so the slots that use it also show that blanks
// within a value survive a save and a load.
const Word kWords[] = {
    {QStringLiteral("开启"), Gb("BFAAC6F4")},
    {QStringLiteral("关闭"), Gb("B9D8B1D5")},
    {QStringLiteral("中文 值"), Gb("D6D0CEC420D6B5")},
};

// A file that cannot be opened gives the same empty array as an empty file, so tests that care
// about absence ask QFileInfo instead.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// WriteOnly truncates, so earlier content is replaced. The QFile is closed and flushed on return,
// which lets callers read the file or change its mode straight away.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Root passes over permission bits, so there a folder that is a regular file stands in for a
// read-only one: nobody can create a file inside it.
QString UnwritableFolder(const QTemporaryDir& dir) {
    if (geteuid() == 0) {
        const QString plain = dir.filePath(QStringLiteral("plain"));
        WriteBytes(plain, "not a folder");
        return plain;
    }
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(locked);
    // Mode 0555 still allows listing and entering the folder; it takes away the right to create,
    // rename or delete entries in it.
    chmod(QFile::encodeName(locked).constData(), 0555);
    return locked;
}

// The reason a message gives for a cause: our words and the system's in brackets.
QString Reason(const char* words, int errorNumber) {
    // The bracketed part is asked from the system at run time, so the expected text follows the
    // machine's own wording and language.
    return QString::fromUtf8(words) + QStringLiteral(" [") + qt_error_string(errorNumber) + QLatin1Char(']');
}

// Permission bits bind everyone but root, so as root the body runs as "nobody" in a child process.
// Returns what the body returned, or nullopt when the child could not drop its rights.
constexpr uid_t kNobody = 65534;
// The body runs in a copy of the process: whatever it changes in captured variables is lost, and
// only its returned string and its effects on disk reach the test.
std::optional<QString> RunUnprivileged(const std::function<QString()>& body) {
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    // If fork fails, the code runs on as the parent with child at -1. Its write end is closed
    // below, so the read loop meets end of file at once and the final check returns nullopt.
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The order matters: groups and group id can be changed only while the process still has
        // root's rights, so setuid comes last. A user other than root skips all three and runs the
        // body as itself.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(1);
        const QByteArray answer = body().toUtf8();
        const bool sent = write(channel[1], answer.constData(), answer.size()) == answer.size();
        // _exit keeps the child from returning into the test program, where it would run the
        // remaining tests, flush inherited output a second time and delete the parent's temporary
        // folder.
        _exit(sent ? 0 : 1);
    }
    // While the parent held its own copy of the write end open, read would never report end of
    // file and the loop below would not finish.
    close(channel[1]);
    QByteArray answer;
    char chunk[256];
    // The pipe is drained before waitpid. In the other order, a child whose answer overfills the
    // pipe would block in write while the parent waited for it to exit.
    for (ssize_t got; (got = read(channel[0], chunk, sizeof chunk)) > 0;) answer.append(chunk, got);
    close(channel[0]);
    int status = 0;
    // A failed fork, a death by signal and a non-zero exit all end here, so a partial answer is
    // not taken for the body's result.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(answer);
}

// A folder the unprivileged body owns, with the given mode.
QString OwnedFolder(const QTemporaryDir& dir, const char* name, mode_t mode) {
    const QString folder = dir.filePath(QLatin1String(name));
    QDir().mkpath(folder);
    const QByteArray native = QFile::encodeName(folder);
    // QTemporaryDir gives its folder to the owner alone. Mode 0711 lets the unprivileged user pass
    // through to a known name inside without being able to list the folder.
    chmod(QFile::encodeName(dir.path()).constData(), 0711);
    // Only root has to hand the folder over, since any other user has just created it as its own.
    // The empty string tells the caller that the handover failed.
    if (geteuid() == 0 && chown(native.constData(), kNobody, kNobody) != 0) return QString();
    chmod(native.constData(), mode);
    return folder;
}

// The entries of a folder, hidden ones and links included.
QStringList Entries(const QString& folder) {
    // QDir::System brings in links whose target is missing and special files. Sorting by name
    // gives a fixed order, which the tests rely on when they compare whole lists or index into
    // them.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// --- the INI text ---------------------------------------------------------------------------

struct LookupCase {
    const char* name;
    QByteArray file;
    QString section;
    QString key;
    // nullopt means that the key is not found. An empty string is a different result: the key is
    // there with nothing after the equals sign.
    std::optional<QString> value;
};

// Names match whole, so 00 is not 0, and the first equals sign splits the line, so 0=a=b gives
// a=b. Only the first section of a name is searched: a key that stands in a second [KT83] is not
// found.
TEST(ProfileText, LookupIgnoresCaseAndBlanksAndTakesTheFirstMatch) {
    const LookupCase cases[] = {
        {"plain", "[KT83]\r\n0=a\r\n", kSection, "0", QStringLiteral("a")},
        {"section case", "[kt83]\r\n0=a\r\n", kSection, "0", QStringLiteral("a")},
        {"key case", "[KT83]\r\nMode=x\r\n", kSection, "MODE", QStringLiteral("x")},
        {"blanks everywhere", "  [ KT83 ]  \r\n \t 7 \t=  v a \t\r\n", kSection, "7", QStringLiteral("v a")},
        {"blanks in the asked name", "[KT83]\r\n7=x\r\n", " kt83 ", " 7 ", QStringLiteral("x")},
        {"LF line ends", "[KT83]\n1=b\n2=c", kSection, "2", QStringLiteral("c")},
        {"equals sign in the value", "[KT83]\r\n0=a=b\r\n", kSection, "0", QStringLiteral("a=b")},
        {"empty value", "[KT83]\r\n0=\r\n", kSection, "0", QString("")},
        {"first of two keys", "[KT83]\r\n0=one\r\n0=two\r\n", kSection, "0", QStringLiteral("one")},
        {"first of two sections", "[KT83]\r\n1=x\r\n[KT83]\r\n0=late\r\n", kSection, "0", std::nullopt},
        {"key of another section", "[Other]\r\n0=x\r\n[KT83]\r\n1=y\r\n", kSection, "0", std::nullopt},
        {"key before any section", "0=x\r\n[KT83]\r\n", kSection, "0", std::nullopt},
        {"missing section", "[Other]\r\n0=x\r\n", kSection, "0", std::nullopt},
        {"longer key", "[KT83]\r\n00=x\r\n", kSection, "0", std::nullopt},
        {"comment line", "[KT83]\r\n;0=x\r\n", kSection, "0", std::nullopt},
        {"line without equals sign", "[KT83]\r\n0\r\n", kSection, "0", std::nullopt},
        {"Chinese value", "[KT83]\r\n4=" + Gb("BFAAC6F4") + "\r\n", kSection, "4", QStringLiteral("开启")},
        {"Chinese section", "[" + Gb("D6D0CEC4") + "]\r\nA=1\r\n", QStringLiteral("中文"), "a", QStringLiteral("1")},
    };
    for (const LookupCase& c : cases) {
        EXPECT_EQ(ProfileText(c.file).value(c.section, c.key), c.value) << c.name;
    }
}

struct WriteCase {
    const char* name;
    QByteArray before;
    QString key;
    QByteArray after;
};

// The changed line is written without blanks around the equals sign and ends in CR LF, even in a
// file with LF line ends. Where the line before it has no line end, one is supplied first:
// "B=keep" at the end of the file becomes "B=keep", CR LF, "5=new", CR LF.
TEST(ProfileText, WriteChangesOnlyTheLineOfItsKey) {
    // The head carries a comment and a key 0 in another section, and must come out byte for byte.
    // A write that strayed outside its section would show here.
    const QByteArray head = "; made by hand\r\n[Other]\r\n0=other\r\n";
    const WriteCase cases[] = {
        {"replaced in place, spelling of the key kept", head + "[kt83]\r\n  A  = old \r\nB=keep\r\n\r\n[Tail]\ny=2",
         "a", head + "[kt83]\r\nA=new\r\nB=keep\r\n\r\n[Tail]\ny=2"},
        {"added after the section's last line, before blank lines", head + "[KT83]\r\nB=keep\r\n\r\n[Tail]\r\n", "5",
         head + "[KT83]\r\nB=keep\r\n5=new\r\n\r\n[Tail]\r\n"},
        {"added to a section that ends the file without a line end", "[KT83]\nB=keep", "5",
         "[KT83]\nB=keep\r\n5=new\r\n"},
        {"section appended at the end", head + "last line", "5", head + "last line\r\n[KT83]\r\n5=new\r\n"},
        {"new file", "", "5", "[KT83]\r\n5=new\r\n"},
    };
    for (const WriteCase& c : cases) {
        ProfileText text(c.before);
        text.setValue(kSection, c.key, QStringLiteral("new"));
        EXPECT_EQ(text.bytes(), c.after) << c.name;
    }
}

TEST(ProfileText, ValueNeverBreaksTheFilesLines) {
    ProfileText text("[KT83]\r\n0=x\r\n1=y\r\n");
    // CR, LF and the zero character each turn into one blank, so the CR LF after a leaves two. The
    // zero character is added separately because a C string literal passed without a length would
    // end at it.
    text.setValue(kSection, "0", QString::fromUtf8("a\r\nb\nc", 6) + QChar(0) + QStringLiteral("d"));
    EXPECT_EQ(text.bytes(), QByteArray("[KT83]\r\n0=a  b c d\r\n1=y\r\n"));
    // Parsing the result again shows that key 1 still stands on a line of its own after the
    // hostile value.
    EXPECT_EQ(ProfileText(text.bytes()).value(kSection, "1"), QStringLiteral("y"));
}

// --- the parameter file on disk -------------------------------------------------------------

class ParamFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Only the path and the flag are set; the file itself does not exist until a test writes
        // or saves it.
        state.paramFilePath = file;
        state.paramFileOpen = true;
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    QTemporaryDir dir;
    // Built from dir, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    const QString file = dir.filePath(QStringLiteral("SN0001.KT83"));
    RunState state;
};

TEST_F(ParamFileTest, AllFiftySlotsRoundTripAsGb2312WithCrLf) {
    QByteArray expected = "[KT83]\r\n";
    for (int n = 0; n < kParamSlotCount; ++n) {
        // Slot n gets a word picked by n % 3 with its own number behind it, so no two slots are
        // alike. Slot 4 holds 关闭4, and its line is 4=, the bytes B9D8B1D5, the digit 4 and CR LF.
        const Word& w = kWords[n % 3];
        state.paramText[n] = w.text + QString::number(n);
        expected += QByteArray::number(n) + '=' + w.bytes + QByteArray::number(n) + "\r\n";
    }
    ASSERT_EQ(SaveParamFile(state), std::nullopt);
    // Comparing raw bytes also pins down the key order, the line ends and the code page, which
    // loading the file back could not show.
    EXPECT_EQ(ReadBytes(file), expected);

    RunState loaded;
    loaded.paramFilePath = file;
    ASSERT_EQ(LoadParamFile(loaded), std::nullopt);
    EXPECT_EQ(loaded.paramText, state.paramText);
}

TEST_F(ParamFileTest, EmptySlotsAreWrittenAsEmptyValuesAndLoadAsNothing) {
    // A new RunState already has text in some slots, such as kOff in slot 25, so they are cleared
    // before the one value is set.
    state.paramText.fill(QString());
    state.paramText[29] = QStringLiteral("300");
    ASSERT_EQ(SaveParamFile(state), std::nullopt);
    const QByteArray bytes = ReadBytes(file);
    EXPECT_TRUE(bytes.contains("\r\n28=\r\n29=300\r\n30=\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n49=\r\n"));

    RunState loaded;
    loaded.paramFilePath = file;
    // The file holds 3= and 25= with nothing behind them. An empty value does not overwrite a
    // slot, so slot 3 keeps this text and slot 25 its initial kOff.
    loaded.paramText[3] = QStringLiteral("kept");
    ASSERT_EQ(LoadParamFile(loaded), std::nullopt);
    EXPECT_EQ(loaded.paramText[3], QStringLiteral("kept"));
    EXPECT_EQ(loaded.paramText[25], kOff);
    EXPECT_EQ(loaded.paramText[29], QStringLiteral("300"));
}

TEST_F(ParamFileTest, SaveKeepsCommentsOtherSectionsAndExtraKeys) {
    ASSERT_TRUE(WriteBytes(file, "; parameters of the roof unit\r\n[Site]\r\nname=" + Gb("D6D0CEC4") +
                                     "\r\n\r\n[kt83]\r\n 3 = old \r\nExtra=keep\n\r\n[Tail]\r\ny=2"));
    state.paramText.fill(QString());
    state.paramText[3] = QStringLiteral("开启");
    ASSERT_EQ(SaveParamFile(state), std::nullopt);

    // Key 3 is replaced where it stands and is therefore left out here. The other 49 keys are
    // added in number order after Extra=keep, the section's last line, and before the blank line
    // that follows it.
    QByteArray keys;
    for (int n = 0; n < kParamSlotCount; ++n) {
        if (n != 3) keys += QByteArray::number(n) + "=\r\n";
    }
    EXPECT_EQ(ReadBytes(file), "; parameters of the roof unit\r\n[Site]\r\nname=" + Gb("D6D0CEC4") +
                                   "\r\n\r\n[kt83]\r\n3=" + Gb("BFAAC6F4") + "\r\nExtra=keep\n" + keys +
                                   "\r\n[Tail]\r\ny=2");
}

TEST_F(ParamFileTest, FileWithKeysZeroToNineLeavesTheOtherSlots) {
    QByteArray bytes = "[KT83]\r\n";
    for (int n = 0; n < 10; ++n) bytes += QByteArray::number(n) + "=f" + QByteArray::number(n) + "\r\n";
    bytes += "9=  \r\n";  // a second, blank 9 is never reached: the first key wins
    ASSERT_TRUE(WriteBytes(file, bytes));
    // A different text in each slot reveals a value that lands in the wrong one, as well as a slot
    // that is cleared although the file has no key for it.
    for (int n = 0; n < kParamSlotCount; ++n) state.paramText[n] = QStringLiteral("before %1").arg(n);

    ASSERT_EQ(LoadParamFile(state), std::nullopt);
    for (int n = 0; n < kParamSlotCount; ++n) {
        EXPECT_EQ(state.paramText[n], n < 10 ? QStringLiteral("f%1").arg(n) : QStringLiteral("before %1").arg(n)) << n;
    }
}

TEST_F(ParamFileTest, LongValuesLoadCutTo250Bytes) {
    struct Case {
        const char* name;
        QByteArray value;
        QString loaded;
    };
    // The single leading byte moves the two-byte characters to odd offsets, so the 250-byte bound
    // falls inside one. Without it 125 characters would fill the bound exactly and no character
    // would be cut.
    QByteArray chinese = "a";
    for (int i = 0; i < 150; ++i) chinese += Gb("D6D0");
    const Case cases[] = {
        {"300 ASCII bytes", QByteArray(300, 'x'), QString(250, QLatin1Char('x'))},
        // 1 + 124 * 2 = 249 bytes: the 125th character would end at byte 251.
        {"Chinese cut through a character", chinese, QStringLiteral("a") + QString(124, QChar(0x4E2D))},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteBytes(file, "[KT83]\r\n1=" + c.value + "\r\n"));
        // Cutting a long value is not an error: the load reports success and the slot holds the
        // shortened text.
        ASSERT_EQ(LoadParamFile(state), std::nullopt);
        EXPECT_EQ(state.paramText[1], c.loaded) << c.name;
    }
}

TEST_F(ParamFileTest, MissingFileIsNoErrorAndUnreadableFileIsOne) {
    state.paramText[1] = QStringLiteral("kept");
    // The file has not been created yet, and a load from it succeeds without touching the slots.
    EXPECT_EQ(LoadParamFile(state), std::nullopt);
    EXPECT_EQ(state.paramText[1], QStringLiteral("kept"));

    // A folder in the file's place cannot be read as a file by root either, so this case needs no
    // change of user.
    ASSERT_TRUE(QDir().mkdir(file));
    const std::optional<ParamFileError> error = LoadParamFile(state);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->path, file);
    EXPECT_EQ(error->reason, Reason("这是一个文件夹", EISDIR));
    // The routine returns an optional error, so a true result means that the save was refused. The
    // folder must still be there afterwards.
    EXPECT_TRUE(SaveParamFile(state));
    EXPECT_TRUE(QFileInfo(file).isDir());
}

// A parameter file is about a kilobyte: reading stops one byte past the bound, so that an endless
// source ends at once, and more than the bound is refused in the file error's words.
TEST_F(ParamFileTest, ReadingStopsAtTheBoundAndRefusesMore) {
    const QByteArray section = "[KT83]\r\n1=value\r\n";
    // The semicolons form one long comment line that fills the file to exactly kParamFileLimit
    // bytes, so size is the only thing that separates the accepted file from the refused one.
    const QByteArray atBound = section + QByteArray(kParamFileLimit - section.size(), ';');
    const QString tooLarge = QStringLiteral("文件过大：参数文件不超过 1 MiB [") + qt_error_string(EFBIG) + ']';
    struct Case {
        const char* name;
        QString path;
        FileReadResult result;
    };
    ASSERT_TRUE(WriteBytes(file, atBound));
    const QString over = dir.filePath(QStringLiteral("over.KT83"));
    ASSERT_TRUE(WriteBytes(over, atBound + ';'));
    const Case cases[] = {
        {"exactly the bound", file, FileReadResult::Read},
        {"one byte more", over, FileReadResult::Failed},
        {"an endless source", QStringLiteral("/dev/zero"), FileReadResult::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes;
        QString reason;
        EXPECT_EQ(ReadWholeFile(c.path, bytes, reason), c.result);
        EXPECT_LE(bytes.size(), kParamFileLimit + 1);
        EXPECT_EQ(reason, c.result == FileReadResult::Read ? QString() : tooLarge);
    }

    // The window's routines refuse it too and leave the slots as they were.
    state.paramFilePath = over;
    state.paramText[1] = QStringLiteral("kept");
    const std::optional<ParamFileError> error = LoadParamFile(state);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason, tooLarge);
    EXPECT_EQ(state.paramText[1], QStringLiteral("kept"));
    // A save would keep only the first megabyte of the other lines: refused as well.
    EXPECT_TRUE(SaveParamFile(state));
    // The size is still one byte over the bound, so the refused save has neither shortened nor
    // replaced the file.
    EXPECT_EQ(QFileInfo(over).size(), kParamFileLimit + 1);

    // Standard input is held to the same bound by its reader; the check is the same.
    QString reason;
    EXPECT_EQ(WithinParamFileLimit(atBound, reason), FileReadResult::Read);
    EXPECT_EQ(WithinParamFileLimit(atBound + ';', reason), FileReadResult::Failed);
    EXPECT_EQ(reason, tooLarge);
}

TEST_F(ParamFileTest, SaveKilledHalfwayLeavesTheOldFileAndALaterSaveWorks) {
    state.paramText.fill(QStringLiteral("old"));
    ASSERT_EQ(SaveParamFile(state), std::nullopt);
    const QByteArray old = ReadBytes(file);
    state.paramText.fill(QStringLiteral("新的值"));

    // The child is killed by the file-size limit while the new text is being written.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // SIGXFSZ ends a process with a core dump by default; the zero limit keeps the child from
        // writing one.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        rlimit size{};
        getrlimit(RLIMIT_FSIZE, &size);
        // Fifty lines of at least ten bytes each need far more than 64 bytes, so the limit is hit
        // while the file is being written.
        size.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &size);
        // If the parent ignored the signal, the child would inherit that and get a failed write
        // instead of being killed, which is the case of the refused save further down.
        signal(SIGXFSZ, SIG_DFL);
        SaveParamFile(state);
        // Reached only if the save was not interrupted; the parent then stops at its check for the
        // signal.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the save was not interrupted";
    EXPECT_EQ(ReadBytes(file), old);
    const QStringList leftBehind = Entries(dir.path());
    // The file's own name is the beginning of the temporary's name and so sorts first, which makes
    // entry 1 the temporary. The assertion on the size has to come before that index is used.
    ASSERT_EQ(leftBehind.size(), 2) << leftBehind.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(leftBehind[1].contains(QRegularExpression(QStringLiteral("^SN0001\\.KT83\\.kt83tmp-[A-Za-z0-9]{6}$"))))
        << leftBehind[1].toStdString();

    // The next save of the file clears away what the killed one left.
    ASSERT_EQ(SaveParamFile(state), std::nullopt);
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("SN0001.KT83")});
    RunState loaded;
    loaded.paramFilePath = file;
    ASSERT_EQ(LoadParamFile(loaded), std::nullopt);
    EXPECT_EQ(loaded.paramText, state.paramText);
}

TEST_F(ParamFileTest, SaveRemovesOnlyItsOwnStaleTemporaries) {
    // The link made below points here. Its content is checked at the end to show that the clean-up
    // did not reach through the link.
    const QString outside = path("outside.txt");
    ASSERT_TRUE(WriteBytes(outside, "keep"));
    const QStringList foreign = {
        "SN0001.KT83.aB3xYz",           // not our naming
        "SN0001.KT83.kt83tmp-aB3xY",    // one character short
        "SN0001.KT83.kt83tmp-aB3xY90",  // one too many
        "SN0001.KT83.kt83tmp-aB3x_9",   // not a letter or digit
        "SN0001.KT83.kt83tmp-",         // no tag at all
        "sn0001.KT83.kt83tmp-aB3xY9",   // another file's name
        "SN0002.KT83.kt83tmp-aB3xY9",   // another file's temporary
        "xSN0001.KT83.kt83tmp-aB3xY9",  // another file's temporary
    };
    for (const QString& name : foreign) ASSERT_TRUE(WriteBytes(dir.filePath(name), "foreign"));
    // Folder and LinkTo are six letters each, so both names fit the pattern of a temporary
    // completely. What must spare them is that one is a folder and the other a link.
    ASSERT_TRUE(QDir().mkdir(path("SN0001.KT83.kt83tmp-Folder")));
    ASSERT_EQ(symlink(QFile::encodeName(outside).constData(),
                      QFile::encodeName(path("SN0001.KT83.kt83tmp-LinkTo")).constData()),
              0);
    // A temporary that a save running beside this one is still writing.
    ASSERT_TRUE(WriteBytes(path("SN0001.KT83.kt83tmp-Busy01"), "[KT83]\r\n"));
    QFile busy(path("SN0001.KT83.kt83tmp-Busy01"));
    ASSERT_TRUE(busy.open(QIODevice::ReadOnly));
    // A flock lock belongs to the open file and not to the process, so it also stands against the
    // save that this same process makes below.
    ASSERT_EQ(flock(busy.handle(), LOCK_EX), 0);
    // Regular files with a fitting name and no lock on them: these two must disappear, so they are
    // missing from the expected list.
    for (const char* name : {"SN0001.KT83.kt83tmp-aB3xY9", "SN0001.KT83.kt83tmp-000000"}) {
        ASSERT_TRUE(WriteBytes(path(name), "[KT83]\r\n0=half"));
    }

    ASSERT_EQ(SaveParamFile(state), std::nullopt);
    QStringList expected = foreign;
    expected << "SN0001.KT83"
             << "SN0001.KT83.kt83tmp-Busy01"
             << "SN0001.KT83.kt83tmp-Folder"
             << "SN0001.KT83.kt83tmp-LinkTo"
             << "outside.txt";
    // Entries returns its names sorted, so the expected list needs the same order before the two
    // can be compared.
    expected.sort();
    EXPECT_EQ(Entries(dir.path()), expected);
    EXPECT_EQ(ReadBytes(outside), QByteArray("keep"));
}

TEST_F(ParamFileTest, SaveThroughALinkKeepsTheLinkAndThePermissions) {
    const QString real = path("real.KT83");
    ASSERT_TRUE(WriteBytes(real, "[KT83]\r\n"));
    // New files do not usually get mode 0640, so a save that put a file with default permissions
    // in place of the old one would show.
    ASSERT_EQ(chmod(QFile::encodeName(real).constData(), 0640), 0);
    // The link holds a relative target, which is resolved from the link's own folder and not from
    // the working directory of the test.
    ASSERT_EQ(symlink("real.KT83", QFile::encodeName(file).constData()), 0);
    state.paramText[1] = QStringLiteral("through");
    ASSERT_EQ(SaveParamFile(state), std::nullopt);
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_TRUE(ReadBytes(real).contains("\r\n1=through\r\n"));
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(real).constData(), &info), 0);
    // The mask drops the file type bits from st_mode and keeps the permission bits together with
    // setuid, setgid and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ParamFileTest, RefusedSaveIsReportedAndTheOldFileStays) {
    state.paramText.fill(QStringLiteral("old"));
    ASSERT_EQ(SaveParamFile(state), std::nullopt);
    const QByteArray old = ReadBytes(file);
    state.paramText.fill(QStringLiteral("new"));

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 64;
    // With the signal ignored, a write past the limit fails with EFBIG and the process lives on,
    // so the save can report the cause instead of being killed.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const std::optional<ParamFileError> error = SaveParamFile(state);
    // The limit and the handler apply to the whole test program. They are put back before the
    // first assertion, because a failed ASSERT leaves the function and would carry the limit into
    // the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(error);
    EXPECT_EQ(error->path, file);
    EXPECT_EQ(error->reason, Reason("文件过大", EFBIG));
    EXPECT_EQ(ReadBytes(file), old);
    // A save that fails but keeps running removes its own temporary at once; only a killed one
    // leaves it for the next save.
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("SN0001.KT83")});
}

TEST(FileErrorText, CommonCausesInChineseWithTheSystemsText) {
    // Some causes share one wording, such as ENOSPC and EDQUOT; the system's text in brackets
    // still tells them apart.
    const std::pair<int, const char*> cases[] = {
        {ENOSPC, "磁盘空间不足"}, {EDQUOT, "磁盘空间不足"},     {EROFS, "磁盘为只读"},   {EACCES, "没有权限"},
        {EPERM, "没有权限"},      {ENOENT, "路径不存在"},       {ENOTDIR, "路径不存在"}, {EISDIR, "这是一个文件夹"},
        {EFBIG, "文件过大"},      {ENAMETOOLONG, "文件名过长"}, {EIO, "磁盘读写出错"},
    };
    for (const auto& [error, words] : cases) EXPECT_EQ(FileErrorText(error), Reason(words, error)) << words;
    // An uncommon cause keeps the system's words alone rather than a vague one of ours.
    EXPECT_EQ(FileErrorText(EMFILE), qt_error_string(EMFILE));
    // Two empty strings would also be equal, so this shows that the comparison above had a text to
    // compare.
    EXPECT_FALSE(qt_error_string(EMFILE).isEmpty());
}

TEST_F(ParamFileTest, RefusalsOfTheFileSystemAreReportedInChinese) {
    struct Case {
        const char* name;
        mode_t folderMode;
        // Replacing a file by a rename needs rights on the folder alone, so a 0444 file in a 0755
        // folder would not stop it. This case requires the save to refuse such a file all the
        // same.
        bool readOnlyFile;
        QString reason;
        bool written;  // the new text is in the file although the save is not confirmed
    };
    const Case cases[] = {
        {"read-only folder", 0555, false, Reason("没有权限", EACCES), false},
        {"read-only file", 0755, true, Reason("文件为只读", EACCES), false},
        // The rename cannot be made lasting when the folder cannot be opened to sync it.
        {"folder that cannot be listed", 0333, false, Reason("未能确认已写入磁盘", EACCES), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The folder starts with mode 0755 so that the target can be created in it, and gets the
        // mode of the case afterwards. A numbered folder for each case keeps their files and modes
        // apart.
        const QString folder = OwnedFolder(dir, QByteArray::number(++n).constData(), 0755);
        ASSERT_FALSE(folder.isEmpty()) << c.name;
        const QString target = folder + QStringLiteral("/SN0001.KT83");
        ASSERT_TRUE(WriteBytes(target, "[KT83]\r\n0=old\r\n"));
        // Root created the target, so it is handed to the unprivileged user as well; the mode set
        // next then applies to that user as the owner.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(QFile::encodeName(target).constData(), kNobody, kNobody), 0);
        }
        chmod(QFile::encodeName(target).constData(), c.readOnlyFile ? 0444 : 0644);
        chmod(QFile::encodeName(folder).constData(), c.folderMode);

        // The save happens in the child, so its outcome has to travel back as text. No row expects
        // "saved", so a save that reports no error fails the comparison in each case.
        const std::optional<QString> reason = RunUnprivileged([&] {
            RunState s;
            s.paramFilePath = target;
            s.paramFileOpen = true;
            s.paramText[0] = QStringLiteral("new");
            const std::optional<ParamFileError> error = SaveParamFile(s);
            return error ? error->reason : QStringLiteral("saved");
        });
        // The rights come back before anything else, because the folder must be listed below and
        // deleted at the end, also when the next line skips the test.
        chmod(QFile::encodeName(folder).constData(), 0755);
        if (!reason) GTEST_SKIP() << "cannot run without the rights of root";
        EXPECT_EQ(*reason, c.reason) << c.name;
        EXPECT_EQ(ReadBytes(target).contains("0=new"), c.written) << c.name;
        EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("SN0001.KT83")}) << c.name;
    }
}

TEST_F(ParamFileTest, ProfileRoutinesReadAnyFileAndWriteOnlyTheCurrentOne) {
    ASSERT_TRUE(WriteBytes(file, "[KT83]\r\n1=x\r\n2= \r\n"));
    // Reading works from the path alone; the flag matters for writing, which is refused below
    // while it is false.
    state.paramFileOpen = false;
    const ProfileValue one = ReadProfileValue(state, kSection, "1");
    EXPECT_TRUE(one.found);
    EXPECT_EQ(one.value, QStringLiteral("x"));
    // Key 2 is present but blank, and at this level that counts as not found, although ProfileText
    // itself tells an empty value from a missing key.
    EXPECT_FALSE(ReadProfileValue(state, kSection, "2").found);
    EXPECT_FALSE(ReadProfileValue(state, kSection, "3").found);

    EXPECT_FALSE(WriteProfileValue(state, kSection, "3", QStringLiteral("y")));
    EXPECT_EQ(ReadBytes(file), QByteArray("[KT83]\r\n1=x\r\n2= \r\n"));

    state.paramFileOpen = true;
    EXPECT_TRUE(WriteProfileValue(state, kSection, "3", QStringLiteral("关闭")));
    EXPECT_EQ(ReadBytes(file), "[KT83]\r\n1=x\r\n2= \r\n3=" + Gb("B9D8B1D5") + "\r\n");

    state.paramFilePath = UnwritableFolder(dir) + QStringLiteral("/SN0002.KT83");
    EXPECT_FALSE(WriteProfileValue(state, kSection, "3", QStringLiteral("y")));
}

// --- the four file commands -----------------------------------------------------------------

// Answers the file dialogs by script and records how each was asked.
class ScriptedFileDialogs : public FileDialogs {
public:
    struct Asked {
        bool save;
        QString title;
        QString filter;
        QString preset;
    };
    // Both dialogs record the question before they take an answer, so a cancelled dialog is
    // counted in asked too.
    std::optional<QString> openFileName(const QString& title, const QString& filter, const QString& preset) override {
        asked.push_back({false, title, filter, preset});
        return next();
    }
    std::optional<QString> saveFileName(const QString& title, const QString& filter, const QString& preset) override {
        asked.push_back({true, title, filter, preset});
        return next();
    }
    std::deque<std::optional<QString>> answers;  // cancelled when empty
    std::vector<Asked> asked;

private:
    // Answers are used up from the front. With none left the dialog counts as cancelled, so a
    // command that asks once too often returns and is noticed through the size of asked.
    std::optional<QString> next() {
        if (answers.empty()) return std::nullopt;
        std::optional<QString> a = answers.front();
        answers.pop_front();
        return a;
    }
};

class ParamFileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The callbacks log what the commands report, so the tests can check how often a status
        // text was set or a refresh was requested and not only the last state.
        commands.setStatusText([this](const QString& text) { statusTexts << text; });
        commands.setRefreshPages([this] { ++refreshes; });
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    RunState state;
    ScriptedFileDialogs dialogs;
    test::ScriptedPrompts prompts;
    // Declared after state, dialogs and prompts because it is built from them. It works on these
    // same objects, so a test can change a slot directly and the next command sees it.
    ParamFileCommands commands{state, dialogs, prompts};
    QStringList statusTexts;
    int refreshes = 0;
};

TEST_F(ParamFileCommandsTest, CancelChangesNothing) {
    const QString current = path("SN0001.KT83");
    state.paramFilePath = current;
    state.paramFileOpen = true;
    // The preset file name is made from slot 29, so the value 1 becomes SN0001 in the "new" row.
    state.paramText[29] = QStringLiteral("1");
    ASSERT_TRUE(WriteBytes(current, "[KT83]\r\n1=from file\r\n"));
    const auto before = state.paramText;

    struct Case {
        const char* name;
        bool (ParamFileCommands::*command)();
        bool save;
        QString title;
        QString preset;
    };
    // The "new" command asks through the open dialog, hence false in its save column, and is the
    // only one of the three that offers a preset here.
    const Case cases[] = {
        {"new", &ParamFileCommands::newFile, false, QStringLiteral("新建"), QStringLiteral("SN0001")},
        {"open", &ParamFileCommands::openFile, false, QStringLiteral("打开"), QString()},
        {"save as", &ParamFileCommands::saveAsFile, true, QStringLiteral("另存"), QString()},
    };
    for (const Case& c : cases) {
        dialogs.asked.clear();
        // No answers are scripted in this test, so each dialog comes back cancelled and the
        // command must return false.
        EXPECT_FALSE((commands.*c.command)()) << c.name;
        ASSERT_EQ(dialogs.asked.size(), 1u) << c.name;
        EXPECT_EQ(dialogs.asked[0].save, c.save) << c.name;
        EXPECT_EQ(dialogs.asked[0].title, c.title) << c.name;
        EXPECT_EQ(dialogs.asked[0].filter, QStringLiteral("KT83DataFile(*.KT83)")) << c.name;
        EXPECT_EQ(dialogs.asked[0].preset, c.preset) << c.name;
    }
    EXPECT_EQ(state.paramFilePath, current);
    EXPECT_TRUE(state.paramFileOpen);
    EXPECT_EQ(state.paramText, before);
    EXPECT_EQ(ReadBytes(current), QByteArray("[KT83]\r\n1=from file\r\n"));
    EXPECT_TRUE(statusTexts.isEmpty());
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ParamFileCommandsTest, NewAndSavePresetTheIdentityAddress) {
    // Slot 29 is read as a decimal number, and its low 16 bits become four upper-case hex digits
    // behind SN: 300 is 012C, and 70000 - 65536 = 4464 is 1170. Blanks around the number are
    // accepted. An empty text, a fraction, letters or a number too large to read gives an empty
    // preset.
    const std::pair<QString, QString> cases[] = {
        {"1", "SN0001"}, {"300", "SN012C"}, {"65535", "SNFFFF"}, {"70000", "SN1170"},          {" 12 ", "SN000C"},
        {"", ""},        {"abc", ""},       {"1.5", ""},         {"99999999999999999999", ""},
    };
    for (const auto& [address, preset] : cases) {
        state.paramText[29] = address;
        dialogs.asked.clear();
        commands.newFile();
        commands.saveFile();
        // One dialog comes from newFile and one from saveFile. Both are cancelled, so no file
        // becomes current and saveFile has to ask again on each round.
        ASSERT_EQ(dialogs.asked.size(), 2u);
        EXPECT_EQ(dialogs.asked[0].preset, preset) << address.toStdString();
        EXPECT_EQ(dialogs.asked[1].title, QStringLiteral("保存"));
        EXPECT_EQ(dialogs.asked[1].preset, preset) << address.toStdString();
    }
    EXPECT_FALSE(state.paramFileOpen);
}

TEST_F(ParamFileCommandsTest, NewMakesTheFileCurrentWithoutTouchingIt) {
    dialogs.answers = {path("SN0001")};
    ASSERT_TRUE(commands.newFile());
    EXPECT_EQ(state.paramFilePath, path("SN0001.KT83"));
    EXPECT_TRUE(state.paramFileOpen);
    // The status text shows the bare name without folder and extension, while the path in the
    // state has .KT83 added to what was typed.
    EXPECT_EQ(statusTexts, QStringList{QStringLiteral("参数来源：文件 SN0001")});
    // The command only records the path; nothing is on disk until something is saved.
    EXPECT_FALSE(QFileInfo::exists(state.paramFilePath));
    EXPECT_EQ(refreshes, 0);

    // The first set after it creates the file.
    state.paramText[4] = QStringLiteral("开启");
    ASSERT_TRUE(commands.saveFile());
    // Still the one dialog of newFile: the save found a current file and went straight to it.
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_TRUE(ReadBytes(path("SN0001.KT83")).contains("\r\n4=" + Gb("BFAAC6F4") + "\r\n"));
}

TEST_F(ParamFileCommandsTest, OpenLoadsRefreshesAndShowsTheFile) {
    ASSERT_TRUE(WriteBytes(path("SN012C.KT83"), "[KT83]\r\n29=300\r\n4=" + Gb("B9D8B1D5") + "\r\n"));
    state.paramText[5] = QStringLiteral("kept");
    // Typed without the extension.
    dialogs.answers = {path("SN012C")};
    ASSERT_TRUE(commands.openFile());
    EXPECT_EQ(state.paramFilePath, path("SN012C.KT83"));
    EXPECT_TRUE(state.paramFileOpen);
    EXPECT_EQ(state.paramText[29], QStringLiteral("300"));
    EXPECT_EQ(state.paramText[4], QStringLiteral("关闭"));
    EXPECT_EQ(state.paramText[5], QStringLiteral("kept"));
    // Loading changes slots, so the pages are refreshed once. A new file leaves the slots as they
    // are and asks for no refresh.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(statusTexts, QStringList{QStringLiteral("参数来源：文件 SN012C")});
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ParamFileCommandsTest, OpenOfAFileThatDoesNotExistYetMakesItCurrent) {
    state.paramText[5] = QStringLiteral("kept");
    dialogs.answers = {path("fresh.KT83")};
    // LoadParamFile treats a missing file as no error, so the command runs through to the refresh
    // and shows no message.
    ASSERT_TRUE(commands.openFile());
    EXPECT_EQ(state.paramFilePath, path("fresh.KT83"));
    EXPECT_EQ(state.paramText[5], QStringLiteral("kept"));
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ParamFileCommandsTest, UnreadableFileIsNotMadeCurrent) {
    state.paramFilePath = path("SN0001.KT83");
    state.paramFileOpen = true;
    // The folder's name already ends in .KT83, so it is used as chosen and the load fails with
    // EISDIR.
    ASSERT_TRUE(QDir().mkdir(path("folder.KT83")));
    dialogs.answers = {path("folder.KT83")};

    EXPECT_FALSE(commands.openFile());
    EXPECT_EQ(prompts.texts(),
              QStringList{QStringLiteral("文件打开失败：") + path("folder.KT83") + QStringLiteral("（") +
                          Reason("这是一个文件夹", EISDIR) + QStringLiteral("）")});
    // The chosen path does not stay in the state after a failed load; the previous file is still
    // the current one, and neither a refresh nor a status text follows.
    EXPECT_EQ(state.paramFilePath, path("SN0001.KT83"));
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(statusTexts.isEmpty());
}

TEST_F(ParamFileCommandsTest, OpenOfAFileBeyondTheBoundNamesItAndChangesNothing) {
    state.paramFilePath = path("SN0001.KT83");
    state.paramFileOpen = true;
    state.paramText[1] = QStringLiteral("kept");
    const QString huge = path("huge.KT83");
    ASSERT_TRUE(WriteBytes(huge, "[KT83]\r\n1=new\r\n" + QByteArray(kParamFileLimit, ';')));
    // /dev/zero reports no useful size of its own, so the bound has to hold while reading. The
    // message names it as chosen, without .KT83 added.
    for (const QString& chosen : {huge, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(chosen.toStdString());
        prompts.shown.clear();
        dialogs.answers = {chosen};
        EXPECT_FALSE(commands.openFile());
        EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("文件打开失败：") + chosen + QStringLiteral("（") +
                                               Reason("文件过大：参数文件不超过 1 MiB", EFBIG) + QStringLiteral("）")});
        EXPECT_EQ(state.paramFilePath, path("SN0001.KT83"));
        EXPECT_EQ(state.paramText[1], QStringLiteral("kept"));
        EXPECT_EQ(refreshes, 0);
        EXPECT_TRUE(statusTexts.isEmpty());
    }
}

TEST_F(ParamFileCommandsTest, SaveWithoutACurrentFileAsksOnceAndWritesAllKeys) {
    state.paramText[29] = QStringLiteral("300");
    dialogs.answers = {path("SN012C")};
    ASSERT_TRUE(commands.saveFile());
    EXPECT_EQ(state.paramFilePath, path("SN012C.KT83"));
    EXPECT_TRUE(state.paramFileOpen);
    EXPECT_EQ(statusTexts, QStringList{QStringLiteral("参数来源：文件 SN012C")});
    RunState loaded;
    loaded.paramFilePath = state.paramFilePath;
    for (int n = 0; n < kParamSlotCount; ++n) {
        // The value is compared and not the found flag, because empty slots are saved as blank
        // values and those read back as not found.
        EXPECT_EQ(ReadProfileValue(loaded, kSection, QString::number(n)).value, state.paramText[n]) << n;
    }

    // Later saves go to the same file without a dialog.
    state.paramText[1] = QStringLiteral("later");
    ASSERT_TRUE(commands.saveFile());
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(ReadProfileValue(loaded, kSection, "1").value, QStringLiteral("later"));
}

TEST_F(ParamFileCommandsTest, SaveAsMakesTheNewFileCurrent) {
    state.paramFilePath = path("SN0001.KT83");
    state.paramFileOpen = true;
    state.paramText[1] = QStringLiteral("值");
    dialogs.answers = {path("copy")};
    ASSERT_TRUE(commands.saveAsFile());
    EXPECT_EQ(state.paramFilePath, path("copy.KT83"));
    EXPECT_EQ(statusTexts, QStringList{QStringLiteral("参数来源：文件 copy")});
    // The earlier path was current but never written. Saving under a new name must not create a
    // file there on the way.
    EXPECT_FALSE(QFileInfo::exists(path("SN0001.KT83")));
    EXPECT_EQ(ReadProfileValue(state, kSection, "1").value, QStringLiteral("值"));
}

TEST_F(ParamFileCommandsTest, RefusedSaveShowsOneMessageAndKeepsThePreviousFile) {
    state.paramFilePath = path("SN0001.KT83");
    state.paramFileOpen = true;
    const QString target = UnwritableFolder(dir) + QStringLiteral("/SN0002.KT83");
    dialogs.answers = {target};

    EXPECT_FALSE(commands.saveAsFile());
    ASSERT_EQ(prompts.shown.size(), 1u);
    const QString shown = prompts.shown[0].text;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("文件保存失败：") + target + QStringLiteral("（")))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("）")));
    // As root the stand-in folder is a plain file.
    const QString reason = geteuid() == 0 ? Reason("路径不存在", ENOTDIR) : Reason("没有权限", EACCES);
    EXPECT_EQ(shown, QStringLiteral("文件保存失败：") + target + QStringLiteral("（") + reason + QStringLiteral("）"));
    // The new path becomes current only through a successful save, so a refusal leaves the user
    // with the previous file.
    EXPECT_EQ(state.paramFilePath, path("SN0001.KT83"));
    EXPECT_TRUE(statusTexts.isEmpty());

    // A current file that became unwritable: the same message at each save, the file stays current.
    state.paramFilePath = target;
    prompts.shown.clear();
    // No answer is needed now, since the target is already current. The failed save neither asks
    // for another name nor drops the file.
    EXPECT_FALSE(commands.saveFile());
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(state.paramFilePath, target);
}

TEST_F(ParamFileCommandsTest, LoadAndSaveRoutinesWithoutAPath) {
    // Nothing to save while no file is current, and nobody is asked.
    EXPECT_FALSE(commands.saveCurrentFile());
    EXPECT_TRUE(dialogs.asked.empty());

    // Loading without a path asks for one through the open dialog. The script has no answer, so
    // the load ends with a message of its own.
    EXPECT_FALSE(commands.loadCurrentFile());
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("打开"));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("所打开文件不存在！")});

    prompts.shown.clear();
    // The flag is set while the path is still empty. The save now counts a file as current, finds
    // no path for it and turns to the save-as dialog.
    state.paramFileOpen = true;
    EXPECT_FALSE(commands.saveCurrentFile());
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[1].title, QStringLiteral("另存"));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("所保存文件不存在！")});

    prompts.shown.clear();
    // With an answer the same call completes: the name gets its extension, the file is written and
    // no message appears.
    dialogs.answers = {path("chosen")};
    EXPECT_TRUE(commands.saveCurrentFile());
    EXPECT_EQ(state.paramFilePath, path("chosen.KT83"));
    EXPECT_TRUE(QFileInfo::exists(state.paramFilePath));
    EXPECT_TRUE(prompts.shown.empty());
}

}  // namespace
}  // namespace kt83
