#pragma once

#include "pages/settings_page.h"

namespace kt83 {

// Form11: the GPRS channel page, identity, counters and the centre-station server.
class Form11 : public SettingsPage {
    Q_OBJECT
public:
    explicit Form11(Session& session, QWidget* parent = nullptr);

    QVector<FieldCheck> fieldChecks() const override;
    QByteArray encodeWrite(const QString& paramId, const QString& value) const override;
    std::optional<QString> markedSlotText(int slotNumber, const ParamTable& table) override;

    // The frame of the identity-address change through the maker's server.
    QGroupBox* identityFrame() const { return Frame2; }

protected:
    void fill() override;
    QStringList queryIds() const override;
    void prepareWrite() override;
    void buildWriteList() override;
    void afterSetDone() override;

private:
    void showServerRows(bool network, bool ownServer);
    void markOption(QRadioButton* option);
    // The group number's eight hex digits; out of range it becomes 0, with its message.
    QString applyGroupNumberRule();

    QLineEdit* Text[14] = {};  // Text1..Text13 at their numbers
    QComboBox* Combo1 = nullptr;
    QComboBox* Combo2 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QList<QWidget*> networkRow_;
    QList<QWidget*> ownServerRows_;
};

}  // namespace kt83
