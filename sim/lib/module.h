#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>
#include <deque>

#include "lib/line_settings.h"

namespace kt83::sim {

// Faults the module injects on request. All are off by default.
struct Faults {
    QSet<QString> silentIds;     // ParamIds (upper-case, e.g. "000D02") that are never answered
    int dropEvery = 0;           // drop every n-th configuration reply (n, 2n, ...); 0: none
    bool corruptMarker = false;  // replies carry 4E instead of 4F as their first marker byte
    bool echoOperation = false;  // byte 11 of a reply is the request's own operation byte (1 or 2)
    int splitGapMs = 0;          // each configuration reply leaves in two parts this many ms apart; 0: whole
    int vanishAfter = -1;        // answer this many requests; the next one makes the module vanish; -1: never
    // Answer busyAfter requests, then answer nothing for busyMs milliseconds (the requests are
    // received, never answered), once: a module busy with itself for a moment. -1: never.
    int busyAfter = -1;
    int busyMs = 0;
    // The next read of this ParamId is answered once with a stray identity-status reply (state FF)
    // instead of its value; cleared when it fired.
    QString strayStatusFor;
    // The next reply to misreplyFor is not its own, once: with misreplyValue false it carries its
    // own value under misreplyAs's identifier and sub-code (an identifier byte damaged on the
    // line); with misreplyValue true it is the reply misreplyAs would get (a reply for another
    // parameter).
    QString misreplyFor;
    QString misreplyAs;
    bool misreplyValue = false;
    // The next reply to lateFor leaves lateMs late, once (after the tool has repeated the request
    // and, perhaps, moved on); a reply that overlaps it on the line runs into it without a gap.
    QString lateFor;
    int lateMs = 0;
    // A write of one of these ParamIds is acknowledged with the bytes written, as a good write
    // is, but the module keeps the bytes given here: a store that silently went wrong, which
    // only reading the value back reveals.
    QHash<QString, QByteArray> storeOther;
    // The next n read replies to a ParamId carry a damaged last value byte (the i-th one XORed
    // with i), so no two of them are alike: a value damaged on the line, which the protocol has
    // no checksum to reveal. -1: every reply.
    QHash<QString, int> damageValue;
    // Processing time: every configuration reply begins no sooner than this many ms after its
    // request was complete. 0: at once.
    int answerAfterMs = 0;
    // A configuration request that completes sooner than this many ms after the last byte of the
    // module's latest reply, or while a reply is still due or going out, is received (requests()
    // marks it ignored) but neither answered nor applied: a module that needs time between
    // requests. 0: every request is taken.
    int minGapMs = 0;
    // The next reply to joinedFor leaves twice, back to back without a gap (two replies joined),
    // once.
    QString joinedFor;
    // Every configuration reply is followed, without a gap, by this many junk bytes (00).
    int trailingJunk = 0;
};

// What the module is started with, besides its parameter values.
struct ModuleConfig {
    LineSettings line;  // the settings it answers on (also the factory value of 000E00)
    Faults faults;
    QSet<int> takenAddresses;  // identity addresses the server reports as taken (status 3)
    int progressSteps = 1;     // status answers 160 ("still applying") between 1 and 161
};

// One configuration frame the module received (a frame that began with the 8-byte head).
struct ReceivedRequest {
    QString paramId;       // from bytes 8-10, e.g. "000F02"; empty when the frame is shorter than 11 bytes
    int operation = -1;    // byte 11 (1 write, 2 read); -1 when the frame is shorter than 12 bytes
    QByteArray frame;      // the whole frame as received
    bool ignored = false;  // came too soon after a reply (Faults::minGapMs): not answered, not applied
};

// One burst the module sends back.
struct Reply {
    QByteArray bytes;
    bool config = true;  // a configuration reply (false: user data delivered by the far end)
    int delayMs = 0;     // leaves this long after it is due
};

// What handling some input produced.
struct Output {
    QVector<Reply> replies;  // in the order they go out
    bool vanish = false;     // the vanish fault fired: the line must disappear now, nothing more is sent
    int busyMs = 0;          // the busy fault fired: nothing is answered for this long from now
};

// The simulated KT83 itself: bytes in, bytes out, and its state. Pure and single-threaded; the
// pseudo-terminal server (server.h) feeds it and does the timing. It shares no code with the
// tool's link layer on purpose.
//
// Framing. Requests carry no length field. A unit that begins with the head 4F 3F 2F 1F 5F 6F 00 04
// is a configuration frame; its length is known from its operation and parameter (read 12 bytes;
// write 12 + the value length of that parameter, for domain names 12 + 1 + the length byte; the
// identity address commands 14; other commands 12). A frame whose length cannot be known (an
// unknown parameter, a bad operation byte) or that stays short ends when the line has been quiet
// for a few character times (lineQuiet()). Everything else is user data, framed by its envelope's
// length fields where it has them and by the quiet line otherwise.
class Module {
public:
    explicit Module(ModuleConfig config = {});

