#pragma once

#include "pages/settings_page.h"

namespace kt83 {

// BasicAppPage ("Form9"): the basic application page, four on/off switches.
class BasicAppPage : public SettingsPage {
    Q_OBJECT
public:
    explicit BasicAppPage(Session& session, QWidget* parent = nullptr);
};

}  // namespace kt83
