#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

namespace kt83::test {

// Points the user's configuration (QSettings, and XDG_CONFIG_HOME for programs the tests start)
// at a private folder, emptied before each test: no test sees or changes the user's, and none
// finds what an earlier one remembered.
class PrivateConfig : public ::testing::EmptyTestEventListener {
public:
    PrivateConfig() {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }
    QString path() const { return dir_.path(); }

    void OnTestStart(const ::testing::TestInfo&) override {
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
    }

    // Installs one for the whole run; gtest takes ownership.
    static void install() { ::testing::UnitTest::GetInstance()->listeners().Append(new PrivateConfig); }

private:
    QTemporaryDir dir_;
};

}  // namespace kt83::test
