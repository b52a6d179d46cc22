// The Debian package built from this tree, and what kt83ctl links.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "protocol/registry.h"
#include "support/pty_pair.h"

namespace {

// Runs a program to its end and returns only its standard output. The wait is up to five minutes
// because the same helper builds the package. A caller that passes code gets the exit code, or -1
// if the program crashed, so a crash cannot pass for a 0.
QString Output(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(300000);
    if (code) *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A display library would keep the program off a box without one.
TEST(Kt83ctlBinary, LinksNoWidgetOrGuiLibrary) {
    if (QStandardPaths::findExecutable("ldd").isEmpty()) GTEST_SKIP() << "ldd not found";
    const QString libs = Output("ldd", {KT83CTL_PATH});
    // Shows that ldd really listed the libraries; on empty output the two checks below would pass
    // without proving anything.
    ASSERT_TRUE(libs.contains("libQt6SerialPort")) << libs.toStdString();
    EXPECT_FALSE(libs.contains("libQt6Widgets")) << libs.toStdString();
    EXPECT_FALSE(libs.contains("libQt6Gui")) << libs.toStdString();
}

// Completions as bash would offer them: the script sourced with the two helpers of the
// bash-completion package it uses stood in for.
QStringList Completions(const QString& line) {
    // The complete stub makes registration do nothing, so _kt83ctl is called directly, and the
    // _filedir stub keeps file names out of the results. read drops a trailing blank, so an empty
    // word is added for it: "kt83ctl get " becomes three words with the cursor on the empty third,
    // while "kt83ctl -f E" has it on E.
    const QString script =
        QStringLiteral(
            "_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; cur=${words[cword]}; "
            "prev=${words[cword-1]}; }\n"
            "_filedir() { :; }\n"
            "complete() { :; }\n"
            "source '%1'\n"
            "read -ra COMP_WORDS <<< \"$LINE\"\n"
            "[[ $LINE == *' ' ]] && COMP_WORDS+=('')\n"
            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
            "_kt83ctl\n"
            "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
            .arg(QStringLiteral(KT83_SOURCE_DIR "/packaging/kt83ctl.bash-completion"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Passed through the environment, the line needs no quoting inside the script text.
    env.insert("LINE", line);
    // The directory of the built kt83ctl comes first, so a call to it by name finds this build
    // before an installed one.
    env.insert("PATH", QFileInfo(QStringLiteral(KT83CTL_PATH)).absolutePath() + ':' + env.value("PATH"));
    p.setProcessEnvironment(env);
    p.start("/bin/bash", {"-c", script});
    p.waitForFinished(30000);
    // With no completions printf still prints one blank line; skipping empty parts turns that into
    // an empty list.
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(CtlCompletion, OffersCommandsOptionsPortsAndEveryParamId) {
    // Declared before the port so that it is destroyed after it.
    kt83::test::PrivateRuntimeDir runtime;
    kt83::test::PtyPair com4(4);
    ASSERT_TRUE(com4.ok());
    EXPECT_EQ(Completions("kt83ctl "),
              QStringList({"find", "read", "write", "get", "set", "reset", "ports", "provision"}));
    EXPECT_EQ(Completions("kt83ctl provision --rep"), QStringList{"--report"});
    EXPECT_EQ(Completions("kt83ctl --no"), QStringList{"--no-remember"});
    EXPECT_EQ(Completions("kt83ctl -f E"), QStringList({"E,8,1", "E,8,2"}));
    // Only contains is checked, as the machine running the test may have ports of its own.
    EXPECT_TRUE(Completions("kt83ctl -p ").contains("COM4"));
    // Lower-case input still finds the upper-case identifiers, and an option ahead of the command
    // does not shift what is completed.
    EXPECT_EQ(Completions("kt83ctl --fast get 000e0"), QStringList({"000E00", "000E01", "000E02"}));
    EXPECT_EQ(Completions("kt83ctl set 000E02 "), QStringList());

    QStringList all;
    // The comparison below is of whole lists, so the identifiers must come in the registry's
    // order, with none left out or repeated.
    for (const kt83::RegistryRow& row : kt83::Registry()) all << QString::fromLatin1(row.paramId);
    EXPECT_EQ(Completions("kt83ctl get "), all);
}

TEST(DebianPackage, HoldsBothProgramsTheirPagesAndTheirDependencies) {
    if (QStandardPaths::findExecutable("dpkg-deb").isEmpty())
        GTEST_SKIP() << "dpkg-deb not found: the package is not checked (scripts/install-deps installs dpkg-dev)";
    if (QStandardPaths::findExecutable("dpkg-shlibdeps").isEmpty())
        GTEST_SKIP() << "dpkg-shlibdeps not found: the package cannot be built (install dpkg-dev)";
    // The package is built in here and goes away with the directory when the test ends.
    QTemporaryDir out;
    int code = -1;
    Output(KT83_CPACK, {"--config", KT83_BUILD_DIR "/CPackConfig.cmake", "-G", "DEB", "-B", out.path()}, &code);
    // Everything below reads the built package, so the test stops here if there is none.
    ASSERT_EQ(code, 0);
    // The output ends in a line break, which would otherwise end up in the file name; on amd64 the
    // name ends in _amd64.deb.
    const QString arch = Output("dpkg", {"--print-architecture"}).trimmed();
    const QString deb = out.filePath(QStringLiteral("kt83tool_%1_%2.deb").arg(KT83_VERSION, arch));

    const QString files = Output("dpkg-deb", {"--contents", deb}, &code);
    ASSERT_EQ(code, 0) << deb.toStdString();
    for (const char* path :
         {"./usr/bin/kt83tool", "./usr/bin/kt83ctl", "./usr/bin/kt83sim", "./usr/share/applications/kt83tool.desktop",
          "./usr/share/icons/hicolor/scalable/apps/kt83tool.svg", "./usr/share/man/man1/kt83tool.1.gz",
          "./usr/share/man/man1/kt83ctl.1.gz", "./usr/share/man/man1/kt83sim.1.gz",
          "./usr/share/doc/kt83tool/copyright", "./usr/share/doc/kt83tool/changelog.gz",
          "./usr/share/bash-completion/completions/kt83ctl"}) {
        // The blank before and the line break after tie the match to a whole path, so a longer
        // name that merely starts with ./usr/bin/kt83ctl does not count.
        EXPECT_TRUE(files.contains(QStringLiteral(" %1\n").arg(path))) << path << "\n" << files.toStdString();
    }
    // Headers and static libraries serve only building against the code and must stay out of the
    // package.
    EXPECT_FALSE(files.contains("/usr/include")) << files.toStdString();
    EXPECT_FALSE(files.contains(".a\n")) << files.toStdString();

    EXPECT_EQ(Output("dpkg-deb", {"--field", deb, "Package"}).trimmed(), "kt83tool");
    EXPECT_EQ(Output("dpkg-deb", {"--field", deb, "Version"}).trimmed(), KT83_VERSION);
    EXPECT_EQ(Output("dpkg-deb", {"--field", deb, "Architecture"}).trimmed(), arch);
    const QString depends = Output("dpkg-deb", {"--field", deb, "Depends"});
    // Found by dpkg-shlibdeps from the programs, plus the plugins Qt loads at run time.
    for (const char* package :
         {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6serialport6", "libqt6sql6",
          "libqt6charts6", "qt6-qpa-plugins", "libqt6svg6", "libqt6sql6-sqlite"}) {
        // A name counts only when followed by a blank (as before a version bound), a comma or the
        // end of the field. Thus libqt6sql6-sqlite alone does not satisfy libqt6sql6, since a
        // hyphen follows there.
        EXPECT_TRUE(depends.contains(QStringLiteral("%1 ").arg(package)) ||
                    depends.contains(QStringLiteral("%1,").arg(package)) || depends.trimmed().endsWith(package))
            << package << " in " << depends.toStdString();
    }
}

}  // namespace
