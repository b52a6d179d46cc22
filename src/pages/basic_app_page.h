#pragma once

#include "pages/settings_page.h"

namespace kt83 {

// Form9: the basic application page, four on/off switches.
class Form9 : public SettingsPage {
    Q_OBJECT
public:
    explicit Form9(Session& session, QWidget* parent = nullptr);
};

}  // namespace kt83
