#include "pages/write_all.h"

#include <optional>

#include "link/names.h"
#include "link/registry.h"
#include "link/session.h"
#include "pages/settings_page.h"

namespace kt83 {
namespace {

struct Row {
    const char* paramId;
    int slot;
    PageKind page;
    const char* caption;                   // names the field in a refusal
    std::optional<FieldCheck::Kind> kind;  // how its text must read; none: every text encodes
};

using K = FieldCheck::Kind;
const Row kRows[kWriteAllCount] = {
    {"000451", slot::SmsPolicy, PageKind::Sms, "安全策略使能", std::nullopt},
    {"000452", slot::SmsStart, PageKind::Sms, "开始位置：", K::Byte},
    {"000453", slot::SmsLength, PageKind::Sms, "识别长度：", K::Byte},
    {"000454", slot::SmsContent, PageKind::Sms, "识别内容：", K::HexDigits},
    {"000801", slot::NetworkMode, PageKind::Gprs, "网络模式：", std::nullopt},
    {"000802", slot::MainIp, PageKind::Gprs, "主服务IP：", K::DottedQuad},
    {"000803", slot::MainPort, PageKind::Gprs, "主端口：", K::Word},
    {"000804", slot::MainDomain, PageKind::Gprs, "主 域 名：", K::DomainName},
    {"000805", slot::ChannelMode, PageKind::Gprs, "主备通道：", std::nullopt},
    {"000806", slot::StandbyIp, PageKind::Gprs, "备服务IP：", K::DottedQuad},
    {"000807", slot::StandbyPort, PageKind::Gprs, "备端口：", K::Word},
    {"000808", slot::StandbyDomain, PageKind::Gprs, "备 域 名：", K::DomainName},
    {"00080B", slot::RegistrationFailures, PageKind::Gprs, "注册失败次数：", K::Byte},
    {"00080C", slot::IntervalTime, PageKind::Gprs, "间隔时间：", K::Byte},
    {"00080D", slot::FailureCount, PageKind::Gprs, "失败次数：", K::Byte},
    {"00080E", slot::Heartbeat, PageKind::Gprs, "心 跳  时 间：", K::Byte},
    {"000813", slot::ServerType, PageKind::Gprs, "中心站方式：", std::nullopt},
    {"000D01", slot::IdentityAddress, PageKind::Gprs, "身 份  地 址：", K::Word},
    {"000D03", slot::GroupNumber, PageKind::Gprs, "组号：", K::HexDigits},
    {"000E00", slot::SerialFormat, PageKind::SerialChannel, "波特率：", std::nullopt},
    {"000E01", slot::PassiveMode, PageKind::SerialChannel, "被动模式", std::nullopt},
    {"000E02", slot::PassiveAddress, PageKind::SerialChannel, "被动地址：", K::Word},
    {"000F02", slot::AppMode, PageKind::SerialAddress, "串口地址模式", std::nullopt},
    {"000F03", slot::TargetAddress, PageKind::SerialAddress, "目标地址：", K::Word},
    {"000F04", slot::StartPosition, PageKind::SerialAddress, "开始位置：", K::Byte},
    {"000F05", slot::AddressLength, PageKind::SerialAddress, "地址  长度：", K::Byte},
    {"000F06", slot::GroupMaximum, PageKind::SerialAddress, "组内最大数：", K::Byte},
    {"000F07", slot::AddressType, PageKind::SerialAddress, "地址类型：", std::nullopt},
    {"000F08", slot::PhoneNumber, PageKind::SerialAddress, "默认手机号：", K::PhoneNumber},
    {"000F09", slot::ChargeQuery, PageKind::Basic, "话费查询", std::nullopt},
    {"000F0A", slot::RemoteSms, PageKind::Basic, "远程参数短信修改", std::nullopt},
    {"000F0B", slot::RemoteGprs, PageKind::Basic, "远程参数GPRS修改", std::nullopt},
    {"000F0C", slot::EchoTest, PageKind::Basic, "回测测试", std::nullopt},
};

// The refusal for a slot text that cannot be written, or an empty text.
QString refusalFor(const Row& row, const QString& text) {
    if (!row.kind) return QString();
    const QString name = FieldName(QString::fromUtf8(row.caption));
    const QString refusal = RefusalFor(name, *row.kind, text);
    if (!refusal.isEmpty()) return refusal;
    // What the field's rule lets through but the encoding does not (a group number of other than
    // eight digits).
    const std::optional<QByteArray> bytes = EncodeValue(QLatin1String(row.paramId), text);
    if (!bytes) return name + QStringLiteral("的值无法写入模块！");
    return QString();
}

}  // namespace

bool BuildWriteAllList(Session& session, const std::function<SettingsPage*(PageKind)>& page) {
    RunState& st = session.state;
    ParamTable table = st.ParamText;
    for (const Row& row : kRows) {
        SettingsPage* source = page(row.page);
        if (!source) continue;
        if (const std::optional<QString> text = source->markedSlotText(row.slot, table)) table[row.slot] = *text;
    }
    for (const Row& row : kRows) {
        const QString refusal = refusalFor(row, table[row.slot]);
        if (refusal.isEmpty()) continue;
        session.prompts.message(refusal);
        return false;
    }
    st.ParamText = table;
    st.WriteCount = 0;
    st.WriteIdList.clear();
    st.WriteValueList.clear();
    for (const Row& row : kRows) {
        st.WriteIdList.append(QLatin1String(row.paramId));
        st.WriteValueList.append(table[row.slot]);
        ++st.WriteCount;
    }
    return true;
}

}  // namespace kt83
