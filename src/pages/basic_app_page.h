#pragma once

#include "pages/settings_page.h"

class QCheckBox;

namespace kt83 {

// Form9: the basic application page, four on/off switches.
class Form9 : public SettingsPage {
    Q_OBJECT
public:
    explicit Form9(Session& session, QWidget* parent = nullptr);

    QVector<FieldCheck> fieldChecks() const override { return {}; }
    std::optional<QString> markedSlotText(int slotNumber, const ParamTable& table) override;

protected:
    void fill() override;
    QStringList queryIds() const override;
    void buildWriteList() override;

private:
    struct Switch {
        QCheckBox* box;
        const char* paramId;
        int slot;
    };
    QVector<Switch> switches_;
};

}  // namespace kt83
