#pragma once

#include "pages/settings_page.h"

namespace kt83 {

// Form12: the SMS channel page, the security policy and its recognition field.
class Form12 : public SettingsPage {
    Q_OBJECT
public:
    explicit Form12(Session& session, QWidget* parent = nullptr);

    QVector<FieldCheck> fieldChecks() const override;
    std::optional<QString> markedSlotText(int slotNumber, const ParamTable& table) override;

protected:
    void fill() override;
    QStringList queryIds() const override;
    void prepareWrite() override;
    void buildWriteList() override;

private:
    void applyVisibility();
    // The content as far as the length reaches: 2 hex digits a byte.
    QString cutContent(const QString& content, const QString& length) const;

    QCheckBox* Check1 = nullptr;
    QLineEdit* Text6 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QList<QWidget*> policyFields_;
};

}  // namespace kt83
