#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "paramfile/file_ini.h"

namespace kt83 {

struct RunState;
class FileDialogs;
class Prompts;

inline const QString kParamFileFilter = QStringLiteral("KT83DataFile(*.KT83)");
inline const QString kParamFileExtension = QStringLiteral(".KT83");

// "SN" and the identity address's low 16 bits as four hex digits; empty when the address is empty
// or not a whole number.
QString ParamFilePresetName(const QString& identityAddress);
// The status-bar text of a current file: "参数来源：文件 " and its name without folder and extension.
QString ParamFileStatusText(const QString& path);
// A name typed without the extension gets it.
QString WithParamFileExtension(const QString& name);
// What the window and kt83ctl say when a file cannot be read or written.
QString FileOpenFailedText(const QString& path, const QString& reason);
QString FileSaveFailedText(const QString& path, const QString& reason);
// Why bytes read from path (with the read's result and reason) are no parameter file to write to
// a module: the file is missing, cannot be read or holds no parameter key. Empty when they are one.
QString ParamFileReadProblem(FileReadResult result, const QString& path, const QString& reason,
                             const QByteArray& bytes);

// The four file commands of the main window and the load and save routines that offer a file
// dialog when no file is current. The window supplies the status panel and the page refresh.
class ParamFileCommands {
public:
    ParamFileCommands(RunState& state, FileDialogs& dialogs, Prompts& prompts);

    // Sets the text of the status bar's source panel.
    void setStatusText(std::function<void(const QString&)> hook) { statusText_ = std::move(hook); }
    // Refreshes the wizard steps, the five settings pages and the overview from paramText.
    void setRefreshPages(std::function<void()> hook) { refreshPages_ = std::move(hook); }
    // Tests put scripted dialogs in place of the window's own.
    void setFileDialogs(FileDialogs& dialogs) { dialogs_ = &dialogs; }

    // Each returns whether the command completed; a cancelled dialog or a failure changes nothing.
    bool newFile();
    bool openFile();
    bool saveFile();
    bool saveAsFile();

    // Reads the current file into paramText; offers the open command when no file is current.
    bool loadCurrentFile();
    // Writes paramText into the current file; offers save-as when no path is set. Does nothing
    // while no file is current.
    bool saveCurrentFile();

private:
    std::optional<QString> askOpenName();
    std::optional<QString> askSaveAsName();
    // Makes an existing or new file current and reads it; a file that cannot be read changes nothing.
    bool openChosen(const QString& name);
    void showStatus();
    // Saves into a path just chosen in a dialog; on failure the previous file stays current.
    bool saveToChosen(const QString& name);

    RunState& state_;
    FileDialogs* dialogs_;
    Prompts& prompts_;
    std::function<void(const QString&)> statusText_;
    std::function<void()> refreshPages_;
};

}  // namespace kt83
