#include "lib/param_table.h"

namespace kt83::sim {

namespace {

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

QByteArray DomainValue(const char* name) {
    const QByteArray text(name);
    return QByteArray(1, static_cast<char>(text.size())) + text;
}

ParamSpec Row(const char* id, QByteArray factory, ParamSpec::Kind kind = ParamSpec::Kind::Fixed, bool writable = true) {
    ParamSpec spec;
    spec.id = QString::fromLatin1(id);
    spec.identifier = spec.id.left(4).toInt(nullptr, 16);
    spec.subCode = spec.id.mid(4, 2).toInt(nullptr, 16);
    spec.factory = std::move(factory);
    spec.kind = kind;
    spec.writable = writable;
    return spec;
}

QVector<ParamSpec> BuildTable() {
    using K = ParamSpec::Kind;
    return {
        // identifier 0000: the module itself
        Row("000000", QByteArray("V2.31A"), K::Fixed, false),  // version; also the connect probe
        // identifier 0004: SMS channel security
        Row("000450", Bytes({0x00})),                             // switch shown on no page
        Row("000451", Bytes({0x00})),                             // security policy off
        Row("000452", Bytes({0x01})),                             // start position 1
        Row("000453", Bytes({0x02})),                             // identification length 2
        Row("000454", Bytes({0x00, 0x4B, 0x00, 0x54}), K::UpTo),  // "KT" as UTF-16 code units
        // identifier 0008: GPRS channel
        Row("000801", Bytes({0x00})),                                       // network mode TCP
        Row("000802", Bytes({192, 168, 1, 10})),                            // main server IP 192.168.1.10
        Row("000803", Bytes({0x13, 0x89})),                                 // main port 5001
        Row("000804", DomainValue("dtu.kt83-demo.example"), K::Domain),     // main domain name
        Row("000805", Bytes({0x00})),                                       // single channel
        Row("000806", Bytes({192, 168, 1, 11})),                            // standby server IP 192.168.1.11
        Row("000807", Bytes({0x13, 0x8A})),                                 // standby port 5002
        Row("000808", DomainValue("backup.kt83-demo.example"), K::Domain),  // standby domain name
        Row("00080A", Bytes({0x01})),                                       // switch shown on no page
        Row("00080B", Bytes({0x03})),                                       // registration failure count 3
        Row("00080C", Bytes({0x0A})),                                       // interval time 10
        Row("00080D", Bytes({0x05})),                                       // failure count 5
        Row("00080E", Bytes({0x3C})),                                       // heartbeat time 60
        Row("000810", Bytes({0x00})),                                       // power-saving mode off
        Row("000811", Bytes({0x19})),                                       // receive delay 25 (shown 2.5)
        Row("000812", Bytes({0x14})),                                       // wake-up delay 20 (shown 2.)
        Row("000813", Bytes({0x00})),                                       // server type: own server
        // identifier 000D: identity
        Row("000D01", Bytes({0x00, 0x01})),                   // identity address 1
        Row("000D02", Bytes({0x12, 0x34}), K::Fixed, false),  // inner code 4660, read-only
        Row("000D03", Bytes({0x00, 0x00, 0x01, 0xF4})),       // group number 500
        // identifier 000E: serial channel
        Row("000E00", Bytes({0x00, 0x06})),  // N,8,1 at 9600 (see FactoryValue)
        Row("000E01", Bytes({0x00})),        // active mode
        Row("000E02", Bytes({0x00, 0x01})),  // passive address 1
        // identifier 000F: application mode and basic switches
        Row("000F02", Bytes({0x01})),                                // GPRS透明智能
        Row("000F03", Bytes({0x00, 0x01})),                          // target address 1
        Row("000F04", Bytes({0x01})),                                // address start position 1
        Row("000F05", Bytes({0x02})),                                // address length 2
        Row("000F06", Bytes({0x0A})),                                // group maximum 10
        Row("000F07", Bytes({0x01})),                                // address type HEX
        Row("000F08", Bytes({0x01, 0x38, 0x00, 0x13, 0x80, 0x00})),  // mobile number 13800138000
        Row("000F09", Bytes({0x00})),                                // fee query off
        Row("000F0A", Bytes({0x01})),                                // remote change by SMS on
        Row("000F0B", Bytes({0x01})),                                // remote change by GPRS on
        Row("000F0C", Bytes({0x00})),                                // loop-back test off
    };
}

}  // namespace

QByteArray FrameHead() { return QByteArray::fromHex("4F3F2F1F5F6F0004"); }

const QVector<ParamSpec>& ParamTable() {
    static const QVector<ParamSpec> table = BuildTable();
    return table;
}

const ParamSpec* FindParam(const QString& paramId) {
    const QString id = paramId.toUpper();
    for (const ParamSpec& spec : ParamTable())
        if (spec.id == id) return &spec;
    return nullptr;
}

const ParamSpec* FindParam(int identifier, int subCode) {
    for (const ParamSpec& spec : ParamTable())
        if (spec.identifier == identifier && spec.subCode == subCode) return &spec;
    return nullptr;
}

QString ParamIdOf(int identifier, int subCode) {
    return QStringLiteral("%1%2")
        .arg(identifier & 0xFFFF, 4, 16, QLatin1Char('0'))
        .arg(subCode & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

bool IsValidWriteValue(const ParamSpec& spec, const QByteArray& value) {
    switch (spec.kind) {
        case ParamSpec::Kind::Fixed:
            return value.size() == spec.factory.size();
        case ParamSpec::Kind::UpTo:
            return value.size() <= spec.factory.size();
        case ParamSpec::Kind::Domain:
            return !value.isEmpty() && static_cast<quint8>(value[0]) == value.size() - 1;
    }
    return false;
}

QByteArray StoredWriteValue(const ParamSpec& spec, const QByteArray& value) {
    if (spec.kind == ParamSpec::Kind::UpTo && value.size() < spec.factory.size())
        return value + QByteArray(spec.factory.size() - value.size(), '\0');
    return value;
}

QByteArray FactoryValue(const ParamSpec& spec, const LineSettings& line) {
    if (spec.id == QLatin1String("000E00") && line.formatCode() >= 0 && line.baudCode() >= 0)
        return Bytes({line.formatCode(), line.baudCode()});
    return spec.factory;
}

}  // namespace kt83::sim
