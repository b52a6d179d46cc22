#pragma once

// What benchmarks and tools share: they run with nobody at the screen, on simulated modules, in
// folders of their own. Header-only, so that they use it without the test library; their prompts
// are answered by ScriptedPrompts (support/scripted_prompts.h).

#include <time.h>

#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "lib/server.h"
#include "platform/file_dialogs.h"
#include "protocol/registry.h"
#include "support/file_as_read.h"

namespace kt83::test {

// The calling thread's own CPU time, precise enough to split one event-loop pause: what the tool
// spends on its user-interface thread, whatever else the machine runs.
inline double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A run's own runtime and configuration folders, for as long as it lives: the simulated ports'
// links and any remembered connection go there, never into the user's folders.
class PrivateFolders {
public:
    PrivateFolders() {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
    }

private:
    QTemporaryDir runtime_;
    QTemporaryDir config_;
};

// Every file dialog chooses the same file.
class OneFileDialogs : public FileDialogs {
public:
    explicit OneFileDialogs(QString path) : path_(std::move(path)) {}
    std::optional<QString> openFileName(const QString&, const QString&, const QString&) override { return path_; }
    std::optional<QString> saveFileName(const QString&, const QString&, const QString&) override { return path_; }

private:
    QString path_;
};

// The search's hardest case: a module that never answers on COM1 and one at 115200,E,8,2 (the
// last baud rate and format tried) on COM2.
inline bool StartSilentAndLastModules(sim::Server& silent, sim::Server& last) {
    sim::Options first;
    first.com = 1;
    first.faults.silentIds = {QStringLiteral("000000")};
    sim::Options second;
    second.com = 2;
    second.baud = 115200;
    second.format = QStringLiteral("E,8,2");
    return silent.start(first) && last.start(second);
}

using Modules = std::vector<std::unique_ptr<sim::Server>>;

// Simulated modules on COM1 to COM<count> at the given baud rate, each as adjust leaves its
// options. False when one does not start; error then holds why.
inline bool StartModules(Modules& modules, int count, int baud, QString& error,
                         const std::function<void(int com, sim::Options&)>& adjust = {}) {
    for (int com = 1; com <= count; ++com) {
        sim::Options o;
        o.com = com;
        o.baud = baud;
        if (adjust) adjust(com, o);
        modules.push_back(std::make_unique<sim::Server>());
        if (!modules.back()->start(o)) {
            error = modules.back()->errorString();
            return false;
        }
    }
    return true;
}

inline bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

// The provisioning benchmarks' profile: a factory module as read, with a heartbeat of its own.
inline QByteArray ProvisionBenchProfile() {
    return FileAsRead(sim::Module(), {{slot::Heartbeat, QStringLiteral("77")}});
}

// One round of a provisioning benchmark: one module on COM1 alone, then four on COM1 to COM4 at
// once, as run(coms, first address) measures them. Each run takes the next thousand addresses
// from first, so that no run is refused an address an earlier one gave out.
template <typename Run>
auto OneThenFourPorts(Run&& run, int& first) {
    const auto one = run(std::vector<int>{1}, first);
    first += 1000;
    const auto four = run(std::vector<int>{1, 2, 3, 4}, first);
    first += 1000;
    return std::make_pair(one, four);
}

}  // namespace kt83::test
