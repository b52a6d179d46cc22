#include "pages/serial_channel_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "link/sequences.h"
#include "link/session.h"
#include "protocol/names.h"
#include "protocol/registry.h"

namespace kt83 {
namespace {

// The start-up table without its closing automatic entry.
QStringList withoutAutomatic(QStringList table) {
    if (!table.isEmpty()) table.removeLast();
    return table;
}

}  // namespace

SerialChannelPage::SerialChannelPage(Session& session, QWidget* parent)
    : SettingsPage(session,
                   {QStringLiteral("信道设置——串口信道"), LinkState::SerialChannelQuery, seqtext::kParamsRead,
                    seqtext::kParamsReadFailed, seqtext::kParamsWritten, seqtext::kParamsWriteFailed},
                   "Form10", parent) {
    QGroupBox* frame = makeFrame(nullptr, "Frame1", QStringLiteral("串口信道设置"));
    auto* grid = new QGridLayout(frame);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    grid->addWidget(makeLabel(frame, "Label1", QStringLiteral("请在下框中选择模块与用户数据通信时串口的信息。")), 0, 0,
                    1, 4);
    Combo2 = makeList(frame, "Combo2", withoutAutomatic(session.state.BaudList));
    Combo3 = makeList(frame, "Combo3", withoutAutomatic(session.state.FormatList));
    grid->addWidget(makeLabel(frame, "Label2", CaptionOfSlot(slot::SerialFormat)), 1, 0, right);
    grid->addWidget(Combo2, 1, 1);
    grid->addWidget(makeLabel(frame, "Label3", QStringLiteral("格  式：")), 1, 2, right);
    grid->addWidget(Combo3, 1, 3);
    grid->addWidget(makeLabel(frame, "Label4", QStringLiteral("请在下框中选择模块与用户通信时的主被动模式。")), 2, 0, 1,
                    4);
    auto* options = new QHBoxLayout;
    Option1 = new QRadioButton(QStringLiteral("主动模式"), frame);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2 = new QRadioButton(CaptionOfSlot(slot::PassiveMode), frame);
    Option2->setObjectName(QStringLiteral("Option2"));
    options->addWidget(Option1);
    options->addWidget(Option2);
    options->addStretch(1);
    grid->addLayout(options, 3, 0, 1, 4);
    Label5 = makeLabel(frame, "Label5", CaptionOfSlot(slot::PassiveAddress));
    Text1 = makeBox(frame, "Text1");
    grid->addWidget(Label5, 4, 0, right);
    grid->addWidget(Text1, 4, 1);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    watch(Combo2);
    watch(Combo3);
    onSelected(Option1, [this] {
        showPassiveAddress(false);
        setMark(Option1, true);
        setMark(Option2, false);
    });
    onSelected(Option2, [this] {
        showPassiveAddress(true);
        setMark(Option2, true);
        setMark(Option1, false);
    });
    bind({{slot::SerialFormat}, {slot::PassiveMode}, {slot::PassiveAddress, Text1, [this] {
                                                          return Option2->isChecked();
                                                      }}});
    setBody(frame);
    selectText(Combo2, QStringLiteral("9600"));
    selectText(Combo3, QStringLiteral("N,8,1"));
    showPassiveAddress(false);
    clearMarks();
}

void SerialChannelPage::showPassiveAddress(bool shown) {
    Label5->setVisible(shown);
    Text1->setVisible(shown);
}

void SerialChannelPage::fillOwn(int slotNumber) {
    if (slotNumber == slot::SerialFormat) {
        const SerialSettingParts parts = SplitSerialSetting(slot(slot::SerialFormat));
        selectText(Combo2, parts.baud);
        selectText(Combo3, parts.format);
    } else if (slotNumber == slot::PassiveMode) {
        const QString passive = slot(slot::PassiveMode);
        if (passive == kOn) {
            select(Option2);
        } else if (passive == kOff) {
            select(Option1);
        }
    }
}

QString SerialChannelPage::setting() const { return JoinSerialSetting(Combo2->currentText(), Combo3->currentText()); }

void SerialChannelPage::writeOwn(int slotNumber) {
    if (slotNumber == slot::SerialFormat) {
        if (Combo2->currentText().isEmpty() || Combo3->currentText().isEmpty())
            session_.prompts.message(QStringLiteral("未选择波特率或格式！"));
        appendWrite(ParamIdOf(slot::SerialFormat), setting());
        storeAfterCheck(slot::SerialFormat, setting());
    } else if (slotNumber == slot::PassiveMode) {
        const QString passive = Option2->isChecked() ? kOn : kOff;
        appendWrite(ParamIdOf(slot::PassiveMode), passive);
        storeAfterCheck(slot::PassiveMode, passive);
    }
}

std::optional<QString> SerialChannelPage::markedOwn(int slotNumber, const ParamTable&) {
    switch (slotNumber) {
        case slot::SerialFormat:
            if (!isMarked(Combo2) && !isMarked(Combo3)) return std::nullopt;
            return setting();
        case slot::PassiveMode:
            if (!isMarked(Option1) && !isMarked(Option2)) return std::nullopt;
            return Option2->isChecked() ? kOn : kOff;
        default:
            return std::nullopt;
    }
}

}  // namespace kt83
