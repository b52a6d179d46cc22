#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <memory>

#include "connect/port_discovery.h"
#include "link/session.h"
#include "pages/overview_page.h"
#include "pages/settings_page.h"
#include "platform/timer.h"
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
        window = std::make_unique<MDIForm1>(*session);
        window->setQuitAction([] {});
        window->resize(792, 600);
        window->show();
        test::pump(20);
    }
    void trigger(const char* item) {
        auto* action = window->findChild<QAction*>(QLatin1String(item));
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
        test::pump(20);
    }

    test::ScriptedPrompts prompts;
    ManualClock clock;
    std::unique_ptr<Session> session;
    std::unique_ptr<MDIForm1> window;
};

TEST_F(PageLayoutTest, MenuAndToolbarOpenEachPageMaximisedOnce) {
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
        EXPECT_EQ(window->settingsPage(p.kind), page);
        EXPECT_TRUE(page->isVisible());
        EXPECT_TRUE(page->isMaximized());
    }
    EXPECT_EQ(window->mdiArea()->subWindowList().size(), 5);
}

// Desktops differ in their default font; the pages must fit at this platform's and at the
// usual 11 points.
TEST_F(PageLayoutTest, EveryPageFitsTheMainWindowWithoutScrolling) {
    // The values that show the most fields at once.
    auto& slot = session->state.ParamText;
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
        QApplication::setFont(font);
        window->resize(792, 600);
        test::pump(20);
        for (const char* item : {"sParSur", "sSerial", "sBasic", "sSerialChannel", "sGPRSChannel", "sSMSChannel"}) {
            trigger(item);
            QMdiSubWindow* page = window->mdiArea()->activeSubWindow();
            ASSERT_NE(page, nullptr) << item;
            ASSERT_TRUE(page->isMaximized()) << item;
            QWidget* body = page->widget();
            const QSize needed = body->minimumSizeHint();
            const int points = font.pointSize();
            EXPECT_LE(needed.width(), body->width()) << item << " at " << points << " pt";
            EXPECT_LE(needed.height(), body->height()) << item << " at " << points << " pt";
            for (QScrollArea* scroll : page->findChildren<QScrollArea*>()) {
                const QSize inner = scroll->widget()->minimumSizeHint();
                EXPECT_LE(inner.width(), scroll->viewport()->width()) << item << " at " << points << " pt";
                EXPECT_LE(inner.height(), scroll->viewport()->height()) << item << " at " << points << " pt";
                EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << item;
                EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << item;
            }
        }
    }
    QApplication::setFont(platformFont);
}

TEST_F(PageLayoutTest, OverviewRowsAreThreeHundredSixtyTwipsApart) {
    trigger("sParSur");
    Form4* overview = window->overviewPage();
    ASSERT_NE(overview, nullptr);
    // Serial row to SMS row in the channel frame; the two rows of the application frame.
    EXPECT_EQ(overview->text(19)->y() - overview->text(15)->y(), 360 / 15);
    EXPECT_EQ(overview->text(8)->y() - overview->text(3)->y(), 360 / 15);
}

TEST_F(PageLayoutTest, ToolbarsAreFourHundredTwentyTwipsHigh) {
    for (const char* name : {"Toolbar1", "Toolbar2"}) {
        auto* bar = window->findChild<QToolBar*>(QLatin1String(name));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->height(), 420 / 15) << name;
    }
}

}  // namespace
}  // namespace kt83
