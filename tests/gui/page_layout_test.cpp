/*
 * These tests open pages in a real main window of 792 by 600 pixels and measure where the widgets
 * end up. Pages are opened through the window's actions, found by object name, and events are
 * pumped before geometry is read. Mode and policy texts go into the session's table before a page
 * is opened, because they decide which fields it shows. The two fitting tests run everything again
 * with an 11 point application font and put the platform's font back at the end. Expected
 * distances are written in twips and divided by 15 to get pixels.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <memory>

#include "link/port_discovery.h"
#include "link/session.h"
#include "pages/overview_page.h"
#include "pages/settings_page.h"
#include "pages/test_page.h"
#include "platform/timer.h"
#include "protocol/names.h"
#include "protocol/run_state.h"
#include "shell/main_window.h"
#include "support/qt_wait.h"
#include "support/scripted_prompts.h"

namespace kt83 {
namespace {

// The main window at its own size (11880 x 9000 twips), on the test clock so that the connect
// dialog stays away.
class PageLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = std::make_unique<Session>(prompts, &clock);
        BuildConnectTables(session->state, {});
        window = std::make_unique<MainWindow>(*session);
        // The quit action does nothing here, so a call to it leaves the test process running.
        window->setQuitAction([] {});
        // At 15 twips to the pixel, 11880 / 15 = 792 and 9000 / 15 = 600.
        window->resize(792, 600);
        window->show();
        // Qt posts layout work as events, so they need a chance to run before a test measures
        // anything.
        test::pump(20);
    }
    void trigger(const char* item) {
        auto* action = window->findChild<QAction*>(QLatin1String(item));
        // A fatal failure in a helper leaves only the helper, not the test that called it. The
        // tests therefore check again that the page they asked for is there.
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
        test::pump(20);
    }

    // The session gets the prompts and a pointer to the clock, and the window is built on the
    // session. Destruction runs from the bottom up, so each goes before what it uses.
    test::ScriptedPrompts prompts;
    ManualClock clock;
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;
};

TEST_F(PageLayoutTest, MenuAndToolbarOpenEachPageMaximisedOnce) {
    // The item is the object name of the menu action; the toolbar number completes the name
    // Toolbar2Button, so 2 stands for Toolbar2Button2.
    const struct {
        const char* item;
        int toolbarButton;
        PageKind kind;
        const char* name;
        const char* caption;
    } pages[] = {
        {"sSerial", 2, PageKind::SerialAddress, "Form8", "应用设置——串口地址模式"},
        {"sBasic", 3, PageKind::Basic, "Form9", "应用设置——基本应用"},
        {"sSerialChannel", 4, PageKind::SerialChannel, "Form10", "信道设置——串口信道"},
        {"sGPRSChannel", 5, PageKind::Gprs, "Form11", "信道设置——GPRS信道"},
        {"sSMSChannel", 6, PageKind::Sms, "Form12", "信道设置——短信信道"},
    };
    for (const auto& p : pages) {
        trigger(p.item);
        SettingsPage* page = window->settingsPage(p.kind);
        ASSERT_NE(page, nullptr) << p.item;
        EXPECT_EQ(page->objectName(), QLatin1String(p.name));
        EXPECT_EQ(page->windowTitle(), QString::fromUtf8(p.caption));
        EXPECT_TRUE(page->isMaximized()) << p.item;
        EXPECT_EQ(window->mdiArea()->activeSubWindow(), page);
        // Closing hides; the toolbar button brings the same page back, maximised.
        page->close();
        EXPECT_TRUE(page->isHidden());
        auto* button = window->findChild<QAction*>(QStringLiteral("Toolbar2Button%1").arg(p.toolbarButton));
        ASSERT_NE(button, nullptr);
        button->trigger();
        // Comparing pointers shows that the hidden page was brought back and no new one was made,
        // which would have lost its state.
        EXPECT_EQ(window->settingsPage(p.kind), page);
        EXPECT_TRUE(page->isVisible());
        EXPECT_TRUE(page->isMaximized());
    }
    // Each of the five pages was opened twice, once from the menu and once from the toolbar. The
    // list also holds hidden windows, so a second copy of a page would raise the count above five.
    EXPECT_EQ(window->mdiArea()->subWindowList().size(), 5);
}

// Desktops differ in their default font; the pages must fit at this platform's and at the
// usual 11 points.
TEST_F(PageLayoutTest, EveryPageFitsTheMainWindowWithoutScrolling) {
    // The values that show the most fields at once.
    auto& slot = session->state.paramText;
    // On the overview, for example, a smart mode shows Text4 to Text7, and the self-built server
    // shows boxes 25 to 31 with their labels.
    slot[38] = QStringLiteral("GPRS透明智能2");
    slot[36] = QStringLiteral("开启");
    slot[4] = QStringLiteral("开启");
    slot[28] = QStringLiteral("自建");
    slot[13] = QStringLiteral("dtu.kt83-demo.example");
    slot[17] = QStringLiteral("backup.kt83-demo.example");
    const QFont platformFont = QApplication::font();
    QFont large = platformFont;
    large.setPointSize(11);
    for (const QFont& font : {platformFont, large}) {
        // The application font reaches the widgets that already exist, so pages kept from the
        // first round are measured again with the new one.
        QApplication::setFont(font);
        // A larger font can raise minimum sizes and push the window wider. Setting the size again
        // keeps the comparison tied to 792 by 600.
        window->resize(792, 600);
        test::pump(20);
        for (const char* item : {"sParSur", "sSerial", "sBasic", "sSerialChannel", "sGPRSChannel", "sSMSChannel"}) {
            trigger(item);
            QMdiSubWindow* page = window->mdiArea()->activeSubWindow();
            ASSERT_NE(page, nullptr) << item;
            ASSERT_TRUE(page->isMaximized()) << item;
            QWidget* body = page->widget();
            // Compares the least size the layout asks for with the size the page really got. If
            // more is needed than given, something is squeezed or cut off.
            const QSize needed = body->minimumSizeHint();
            const int points = font.pointSize();
            EXPECT_LE(needed.width(), body->width()) << item << " at " << points << " pt";
            EXPECT_LE(needed.height(), body->height()) << item << " at " << points << " pt";
            // The size hint of a scroll area says little about its content, because the area is
            // able to scroll. The inner widget is therefore measured against the viewport
            // separately.
            for (QScrollArea* scroll : page->findChildren<QScrollArea*>()) {
                const QSize inner = scroll->widget()->minimumSizeHint();
                EXPECT_LE(inner.width(), scroll->viewport()->width()) << item << " at " << points << " pt";
                EXPECT_LE(inner.height(), scroll->viewport()->height()) << item << " at " << points << " pt";
                EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << item;
                EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << item;
            }
        }
    }
    // The font belongs to the whole application, so tests that run later in this process would
    // otherwise be measured at 11 points.
    QApplication::setFont(platformFont);
}

// Every control the test page shows must lie inside the part of the main window the pages get,
// whatever the mode read, passive or not, and whatever kind the lists choose.
TEST_F(PageLayoutTest, TestPageFitsTheMainWindowInEveryLayout) {
    const char* modes[] = {"GPRS透明回传",
                           "GPRS透明固定",
                           "GPRS透明智能",
                           "GPRS透明智能2",
                           "GPRS格式传输",
                           "GPRS大包传输",
                           "短信透明传输",
                           "短信格式传输",
                           "并存透明传输",
                           "并存格式传输",
                           ""};  // nothing read: every field as designed
    // The viewport is the area the sub-windows share. It serves as the common coordinate system
    // for every control checked below.
    QWidget* client = window->mdiArea()->viewport();
    // Checks the page as a whole first and then each control, since a body whose minimum size fits
    // can still have a control placed beyond the edge.
    auto fits = [&](TestPage* page, const std::string& what) {
        QWidget* body = page->widget();
        const QSize needed = body->minimumSizeHint();
        EXPECT_LE(needed.width(), client->width()) << what;
        EXPECT_LE(needed.height(), client->height()) << what;
        for (QWidget* w : body->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            // Widgets without a name, or with one starting with qt_, are internal parts of Qt's
            // own controls. Controls that the present mode or kind hides are left out as well, as
            // their position does not matter.
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !w->isVisibleTo(body)) continue;
            // Maps the control into the viewport, however deeply it is nested. A control at x =
            // 780 that is 20 wide ends at 800 and so fails in a window of 792.
            const QRect place(w->mapTo(client, QPoint(0, 0)), w->size());
            EXPECT_TRUE(client->rect().contains(place))
                << what << ": " << w->objectName().toStdString() << " at " << place.x() << "," << place.y() << " "
                << place.width() << "x" << place.height();
        }
    };
    auto& table = session->state.paramText;
    const QFont platformFont = QApplication::font();
    QFont large = platformFont;
    large.setPointSize(11);
    for (const QFont& font : {platformFont, large}) {
        QApplication::setFont(font);
        window->resize(792, 600);
        for (const char* mode : modes) {
            // Two fonts, eleven modes and passive on or off make 44 pages, each opened anew.
            for (bool passive : {false, true}) {
                // The table has to be filled before the page is opened, since the layout under
                // test follows from the values present then.
                table[slot::AppMode] = QString::fromUtf8(mode);
                table[slot::PassiveMode] = passive ? kOn : kOff;
                trigger("sTest");
                // A QPointer turns null when its object is deleted, which is what the last check
                // of the round relies on.
                QPointer<TestPage> page = window->findChild<TestPage*>();
                ASSERT_FALSE(page.isNull()) << mode;
                ASSERT_TRUE(page->isMaximized()) << mode;
                const std::string what = std::string(*mode ? mode : "no mode") + (passive ? ", passive" : ", active") +
                                         " at " + std::to_string(font.pointSize()) + " pt";
                fits(page, what);
                // Each kind of the lists shows its own fields in the areas.
                auto* sendKinds = page->findChild<QComboBox*>(QStringLiteral("Combo1"));
                auto* receiveKinds = page->findChild<QComboBox*>(QStringLiteral("Combo2"));
                ASSERT_TRUE(sendKinds && receiveKinds);
                // Starts at 1 because the page was already measured as it opened. Both lists move
                // together, so the send and the receive area are checked at the same index.
                for (int i = 1; i < sendKinds->count(); ++i) {
                    sendKinds->setCurrentIndex(i);
                    receiveKinds->setCurrentIndex(i);
                    test::pump(5);
                    fits(page, what + ", " + sendKinds->currentText().toStdString());
                }
                page->close();
                // Delivers the pending deferred deletions at once. Without it the closed page
                // could still exist in the next round, and findChild() might return it in place of
                // the new one.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                ASSERT_TRUE(page.isNull());
            }
        }
    }
    QApplication::setFont(platformFont);
}

// Phone number and identity address take the same place in each area, whichever the kind shows;
// with no mode read both are shown and the identity address lies on top.
TEST_F(PageLayoutTest, PhoneAndIdentityAddressShareOnePlace) {
    const struct {
        // One row per area: the phone pair, the identity pair that shares its place, and the list
        // that chooses between them.
        const char *phoneLabel, *phone, *identityLabel, *identity, *list;
    } areas[] = {{"Label2", "Text4", "Label5", "Text6", "Combo1"}, {"Label3", "Text5", "Label4", "Text7", "Combo2"}};
    auto& table = session->state.paramText;
    table[slot::PassiveMode] = kOn;
    for (const char* mode : {"", "并存格式传输"}) {
        table[slot::AppMode] = QString::fromUtf8(mode);
        trigger("sTest");
        QPointer<TestPage> page = window->findChild<TestPage*>();
        ASSERT_FALSE(page.isNull()) << mode;
        auto widget = [&](const char* name) {
            auto* w = page->findChild<QWidget*>(QLatin1String(name));
            EXPECT_NE(w, nullptr) << name;
            return w;
        };
        for (const auto& a : areas) {
            // Both places are taken while the identity address is showing and are compared further
            // down with those of the phone number, after the kind has changed.
            const QRect identityLabel = widget(a.identityLabel)->geometry();
            const QRect identity = widget(a.identity)->geometry();
            EXPECT_TRUE(widget(a.identity)->isVisible()) << mode << a.identity;
            // With a mode read, only one of the two shows at a time. The identity address comes
            // first; choosing the 7-digit SMS format swaps it for the phone number.
            if (*mode) {
                EXPECT_FALSE(widget(a.phone)->isVisible()) << a.phone;
                auto* kinds = page->findChild<QComboBox*>(QLatin1String(a.list));
                kinds->setCurrentIndex(kinds->findText(QStringLiteral("短信格式7位")));
                test::pump(5);
                EXPECT_FALSE(widget(a.identity)->isVisible()) << a.identity;
            } else {
                QWidget* frame = widget(a.identity)->parentWidget();
                // childAt() returns the topmost visible child at a point in the parent's
                // coordinates, the same coordinates geometry() uses. It therefore tells which of
                // two overlapping widgets lies on top.
                EXPECT_EQ(frame->childAt(identity.center()), widget(a.identity)) << a.identity;
                EXPECT_EQ(frame->childAt(identityLabel.center()), widget(a.identityLabel)) << a.identityLabel;
                // The caption beneath does not show through the one on top.
                const QImage both = frame->grab(identityLabel).toImage();
                widget(a.phoneLabel)->hide();
                EXPECT_EQ(frame->grab(identityLabel).toImage(), both) << a.phoneLabel;
                widget(a.phoneLabel)->show();
            }
            // Reached on both paths: with no mode both fields are visible, otherwise the kind
            // chosen above has just brought up the phone number.
            EXPECT_TRUE(widget(a.phone)->isVisible()) << mode << a.phone;
            EXPECT_EQ(widget(a.phone)->geometry(), identity) << mode << a.phone;
            EXPECT_EQ(widget(a.phoneLabel)->geometry(), identityLabel) << mode << a.phoneLabel;
        }
        page->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(page.isNull());
    }
}

TEST_F(PageLayoutTest, OverviewRowsAreThreeHundredSixtyTwipsApart) {
    trigger("sParSur");
    OverviewPage* overview = window->overviewPage();
    ASSERT_NE(overview, nullptr);
    // Serial row to SMS row in the channel frame; the two rows of the application frame.
    EXPECT_EQ(overview->text(19)->y() - overview->text(15)->y(), 360 / 15);
    EXPECT_EQ(overview->text(8)->y() - overview->text(3)->y(), 360 / 15);
}

TEST_F(PageLayoutTest, ToolbarsAreFourHundredTwentyTwipsHigh) {
    for (const char* name : {"Toolbar1", "Toolbar2"}) {
        auto* bar = window->findChild<QToolBar*>(QLatin1String(name));
        ASSERT_NE(bar, nullptr);
        // 420 / 15 gives 28 pixels, for both toolbars.
        EXPECT_EQ(bar->height(), 420 / 15) << name;
    }
}

}  // namespace
}  // namespace kt83
