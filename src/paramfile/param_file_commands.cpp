/*
 * Carries out the new, open, save and save-as commands for the parameter file, whose path and open
 * flag live in the shared RunState. A name comes from a dialog or from that state, and the file
 * routines then read or write it. Opening makes a file current only after the read, while saving
 * to a new name sets the path first and puts the old one back on failure. Failed reads and writes
 * are reported through prompts_ and return false, as a cancelled dialog does.
 */
#include "paramfile/param_file_commands.h"

#include <QDir>
#include <QFileInfo>

#include "console/echoed_text.h"
#include "paramfile/file_ini.h"
#include "paramfile/param_file.h"
#include "paramfile/profile_text.h"
#include "platform/file_dialogs.h"
#include "platform/prompts.h"
#include "protocol/run_state.h"

namespace kt83 {

namespace {

// The slot whose number gives the new and save dialogs their preset file name.
constexpr int kIdentitySlot = 29;
// Paths shorter than this are no file; the load and save routines offer a dialog instead.
constexpr int kShortestPath = 3;

// Case is ignored, so a name ending in the extension in capitals does not get a second one.
bool hasExtension(const QString& name) { return name.endsWith(kParamFileExtension, Qt::CaseInsensitive); }

}  // namespace

QString FileOpenFailedText(const QString& path, const QString& reason) {
    return QStringLiteral("文件打开失败：%1（%2）").arg(EchoedText(QDir::toNativeSeparators(path)), reason);
}

QString FileSaveFailedText(const QString& path, const QString& reason) {
    return QStringLiteral("文件保存失败：%1（%2）").arg(EchoedText(QDir::toNativeSeparators(path)), reason);
}

// An empty result means the file can be used. One numbered key in the section is enough, whatever
// its value; reason matters only for Failed and bytes only for Read.
QString ParamFileReadProblem(FileReadResult result, const QString& path, const QString& reason,
                             const QByteArray& bytes) {
    switch (result) {
        case FileReadResult::Missing:
            return QStringLiteral("所打开文件不存在！（%1）").arg(EchoedText(path));
        case FileReadResult::Failed:
            return FileOpenFailedText(path, reason);
        case FileReadResult::Read:
            break;
    }
    const ProfileText text(bytes);
    for (int n = 0; n < kParamSlotCount; ++n) {
        if (text.value(kParamFileSection, QString::number(n)).has_value()) return QString();
    }
    return QStringLiteral("不是参数文件：%1").arg(EchoedText(path));
}

// The text must be a whole decimal number, otherwise there is no preset. Only the low 16 bits are
// kept, as four hex digits: "4660" gives "SN1234", and "65546" wraps to 10 and gives "SN000A".
QString ParamFilePresetName(const QString& identityAddress) {
    bool whole = false;
    const qlonglong address = identityAddress.trimmed().toLongLong(&whole);
    if (!whole) return QString();
    return QStringLiteral("SN%1").arg(static_cast<quint16>(address), 4, 16, QLatin1Char('0')).toUpper();
}

QString ParamFileStatusText(const QString& path) {
    QString name = QFileInfo(path).fileName();
    if (hasExtension(name)) name.chop(kParamFileExtension.size());
    return QStringLiteral("参数来源：文件 ") + name;
}

QString WithParamFileExtension(const QString& name) { return hasExtension(name) ? name : name + kParamFileExtension; }

ParamFileCommands::ParamFileCommands(RunState& state, FileDialogs& dialogs, Prompts& prompts)
    : state_(state), dialogs_(&dialogs), prompts_(prompts) {}

void ParamFileCommands::showStatus() {
    if (statusText_) statusText_(ParamFileStatusText(state_.paramFilePath));
}

// Only the path and the flag change: the slots keep their texts, and the file is first written by
// a later save.
bool ParamFileCommands::newFile() {
    // The open kind: nothing is read or written here, so there is no file to ask about replacing.
    const std::optional<QString> name = dialogs_->openFileName(QStringLiteral("新建"), kParamFileFilter,
                                                               ParamFilePresetName(state_.paramText[kIdentitySlot]));
    if (!name || name->isEmpty()) return false;
    state_.paramFilePath = WithParamFileExtension(*name);
    state_.paramFileOpen = true;
    showStatus();
    return true;
}

// A cancelled dialog and an empty name both become nullopt, so callers have one case to test.
std::optional<QString> ParamFileCommands::askOpenName() {
    std::optional<QString> name = dialogs_->openFileName(QStringLiteral("打开"), kParamFileFilter, QString());
    if (!name || name->isEmpty()) return std::nullopt;
    return name;
}

std::optional<QString> ParamFileCommands::askSaveAsName() {
    std::optional<QString> name = dialogs_->saveFileName(QStringLiteral("另存"), kParamFileFilter, QString());
    if (!name || name->isEmpty()) return std::nullopt;
    return name;
}

bool ParamFileCommands::openFile() {
    const std::optional<QString> name = askOpenName();
    return name && openChosen(*name);
}

bool ParamFileCommands::openChosen(const QString& name) {
    // An existing file is taken under the exact name given, so one without the extension can be
    // opened too.
    const QString path = QFileInfo::exists(name) ? name : WithParamFileExtension(name);
    QByteArray bytes;
    QString reason;
    // A missing file passes: with no bytes the slots stay as they are, and the path becomes
    // current for a later save to create.
    if (ReadWholeFile(path, bytes, reason) == FileReadResult::Failed) {
        prompts_.message(FileOpenFailedText(path, reason));
        return false;
    }
    state_.paramFilePath = path;
    state_.paramFileOpen = true;
    // The slots are filled before the callback runs, so that it finds the new texts.
    StoreParamSlots(state_.paramText, bytes);
    if (refreshPages_) refreshPages_();
    showStatus();
    return true;
}

bool ParamFileCommands::saveFile() {
    if (state_.paramFilePath.size() < kShortestPath) {
        const std::optional<QString> name = dialogs_->saveFileName(
            QStringLiteral("保存"), kParamFileFilter, ParamFilePresetName(state_.paramText[kIdentitySlot]));
        if (!name || name->isEmpty()) return false;
        return saveToChosen(*name);
    }
    // The path is long enough here, so saveCurrentFile does not open its own dialog.
    if (!saveCurrentFile()) return false;
    showStatus();
    return true;
}

bool ParamFileCommands::saveAsFile() {
    const std::optional<QString> name = askSaveAsName();
    return name && saveToChosen(*name);
}

// saveCurrentFile takes its target from the state, so the new path must be set before the call.
// The old path and flag are restored on failure, or later saves would go to a file that was
// refused.
bool ParamFileCommands::saveToChosen(const QString& name) {
    const QString previousPath = state_.paramFilePath;
    const bool previousOpen = state_.paramFileOpen;
    state_.paramFilePath = WithParamFileExtension(name);
    state_.paramFileOpen = true;
    if (!saveCurrentFile()) {
        state_.paramFilePath = previousPath;
        state_.paramFileOpen = previousOpen;
        return false;
    }
    showStatus();
    return true;
}

bool ParamFileCommands::loadCurrentFile() {
    if (state_.paramFilePath.size() < kShortestPath) {
        // A file that cannot be read has had its own message; only a cancelled dialog gets this one.
        const std::optional<QString> name = askOpenName();
        if (!name) {
            prompts_.message(QStringLiteral("所打开文件不存在！"));
            return false;
        }
        return openChosen(*name);
    }
    // This route fills only paramText and runs neither callback, unlike openChosen. A missing file
    // counts as success and leaves the table unchanged.
    if (const std::optional<ParamFileError> error = kt83::LoadParamFile(state_)) {
        prompts_.message(FileOpenFailedText(error->path, error->reason));
        return false;
    }
    return true;
}

bool ParamFileCommands::saveCurrentFile() {
    // With no file current the result is false without a dialog or message.
    if (!state_.paramFileOpen) return false;
    if (state_.paramFilePath.size() < kShortestPath) {
        const std::optional<QString> name = askSaveAsName();
        if (!name) {
            prompts_.message(QStringLiteral("所保存文件不存在！"));
            return false;
        }
        // saveToChosen reports its own write failure, so no second message is added here.
        return saveToChosen(*name);
    }
    if (const std::optional<ParamFileError> error = kt83::SaveParamFile(state_)) {
        prompts_.message(FileSaveFailedText(error->path, error->reason));
        return false;
    }
    return true;
}

}  // namespace kt83