    // Bytes that arrived on the line. Complete units are handled at once.
    Output receive(const QByteArray& bytes);
    // The line has been quiet for the inter-byte gap: whatever is pending ends here.
    Output lineQuiet();
    bool hasPendingInput() const { return !pending_.isEmpty(); }
    // While on, configuration frames that complete are recorded as ignored and go no further:
    // the server turns it on for requests that come too soon after a reply (Faults::minGapMs).
    void ignoreRequests(bool on) { ignoringRequests_ = on; }

    // Parameter values, as the value part of a read reply. Empty for an unknown ParamId.
    QByteArray value(const QString& paramId) const;
    // Sets a value (any bytes; tests may set odd ones). False for an unknown ParamId.
    bool setValue(const QString& paramId, const QByteArray& value);
    QByteArray factoryValue(const QString& paramId) const;
    // What the factory-reset command does: every parameter back to its factory value.
    void resetToFactory();

    // Identity-change exchange.
    int identityStatus() const { return identityStatus_; }
    void setTakenAddresses(const QSet<int>& addresses) { config_.takenAddresses = addresses; }
    QSet<int> takenAddresses() const { return config_.takenAddresses; }
    void setProgressSteps(int steps) { config_.progressSteps = qMax(0, steps); }
    int progressSteps() const { return config_.progressSteps; }

    const Faults& faults() const { return config_.faults; }
    // Configuration frames taken since the start, ignored ones not counted (busyAfter and
    // vanishAfter count these).
    int requestsHandled() const { return requestsHandled_; }
    void setFaults(const Faults& faults) { config_.faults = faults; }
    const LineSettings& line() const { return config_.line; }

    // Every configuration frame received, in order.
    const QVector<ReceivedRequest>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    // User data received, envelopes stripped, in order.
    const QVector<QByteArray>& userData() const { return userData_; }
    // Deliveries waiting for a passive-mode receive request.
    int pendingDeliveries() const { return static_cast<int>(deliveries_.size()); }
    bool vanished() const { return vanished_; }

private:
    Output process(bool quiet);
    int unitLength(bool quiet) const;
    int configFrameLength() const;
    int userDataLength() const;
    void handleConfig(const QByteArray& frame, Output& out);
    QByteArray answer(const QByteArray& frame);
    QByteArray answerIdentity(int subCode, int operation, const QByteArray& value, const QByteArray& head);
    void handleUserData(const QByteArray& unit, Output& out);
    QByteArray replyHead(const QByteArray& request) const;
    bool passiveMode() const;
    int applicationMode() const;
    int passiveAddress() const;

    ModuleConfig config_;
    QHash<QString, QByteArray> values_;
    QByteArray pending_;
    QVector<ReceivedRequest> requests_;
    QVector<QByteArray> userData_;
    std::deque<QByteArray> deliveries_;
    int requestsHandled_ = 0;             // configuration frames received (for vanishAfter; not reset by clearRequests)
    QHash<QString, int> damagedReplies_;  // read replies damaged so far, by ParamId (damageValue)
    int repliesCounted_ = 0;              // configuration replies that would have gone out (for dropEvery)
    bool vanished_ = false;
    bool ignoringRequests_ = false;

    int identityStatus_ = 0;  // 0 nothing yet, 1 sent, 160 applying, 161 granted, 2 changed, 3 taken
    int progressLeft_ = 0;    // 160 answers still to give before the grant
    bool granted_ = false;    // a new address may be set
};

}  // namespace kt83::sim
