/*
 * Turns a PageKind into a newly built settings page, a separate one on each call. The parent is
 * passed on to the page; without one, the caller has to delete it. PageKind::None gives nullptr,
 * so the result needs a check before use.
 */
#include "pages/page_factory.h"

#include "pages/basic_app_page.h"
#include "pages/gprs_channel_page.h"
#include "pages/serial_address_page.h"
#include "pages/serial_channel_page.h"
#include "pages/sms_channel_page.h"

namespace kt83 {

SettingsPage* CreateSettingsPage(PageKind kind, Session& session, QWidget* parent) {
    switch (kind) {
        case PageKind::SerialAddress:
            return new SerialAddressPage(session, parent);
        case PageKind::Basic:
            return new BasicAppPage(session, parent);
        case PageKind::SerialChannel:
            return new SerialChannelPage(session, parent);
        case PageKind::Gprs:
            return new GprsChannelPage(session, parent);
        case PageKind::Sms:
            return new SmsChannelPage(session, parent);
        case PageKind::None:
            break;
    }
    return nullptr;
}

}  // namespace kt83
