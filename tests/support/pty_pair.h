#pragma once

#include <QByteArray>
#include <QString>

namespace kt83::test {

// A raw pseudo-terminal whose slave is published as COM<n> in the port map, with the master end
// in the test's hands: what the tool writes can be read back, and bytes can be fed to it with
// exact timing. Lets receive-assembly tests shape the line without any simulated module.
class PtyPair {
public:
    explicit PtyPair(int comNumber);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0; }
    int comNumber() const { return com_; }
    QString slavePath() const { return slave_; }

    // Writes from the master end (arrives at the tool).
    void write(const QByteArray& bytes);
    // Reads what the tool wrote, waiting up to timeoutMs for the first byte and burstMs for each
    // further chunk.
    QByteArray read(int timeoutMs = 500, int burstMs = 20);
    // Closes the master end: the tool's side of the line vanishes.
    void vanish();

private:
    int master_ = -1;
    int slaveKeep_ = -1;
    int com_ = 0;
    QString slave_;
    QString link_;
};

// Points XDG_RUNTIME_DIR at a private 0700 folder for the life of the object, so tests never
// touch the user's real port map.
class PrivateRuntimeDir {
public:
    PrivateRuntimeDir();
    ~PrivateRuntimeDir();
    QString path() const { return path_; }

private:
    QString path_;
    QByteArray old_;
    bool hadOld_ = false;
};

}  // namespace kt83::test
