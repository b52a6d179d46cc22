#include "pages/basic_app_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "link/names.h"
#include "link/run_state.h"

namespace kt83 {

Form9::Form9(Session& session, QWidget* parent)
    : SettingsPage(session,
                   {QStringLiteral("应用设置——基本应用"), LinkState::BasicQuery, QStringLiteral("参数读取完成！"),
                    QStringLiteral("读取失败！"), QStringLiteral("参数设置完成！"), QStringLiteral("设置失败！")},
                   "Form9", parent) {
    QGroupBox* frame = makeFrame(nullptr, "Frame1", QStringLiteral("基本应用选择"));
    auto* rows = new QVBoxLayout(frame);
    // The slots follow the ParamIds, not the order of the boxes.
    const struct {
        const char* name;
        const char* caption;
        const char* paramId;
        int slot;
    } switches[] = {
        {"Check1", "话费查询", "000F09", slot::ChargeQuery},
        {"Check2", "回测测试", "000F0C", slot::EchoTest},
        {"Check3", "远程参数短信修改", "000F0A", slot::RemoteSms},
        {"Check4", "远程参数GPRS修改", "000F0B", slot::RemoteGprs},
    };
    for (const auto& s : switches) {
        auto* box = new QCheckBox(QString::fromUtf8(s.caption), frame);
        box->setObjectName(QString::fromLatin1(s.name));
        watch(box);
        rows->addWidget(box);
        switches_.append({box, s.paramId, s.slot});
    }
    // Power saving is shown for completeness but the module takes it from elsewhere.
    auto* check5 = new QCheckBox(QStringLiteral("省电模式"), frame);
    check5->setObjectName(QStringLiteral("Check5"));
    check5->setEnabled(false);
    rows->addWidget(check5);
    rows->addStretch(1);
    setBody(frame);
}

void Form9::fill() {
    for (const Switch& s : switches_) s.box->setChecked(slot(s.slot) == kOn);
}

QStringList Form9::queryIds() const {
    QStringList ids;
    for (const Switch& s : switches_) ids << QLatin1String(s.paramId);
    return ids;
}

void Form9::buildWriteList() {
    for (const Switch& s : switches_) {
        const bool on = s.box->isChecked();
        appendWrite(QLatin1String(s.paramId), on ? kOn : kOff);
        slot(s.slot) = on ? kOn : kOff;
    }
}

std::optional<QString> Form9::markedSlotText(int slotNumber, const ParamTable&) {
    for (const Switch& s : switches_) {
        if (s.slot == slotNumber) return ifMarked(s.box, s.box->isChecked() ? kOn : kOff);
    }
    return std::nullopt;
}

}  // namespace kt83
