#include "link/write_all_list.h"

#include "console/gb2312.h"
#include "link/names.h"
#include "link/registry.h"

namespace kt83 {
namespace {

using K = FieldKind;
const std::array<WriteAllRow, kWriteAllCount> kRows = {{
    {"000451", slot::SmsPolicy, "安全策略使能", std::nullopt},
    {"000452", slot::SmsStart, "开始位置：", K::Byte},
    {"000453", slot::SmsLength, "识别长度：", K::Byte},
    {"000454", slot::SmsContent, "识别内容：", K::HexDigits},
    {"000801", slot::NetworkMode, "网络模式：", std::nullopt},
    {"000802", slot::MainIp, "主服务IP：", K::DottedQuad},
    {"000803", slot::MainPort, "主端口：", K::Word},
    {"000804", slot::MainDomain, "主 域 名：", K::DomainName},
    {"000805", slot::ChannelMode, "主备通道：", std::nullopt},
    {"000806", slot::StandbyIp, "备服务IP：", K::DottedQuad},
    {"000807", slot::StandbyPort, "备端口：", K::Word},
    {"000808", slot::StandbyDomain, "备 域 名：", K::DomainName},
    {"00080B", slot::RegistrationFailures, "注册失败次数：", K::Byte},
    {"00080C", slot::IntervalTime, "间隔时间：", K::Byte},
    {"00080D", slot::FailureCount, "失败次数：", K::Byte},
    {"00080E", slot::Heartbeat, "心 跳  时 间：", K::Byte},
    {"000813", slot::ServerType, "中心站方式：", std::nullopt},
    {"000D01", slot::IdentityAddress, "身 份  地 址：", K::Word},
    {"000D03", slot::GroupNumber, "组号：", K::HexDigits},
    {"000E00", slot::SerialFormat, "波特率：", std::nullopt},
    {"000E01", slot::PassiveMode, "被动模式", std::nullopt},
    {"000E02", slot::PassiveAddress, "被动地址：", K::Word},
    {"000F02", slot::AppMode, "串口地址模式", std::nullopt},
    {"000F03", slot::TargetAddress, "目标地址：", K::Word},
    {"000F04", slot::StartPosition, "开始位置：", K::Byte},
    {"000F05", slot::AddressLength, "地址  长度：", K::Byte},
    {"000F06", slot::GroupMaximum, "组内最大数：", K::Byte},
    {"000F07", slot::AddressType, "地址类型：", std::nullopt},
    {"000F08", slot::PhoneNumber, "默认手机号：", K::PhoneNumber},
    {"000F09", slot::ChargeQuery, "话费查询", std::nullopt},
    {"000F0A", slot::RemoteSms, "远程参数短信修改", std::nullopt},
    {"000F0B", slot::RemoteGprs, "远程参数GPRS修改", std::nullopt},
    {"000F0C", slot::EchoTest, "回测测试", std::nullopt},
}};

// What the entry asks of its text, worded after the field's name.
QString ruleFor(const WriteAllRow& row) {
    const QString paramId = QLatin1String(row.paramId);
    if (row.slot == slot::SerialFormat) return QStringLiteral("应为六位波特率加格式，如009600N,8,1！");
    if (row.slot == slot::GroupNumber) return QStringLiteral("应为8位十六进制数字！");
    if (row.slot == slot::SmsContent) return QStringLiteral("应为2、4、6或8位十六进制数字！");
    const QStringList texts = WritableTexts(paramId);
    if (!texts.isEmpty())
        return QStringLiteral("应为以下之一：") + texts.join(QStringLiteral("、")) + QStringLiteral("！");
    if (row.kind) return RuleFor(*row.kind);
    return QStringLiteral("无法写入模块！");
}

}  // namespace

const std::array<WriteAllRow, kWriteAllCount>& WriteAllRows() { return kRows; }

QString WriteAllEntryRefusal(const WriteAllRow& row, const QString& text) {
    // The field's own rule first: the encoding takes a longer domain name than a request carries.
    const bool fieldTakesIt = !row.kind || KindAccepts(*row.kind, text);
    if (fieldTakesIt && EncodeValue(QLatin1String(row.paramId), text)) return QString();
    return QuotedRefusal(FieldName(QString::fromUtf8(row.caption)), text, ruleFor(row));
}

QString WriteAllRefusal(const ParamTable& table) {
    for (const WriteAllRow& row : kRows) {
        const QString refusal = WriteAllEntryRefusal(row, table[row.slot]);
        if (!refusal.isEmpty()) return refusal;
    }
    return QString();
}

QString Utf8FileNote(const QByteArray& fileBytes) {
    if (!LooksLikeUtf8(fileBytes)) return QString();
    return QStringLiteral("\n参数文件似为UTF-8编码，应以GB2312编码保存！");
}

void FillWriteAllLists(RunState& state) {
    state.WriteCount = 0;
    state.WriteIdList.clear();
    state.WriteValueList.clear();
    for (const WriteAllRow& row : kRows) {
        state.WriteIdList.append(QLatin1String(row.paramId));
        state.WriteValueList.append(state.ParamText[row.slot]);
        ++state.WriteCount;
    }
}

}  // namespace kt83
