#include "lib/module.h"

#include <cstring>

#include "lib/param_table.h"

namespace kt83::sim {

namespace {

constexpr char kDollar = 0x24;           // '$': passive-mode prefix
constexpr char kPassiveWrite = 0x57;     // 'W': data for the far end follows
constexpr char kPassiveRead = 0x52;      // 'R': receive request
constexpr int kLongestUserData = 30001;  // the tool's send buffer; a longer length field is garbage

// Application modes (000F02).
enum Mode {
    kGprsFormat = 2,
    kGprsBigPacket = 3,
    kSmsFormat = 5,
    kMixedTransparent = 6,
    kMixedFormat = 7,
};

int U8(const QByteArray& b, int i) { return static_cast<quint8>(b[i]); }
int U16(const QByteArray& b, int i) { return U8(b, i) << 8 | U8(b, i + 1); }

long long ReadBigEndian(const QByteArray& b, int offset, int width) {
    long long v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | U8(b, offset + i);
    return v;
}

void WriteBigEndian(QByteArray& b, int offset, int width, long long v) {
    for (int i = width - 1; i >= 0; --i, v >>= 8) b[offset + i] = static_cast<char>(v & 0xFF);
}

QByteArray TwoBytes(int v) {
    QByteArray out(2, '\0');
    WriteBigEndian(out, 0, 2, v);
    return out;
}

// The mode header that user data carries in each direction: D8 01 id(2) len(4) for
// GPRS format, D7 01 id(2) len(2) for big packets, D9|D8 01 phone(6) len(2) for SMS format.
struct HeaderLayout {
    int size = 0;  // 0: no header (transparent)
    int lengthOffset = 0;
    int lengthWidth = 0;
};
constexpr HeaderLayout kNoHeader{};
constexpr HeaderLayout kGprsFormatHeader{8, 4, 4};
constexpr HeaderLayout kBigPacketHeader{6, 4, 2};
constexpr HeaderLayout kSmsHeader{10, 8, 2};

bool IsSmsKind(int b) { return b == 0xD9 || b == 0xD8; }

// The header user data starting at body[s] carries in the given mode. False when the first byte
// is needed to tell and has not arrived yet. Modes 0, 1, 4, 8, 9 and any unknown code are
// transparent. Mode 6 carries an SMS header when its first byte is D9 or D8 and is transparent
// otherwise; mode 7 a big-packet header for D7 and an SMS header for anything else, as the
// tool's receive handling reads them.
bool HeaderFor(int mode, const QByteArray& body, int s, HeaderLayout& layout) {
    switch (mode) {
        case kGprsFormat:
            layout = kGprsFormatHeader;
            return true;
        case kGprsBigPacket:
            layout = kBigPacketHeader;
            return true;
        case kSmsFormat:
            layout = kSmsHeader;
            return true;
        case kMixedTransparent:
            if (body.size() <= s) return false;
            layout = IsSmsKind(U8(body, s)) ? kSmsHeader : kNoHeader;
            return true;
        case kMixedFormat:
            if (body.size() <= s) return false;
            layout = U8(body, s) == 0xD7 ? kBigPacketHeader : kSmsHeader;
            return true;
        default:
            layout = kNoHeader;
            return true;
    }
}

}  // namespace

Module::Module(ModuleConfig config) : config_(std::move(config)) { resetToFactory(); }

QByteArray Module::factoryValue(const QString& paramId) const {
    const ParamSpec* spec = FindParam(paramId);
    return spec ? FactoryValue(*spec, config_.line) : QByteArray();
}

void Module::resetToFactory() {
    for (const ParamSpec& spec : ParamTable()) values_[spec.id] = FactoryValue(spec, config_.line);
}

QByteArray Module::value(const QString& paramId) const { return values_.value(paramId.toUpper()); }

bool Module::setValue(const QString& paramId, const QByteArray& value) {
    const ParamSpec* spec = FindParam(paramId);
    if (!spec) return false;
    values_[spec->id] = value;
    return true;
}

bool Module::passiveMode() const {
    const QByteArray v = values_.value(QStringLiteral("000E01"));
    return !v.isEmpty() && v[0] != 0;
}

int Module::applicationMode() const {
    const QByteArray v = values_.value(QStringLiteral("000F02"));
    return v.isEmpty() ? -1 : U8(v, 0);
}

int Module::passiveAddress() const {
    const QByteArray v = values_.value(QStringLiteral("000E02"));
    return v.size() >= 2 ? U16(v, 0) : 0;
}

Output Module::receive(const QByteArray& bytes) {
    if (vanished_) return {};
    pending_ += bytes;
    return process(false);
}

Output Module::lineQuiet() {
    if (vanished_) return {};
    return process(true);
}

Output Module::process(bool quiet) {
    Output out;
    while (!pending_.isEmpty() && !vanished_) {
        const int length = unitLength(quiet);
        if (length <= 0) break;
        const QByteArray unit = pending_.left(length);
        pending_.remove(0, length);
        if (unit.startsWith(FrameHead()))
            handleConfig(unit, out);
        else
            handleUserData(unit, out);
    }
    if (vanished_) pending_.clear();
    return out;
}

// Length of the complete unit at the front of pending_; 0 while more bytes are needed. When the
// line has gone quiet, everything pending is one unit (the fallback for unknown frames and
// garbage, and for user data without a length field).
int Module::unitLength(bool quiet) const {
    const QByteArray head = FrameHead();
    const int compared = qMin<int>(pending_.size(), head.size());
    const bool headSoFar = std::memcmp(pending_.constData(), head.constData(), compared) == 0;
    int length = 0;
    if (headSoFar && pending_.size() >= head.size()) {
        length = configFrameLength();
    } else if (headSoFar) {
        length = 0;  // may still become a head
    } else {
        length = userDataLength();
        if (length < 0) {
            // No length field: user data runs to the quiet line, or to a request head after it.
            const int next = pending_.indexOf(head, 1);
            if (next > 0) return next;
        }
    }
    if (length > 0 && pending_.size() >= length) return length;
    return quiet ? pending_.size() : 0;
}

// Expected length of the configuration frame at the front of pending_: > 0 known, 0 more bytes
// are needed to tell, -1 unknown (ends with the quiet line).
int Module::configFrameLength() const {
    const QByteArray& p = pending_;
    if (p.size() < kValueAt) return 0;
    const int identifier = U16(p, kIdentifierAt), subCode = U8(p, kSubCodeAt), operation = U8(p, kOperationAt);
    if (operation == 2) return kValueAt;
    if (operation != 1) return -1;
    // Factory reset, version caption and the apply for a change carry no value; a new or a forced
    // address carries two bytes.
    if (identifier == 0x0000 && (subCode == 0x20 || subCode == 0x04)) return kValueAt;
    if (identifier == 0x000D && subCode == 0x06) return kValueAt;
    if (identifier == 0x000D && (subCode == 0x04 || subCode == 0x05)) return kValueAt + 2;
    const ParamSpec* spec = FindParam(identifier, subCode);
    if (!spec) return -1;
    switch (spec->kind) {
        case ParamSpec::Kind::Fixed:
        case ParamSpec::Kind::UpTo:
            return kValueAt + spec->factory.size();  // UpTo: shorter ones end on the quiet line
        case ParamSpec::Kind::Domain:
            return p.size() <= kValueAt ? 0 : kValueAt + 1 + U8(p, kValueAt);
    }
    return -1;
}

// Expected length of the user data at the front of pending_: > 0 known, 0 more bytes are needed
// to tell, -1 no length field (ends with the quiet line).
int Module::userDataLength() const {
    const QByteArray& p = pending_;
    int start = 0;
    int prefixLength = -1;
    if (passiveMode()) {
        if (p[0] != kDollar) return -1;
        if (p.size() < 4) return 0;
        if (p[3] == kPassiveRead) return 4;
        if (p[3] != kPassiveWrite) return -1;
        if (p.size() < 6) return 0;
        prefixLength = U16(p, 4);  // the number of data bytes (the mode header is not counted)
        start = 6;
    }
    HeaderLayout layout;
    if (!HeaderFor(applicationMode(), p, start, layout)) return 0;
    if (layout.size == 0) return prefixLength >= 0 ? start + prefixLength : -1;
    if (p.size() < start + layout.size) return 0;
    const long long dataLength = ReadBigEndian(p, start + layout.lengthOffset, layout.lengthWidth);
    if (dataLength > kLongestUserData) return -1;
    return start + layout.size + static_cast<int>(dataLength);
}

QByteArray Module::replyHead(const QByteArray& request) const {
    // Marker, 00 04, the request's identifier and sub-code, then the reply code.
    return request.left(kOperationAt) + QByteArray(1, static_cast<char>(kReplyCode));
}

void Module::handleConfig(const QByteArray& frame, Output& out) {
    ReceivedRequest request;
    request.frame = frame;
    if (frame.size() > kSubCodeAt) request.paramId = ParamIdOf(U16(frame, kIdentifierAt), U8(frame, kSubCodeAt));
    if (frame.size() > kOperationAt) request.operation = U8(frame, kOperationAt);
    request.ignored = ignoringRequests_;
    requests_.append(request);
    if (request.ignored) return;

    // Vanish: the first vanishAfter requests are answered; the next one finds the line gone.
    // (Closing the line flushes what the client has not read yet, so vanishing right after a
    // reply could swallow that reply.)
    ++requestsHandled_;
    if (config_.faults.vanishAfter >= 0 && requestsHandled_ > config_.faults.vanishAfter) {
        vanished_ = true;
        out.vanish = true;
        return;
    }
    if (config_.faults.busyAfter >= 0 && requestsHandled_ > config_.faults.busyAfter) {
        config_.faults.busyAfter = -1;
        out.busyMs = config_.faults.busyMs;
        return;
    }
    if (frame.size() < kValueAt) return;  // a stray head without identifier or operation
    if (config_.faults.silentIds.contains(request.paramId)) return;
    if (!config_.faults.strayStatusFor.isEmpty() && request.paramId == config_.faults.strayStatusFor &&
        request.operation == 2) {
        config_.faults.strayStatusFor.clear();
        const QByteArray status = QByteArray::fromHex("000D04") + static_cast<char>(kReplyCode) + '\xFF';
        out.replies.append({FrameHead() + status + QByteArray(config_.faults.trailingJunk, '\0'), true});
        return;
    }

    QByteArray reply = answer(frame);
    if (reply.isEmpty()) return;
    ++repliesCounted_;
    if (config_.faults.dropEvery > 0 && repliesCounted_ % config_.faults.dropEvery == 0) return;
    if (config_.faults.echoOperation) reply[kOperationAt] = frame[kOperationAt];
    if (config_.faults.corruptMarker) reply[0] = 0x4E;
    Faults& f = config_.faults;
    if (!f.misreplyFor.isEmpty() && request.paramId == f.misreplyFor) {
        const ParamSpec* other = FindParam(f.misreplyAs);
        if (other) {
            QByteArray otherHead = FrameHead();
            otherHead.append(static_cast<char>(other->identifier >> 8));
            otherHead.append(static_cast<char>(other->identifier & 0xFF));
            otherHead.append(static_cast<char>(other->subCode));
            reply = otherHead + QByteArray(1, static_cast<char>(kReplyCode)) +
                    (f.misreplyValue ? values_.value(other->id) : reply.mid(kValueAt));
        }
        f.misreplyFor.clear();
    }
    if (request.operation == 2 && f.damageValue.value(request.paramId) != 0 && reply.size() > kValueAt) {
        int& left = f.damageValue[request.paramId];
        const int nth = ++damagedReplies_[request.paramId];
        reply[reply.size() - 1] = static_cast<char>(reply[reply.size() - 1] ^ ((nth - 1) % 255 + 1));
        if (left > 0) --left;
    }
    int delayMs = 0;
    if (!f.lateFor.isEmpty() && request.paramId == f.lateFor) {
        delayMs = f.lateMs;
        f.lateFor.clear();
    }
    reply.append(QByteArray(f.trailingJunk, '\0'));
    out.replies.append({reply, true, delayMs});
    if (!f.joinedFor.isEmpty() && request.paramId == f.joinedFor) {
        out.replies.append({reply, true, delayMs});  // the server sends it straight after the first
        f.joinedFor.clear();
    }
}

// The reply to a complete request, or nothing. Reads of known parameters carry the value; writes
// are acknowledged with the value now held (a write whose value has the wrong length is
// acknowledged and stores nothing; the version and the inner code are read-only). Commands are
// acknowledged without value. Unknown parameters and bad operation bytes get no answer.
QByteArray Module::answer(const QByteArray& frame) {
    const int identifier = U16(frame, kIdentifierAt), subCode = U8(frame, kSubCodeAt),
              operation = U8(frame, kOperationAt);
    const QByteArray value = frame.mid(kValueAt);
    const QByteArray head = replyHead(frame);

    if (identifier == 0x000D && subCode >= 0x04 && subCode <= 0x06)
        return answerIdentity(subCode, operation, value, head);
    if (identifier == 0x0000 && operation == 1 && subCode == 0x20) {
        resetToFactory();
        return head;
    }
    if (identifier == 0x0000 && operation == 1 && subCode == 0x04) return head;  // version caption: no effect

    const ParamSpec* spec = FindParam(identifier, subCode);
    if (!spec) return {};
    if (operation == 2) return head + values_.value(spec->id);
    if (operation == 1) {
        const bool valid = spec->writable && IsValidWriteValue(*spec, value);
        if (valid && config_.faults.storeOther.contains(spec->id)) {
            values_[spec->id] = config_.faults.storeOther.value(spec->id);
            return head + StoredWriteValue(*spec, value);
        }
        if (valid) values_[spec->id] = StoredWriteValue(*spec, value);
        return head + values_.value(spec->id);
    }
    return {};
}

// The identity-address change through the server. Every 000D04 reply carries the status as byte 12.
//  - 000D06 write (apply): status 1, grant withdrawn.
//  - 000D04 read: answers the status; 1 and 160 then move on: progressSteps answers of 160,
//    then 161 (granted).
//  - 000D04 write (new address, 2 bytes) while granted: 3 when the address is taken (the grant
//    stays, another address may be tried), else 2 and 000D01 takes the address. Without a grant
//    nothing changes and the reply carries the unchanged status.
//  - 000D05 write (force, 2 bytes): 000D01 takes the address, status 2, whatever came before.
QByteArray Module::answerIdentity(int subCode, int operation, const QByteArray& value, const QByteArray& head) {
    const QString address = QStringLiteral("000D01");
    if (subCode == 0x06 && operation == 1) {
        identityStatus_ = 1;
        progressLeft_ = config_.progressSteps;
        granted_ = false;
        return head;
    }
    if (subCode == 0x04 && operation == 2) {
        const QByteArray reply = head + QByteArray(1, static_cast<char>(identityStatus_));
        if (identityStatus_ == 1 || identityStatus_ == 160) {
            if (progressLeft_ > 0) {
                identityStatus_ = 160;
                --progressLeft_;
            } else {
                identityStatus_ = 161;
                granted_ = true;
            }
        }
        return reply;
    }
    if (subCode == 0x04 && operation == 1) {
        if (value.size() == 2 && granted_) {
            if (config_.takenAddresses.contains(U16(value, 0))) {
                identityStatus_ = 3;
            } else {
                identityStatus_ = 2;
                values_[address] = value;
                granted_ = false;
            }
        }
        return head + QByteArray(1, static_cast<char>(identityStatus_));
    }
    if (subCode == 0x05 && operation == 1) {
        if (value.size() == 2) {
            values_[address] = value;
            identityStatus_ = 2;
            granted_ = false;
        }
        return head;
    }
    return {};
}

// User data, passed as the far end would: a loop-back. The send envelope is stripped and the data
// comes back in the receive envelope of the current application mode (000F02) and passive mode
// (000E01), as the tool's test page parses it:
//  - the mode header comes back with the same kind bytes and the same identity address or phone
//    number (the far end the data went to is the one that sends it back), its length field set
//    to the data length;
//  - active mode: the envelope is sent at once;
//  - passive mode: only units 24 addrHi addrLo 57 lenHi lenLo ... addressed to the module's own
//    passive address (000E02) are taken; the envelope is kept until a receive request
//    24 addrHi addrLo 52 for that address, answered with 24 addrHi addrLo LHi LLo + envelope,
//    L = the envelope's length. With nothing kept the answer is the prefix alone with L = 0.
//    Anything else (another address, bytes without the prefix) is ignored, as on a bus.
// Data cut short by a quiet line is looped back as far as it came; a header cut short is dropped.
void Module::handleUserData(const QByteArray& unit, Output& out) {
    const bool passive = passiveMode();
    QByteArray body = unit;
    if (passive) {
        if (unit.size() < 4 || unit[0] != kDollar || U16(unit, 1) != passiveAddress()) return;
        if (unit[3] == kPassiveRead && unit.size() == 4) {
            QByteArray envelope;
            if (!deliveries_.empty()) {
                envelope = deliveries_.front();
                deliveries_.pop_front();
            }
            const QByteArray prefix = QByteArray(1, kDollar) + TwoBytes(passiveAddress()) + TwoBytes(envelope.size());
            out.replies.append({prefix + envelope, false});
            return;
        }
        if (unit[3] != kPassiveWrite || unit.size() < 6) return;
        body = unit.mid(6);
    }

    HeaderLayout layout;
    if (!HeaderFor(applicationMode(), body, 0, layout)) return;
    QByteArray header;
    QByteArray data;
    if (layout.size == 0) {
        data = body;
    } else {
        if (body.size() < layout.size) return;
        const long long declared = ReadBigEndian(body, layout.lengthOffset, layout.lengthWidth);
        data = body.mid(layout.size, static_cast<int>(qMin<long long>(declared, body.size())));
        header = body.left(layout.size);
        WriteBigEndian(header, layout.lengthOffset, layout.lengthWidth, data.size());
    }
    if (data.isEmpty()) return;
    userData_.append(data);
    const QByteArray envelope = header + data;
    if (passive)
        deliveries_.push_back(envelope);
    else
        out.replies.append({envelope, false});
}

}  // namespace kt83::sim
