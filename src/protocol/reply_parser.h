#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "protocol/names.h"

namespace kt83 {

struct RegistryRow;

// What one reception is, read as the owner of the line expects it. No state, no I/O.
enum class ReplyKind {
    Invalid,          // fails the frame checks, or ends before its value
    ProbeAnswered,    // the connection probe's answer
    Value,            // a parameter's value (row is null for an identifier the registry lacks)
    Acknowledgement,  // a write's (or the reset's) acknowledgement
    IdentityStatus,   // the identity-change state (identifier 0D, sub-code 04)
    ConsoleData,      // user data the module passes through, unchecked
};

struct ReplyEvent {
    ReplyKind kind = ReplyKind::Invalid;
    QString reason;          // Invalid: why, as a monitor shows it
    int identifierLow = -1;  // bytes 9 and 10 of a valid reply
    int subCode = -1;
    const RegistryRow* row = nullptr;  // Value: the parameter, when the registry knows it
    int identityCode = -1;             // IdentityStatus: byte 12
};

// Reads a reception as the line's owner expects it: the probe's answer while connecting, user
// data on the console, values in a reading state, acknowledgements in a writing one. Idle reads
// nothing: the reception is Invalid.
ReplyEvent ParseReception(LinkState owner, const QByteArray& rx);

// Whether a reply carries the identifier and sub-code of the request awaited (FrameReplyKey; byte 8
// is not compared: the module is not required to echo it).
bool AnswersRequest(const QByteArray& rx, const QByteArray& awaited);

// The identity-change state codes the module reports.
enum class IdentityStatus : int {
    Untouched = 0,       // no change of the identity address was asked for
    AwaitingServer = 1,  // the request went to the server, which has not answered yet
    Changed = 2,         // the identity address was changed
    Conflict = 3,        // the address asked for is taken
    Applying = 160,      // the application for a change is still pending
    Granted = 161,       // the application succeeded: the address may be changed now
};

// The status line for an identity-change state code, or nullopt for a code without one.
std::optional<QString> IdentityStatusText(int code);

// The reasons an Invalid event gives.
namespace replyreason {
inline const QString kIgnored = QStringLiteral("无人等待，忽略");
inline const QString kNotProbeAnswer = QStringLiteral("不是连接应答");
inline const QString kBadHead = QStringLiteral("帧头不符");
inline const QString kBadReplyCode = QStringLiteral("应答码不大于2");
inline const QString kTooShort = QStringLiteral("数据不完整");
}  // namespace replyreason

}  // namespace kt83
