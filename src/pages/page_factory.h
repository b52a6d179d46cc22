#pragma once

#include <QWidget>

#include "protocol/registry.h"

namespace kt83 {

class Session;
class SettingsPage;

// The five settings pages, in the order the file-open refresh and write-all visit them.
inline constexpr PageKind kAllPages[] = {PageKind::SerialAddress, PageKind::Basic, PageKind::SerialChannel,
                                         PageKind::Gprs, PageKind::Sms};

SettingsPage* CreateSettingsPage(PageKind kind, Session& session, QWidget* parent = nullptr);

}  // namespace kt83
