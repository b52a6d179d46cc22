/*
 * Checks the two dialog factories of QtFileDialogs on real QFileDialog objects. Each test builds a
 * dialog, reads its settings, and in most cases drives it through AcceptName, which picks a name,
 * presses accept and returns the texts of the message boxes that came up. The open kind must take
 * an existing or a missing name without a question, while the save kind must ask before an
 * existing file is replaced. The fixture supplies one file that exists and one path that does not.
 */
#include "shell/qt_file_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

namespace kt83 {
namespace {

const QString kFilter = QStringLiteral("KT83DataFile(*.KT83)");

// Chooses the name in the dialog and presses its accept button, as the user would. A box the
// dialog raises on the way ("File not found", "already exists") is recorded and answered with its
// escape button, so a dialog that asks cannot hang the test.
QStringList AcceptName(QFileDialog& dialog, const QString& name) {
    // The dialog is shown without exec(), so the function keeps control and can choose the name
    // and accept by itself.
    dialog.show();
    dialog.selectFile(name);
    QStringList raised;
    // A message box raised inside accept() runs its own event loop and blocks this function. The
    // timer still fires in that loop, so it can find the box and close it, which lets accept()
    // return.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&raised] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            // The text is stored before reject(), because a box closed this way may be gone by the
            // time the caller looks.
            raised << box->text();
            box->reject();
        }
    });
    answer.start();
    // What the accept button does; QFileDialog hides its own accept() behind QDialog's.
    static_cast<QDialog&>(dialog).accept();
    answer.stop();
    return raised;
}

class QtFileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile existing(existingFile);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }

    // Must stay declared above the two paths: members are initialised in declaration order and
    // both paths are built from this directory.
    QTemporaryDir dir;
    const QString existingFile = dir.filePath(QStringLiteral("SN0001.KT83"));
    const QString newFile = dir.filePath(QStringLiteral("fresh.KT83"));
    QtFileDialogs dialogs;
};

TEST_F(QtFileDialogsTest, OpenKindTakesAnyNameAndNeverAsksAboutReplacing) {
    const std::unique_ptr<QFileDialog> probe = dialogs.makeOpenDialog(QStringLiteral("打开"), kFilter, QString());
    EXPECT_EQ(probe->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(probe->fileMode(), QFileDialog::AnyFile);
    // The desktop's native open dialogs refuse a name that does not exist.
    EXPECT_TRUE(probe->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(probe->windowTitle(), QStringLiteral("打开"));
    EXPECT_EQ(probe->nameFilters(), QStringList{kFilter});

    for (const QString& name : {newFile, existingFile}) {
        const std::unique_ptr<QFileDialog> dialog = dialogs.makeOpenDialog(QStringLiteral("新建"), kFilter, QString());
        // Joining the raised texts makes a failure print what the dialog asked; an empty result
        // means no box came up.
        EXPECT_EQ(AcceptName(*dialog, name).join(QLatin1Char('|')).toStdString(), "") << name.toStdString();
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << name.toStdString();
        EXPECT_EQ(dialog->selectedFiles(), QStringList{name});
    }
    // Accepting a new name in the open dialog must not create the file.
    EXPECT_FALSE(QFileInfo::exists(newFile));
}

TEST_F(QtFileDialogsTest, SaveKindAsksBeforeReplacingAnExistingFile) {
    const std::unique_ptr<QFileDialog> probe = dialogs.makeSaveDialog(QStringLiteral("另存"), kFilter, QString());
    EXPECT_EQ(probe->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(probe->fileMode(), QFileDialog::AnyFile);
    EXPECT_FALSE(probe->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(probe->windowTitle(), QStringLiteral("另存"));
    EXPECT_EQ(probe->nameFilters(), QStringList{kFilter});

    const std::unique_ptr<QFileDialog> fresh = dialogs.makeSaveDialog(QStringLiteral("另存"), kFilter, QString());
    EXPECT_EQ(AcceptName(*fresh, newFile).join(QLatin1Char('|')).toStdString(), "");
    EXPECT_EQ(fresh->result(), QDialog::Accepted);

    const std::unique_ptr<QFileDialog> replacing = dialogs.makeSaveDialog(QStringLiteral("另存"), kFilter, QString());
    const QStringList raised = AcceptName(*replacing, existingFile);
    ASSERT_EQ(raised.size(), 1);
    EXPECT_TRUE(raised[0].contains(QStringLiteral("SN0001.KT83"))) << raised[0].toStdString();
    // Answering the question with escape leaves the dialog unaccepted, so the caller would not go
    // on to overwrite.
    EXPECT_NE(replacing->result(), QDialog::Accepted);
}

TEST_F(QtFileDialogsTest, PresetNameIsTheChosenName) {
    for (const bool open : {true, false}) {
        const std::unique_ptr<QFileDialog> dialog =
            open ? dialogs.makeOpenDialog(QStringLiteral("新建"), kFilter, QStringLiteral("SN012C"))
                 : dialogs.makeSaveDialog(QStringLiteral("保存"), kFilter, QStringLiteral("SN012C"));
        // The preset has no extension and must come back as typed: "SN012C" stays "SN012C" for
        // both kinds, without the dialog being shown.
        ASSERT_EQ(dialog->selectedFiles().size(), 1) << open;
        EXPECT_EQ(QFileInfo(dialog->selectedFiles()[0]).fileName(), QStringLiteral("SN012C")) << open;
    }
}

}  // namespace
}  // namespace kt83
