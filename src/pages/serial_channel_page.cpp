/*
 * Builds the settings page for the module's serial port and supplies the rules its page base
 * cannot take from a single control. The serial format slot is spread over two lists and the
 * passive mode slot over two option buttons, so both pass through fillOwn, writeOwn and markedOwn,
 * while the passive address is a plain box the base handles itself. The base calls these hooks as
 * it walks the table given to bind, and the checked option decides whether the address takes part.
 */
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
    // The last entry goes by position, whatever its text, so the session's table must still end
    // with the automatic entry. The test is needed because removeLast requires an element.
    if (!table.isEmpty()) table.removeLast();
    return table;
}

// The frame's grid rows, top to bottom; the last one takes the spare height.
enum GridRow { kSettingIntroRow, kSettingRow, kModeIntroRow, kModeRow, kPassiveAddressRow, kSpareRow };

}  // namespace

SerialChannelPage::SerialChannelPage(Session& session, QWidget* parent)
    : SettingsPage(session,
                   {QStringLiteral("信道设置——串口信道"), LinkState::SerialChannelQuery, seqtext::kParamsRead,
                    seqtext::kParamsReadFailed, seqtext::kParamsWritten, seqtext::kParamsWriteFailed},
                   "Form10", parent) {
    QGroupBox* frame = makeFrame(nullptr, "Frame1", QStringLiteral("串口信道设置"));
    auto* grid = new QGridLayout(frame);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    grid->addWidget(makeLabel(frame, "Label1", QStringLiteral("请在下框中选择模块与用户数据通信时串口的信息。")),
                    kSettingIntroRow, 0, 1, 4);
    baudList_ = makeList(frame, "Combo2", withoutAutomatic(session.state.baudList));
    formatList_ = makeList(frame, "Combo3", withoutAutomatic(session.state.formatList));
    grid->addWidget(makeLabel(frame, "Label2", CaptionOfSlot(slot::SerialFormat)), kSettingRow, 0, right);
    grid->addWidget(baudList_, kSettingRow, 1);
    grid->addWidget(makeLabel(frame, "Label3", QStringLiteral("格  式：")), kSettingRow, 2, right);
    grid->addWidget(formatList_, kSettingRow, 3);
    grid->addWidget(makeLabel(frame, "Label4", QStringLiteral("请在下框中选择模块与用户通信时的主被动模式。")),
                    kModeIntroRow, 0, 1, 4);
    auto* options = new QHBoxLayout;
    activeOption_ = new QRadioButton(QStringLiteral("主动模式"), frame);
    activeOption_->setObjectName(QStringLiteral("Option1"));
    passiveOption_ = new QRadioButton(CaptionOfSlot(slot::PassiveMode), frame);
    passiveOption_->setObjectName(QStringLiteral("Option2"));
    options->addWidget(activeOption_);
    options->addWidget(passiveOption_);
    options->addStretch(1);
    grid->addLayout(options, kModeRow, 0, 1, 4);
    passiveAddressLabel_ = makeLabel(frame, "Label5", CaptionOfSlot(slot::PassiveAddress));
    passiveAddressBox_ = makeBox(frame, "Text1");
    grid->addWidget(passiveAddressLabel_, kPassiveAddressRow, 0, right);
    grid->addWidget(passiveAddressBox_, kPassiveAddressRow, 1);
    grid->setRowStretch(kSpareRow, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // The lists are watched after they were filled, so that inserting their entries does not count
    // as an edit. The address box needs no call here, because makeBox already watches it.
    watch(baudList_);
    watch(formatList_);
    // A selection moves the mark: the chosen option gains it and the other loses it. That is why
    // markedOwn accepts a mark on either one.
    onSelected(activeOption_, [this] {
        showPassiveAddress(false);
        setMark(activeOption_, true);
        setMark(passiveOption_, false);
    });
    onSelected(passiveOption_, [this] {
        showPassiveAddress(true);
        setMark(passiveOption_, true);
        setMark(activeOption_, false);
    });
    // PassiveMode has to stand before PassiveAddress: fill tests inUse row by row, so the option
    // must already follow the table when the address row is reached. The first two rows have no
    // control, which sends them to this page's own rules.
    bind({{slot::SerialFormat}, {slot::PassiveMode}, {slot::PassiveAddress, passiveAddressBox_, [this] {
                                                          return passiveOption_->isChecked();
                                                      }}});
    setBody(frame);
    // Choosing the defaults can fire the change signals and mark the lists, so clearMarks has to
    // come last.
    selectText(baudList_, QStringLiteral("9600"));
    selectText(formatList_, QStringLiteral("N,8,1"));
    showPassiveAddress(false);
    clearMarks();
}

void SerialChannelPage::showPassiveAddress(bool shown) {
    passiveAddressLabel_->setVisible(shown);
    passiveAddressBox_->setVisible(shown);
}

// A passive mode text other than kOn or kOff, such as an empty slot, leaves both options as they
// are.
void SerialChannelPage::fillOwn(int slotNumber) {
    if (slotNumber == slot::SerialFormat) {
        // Before the scope operator C++ ignores functions in name lookup, so the inner slot names
        // the scope of the slot numbers while the outer one calls the method.
        const SerialSettingParts parts = SplitSerialSetting(slot(slot::SerialFormat));
        selectText(baudList_, parts.baud);
        selectText(formatList_, parts.format);
    } else if (slotNumber == slot::PassiveMode) {
        const QString passive = slot(slot::PassiveMode);
        if (passive == kOn) {
            // Goes through select instead of setChecked, because the handler must set the address
            // visibility even when the option is already checked.
            select(passiveOption_);
        } else if (passive == kOff) {
            select(activeOption_);
        }
    }
}

QString SerialChannelPage::setting() const {
    return JoinSerialSetting(baudList_->currentText(), formatList_->currentText());
}

void SerialChannelPage::writeOwn(int slotNumber) {
    if (slotNumber == slot::SerialFormat) {
        if (baudList_->currentText().isEmpty() || formatList_->currentText().isEmpty())
            session_.prompts.message(QStringLiteral("未选择波特率或格式！"));
        appendWrite(ParamIdOf(slot::SerialFormat), setting());
        storeAfterCheck(slot::SerialFormat, setting());
    } else if (slotNumber == slot::PassiveMode) {
        const QString passive = passiveOption_->isChecked() ? kOn : kOff;
        appendWrite(ParamIdOf(slot::PassiveMode), passive);
        storeAfterCheck(slot::PassiveMode, passive);
    }
}

// One marked list is enough to hand over the joined text of both, since the slot holds them
// together: if just the format was changed, the result still carries the current baud rate.
std::optional<QString> SerialChannelPage::markedOwn(int slotNumber, const ParamTable&) {
    switch (slotNumber) {
        case slot::SerialFormat:
            if (!isMarked(baudList_) && !isMarked(formatList_)) return std::nullopt;
            return setting();
        case slot::PassiveMode:
            if (!isMarked(activeOption_) && !isMarked(passiveOption_)) return std::nullopt;
            return passiveOption_->isChecked() ? kOn : kOff;
        default:
            return std::nullopt;
    }
}

}  // namespace kt83
