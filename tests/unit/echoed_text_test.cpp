/*
 * Checks that EchoedText leaves texts of up to 200 characters alone and cuts longer ones to 199
 * characters plus an ellipsis.
 */
#include "console/echoed_text.h"

#include <gtest/gtest.h>

namespace kt83 {
namespace {

TEST(EchoedText, LongTextsAreCutWithAnEllipsisWithoutSplittingACharacter) {
    const QString ellipsis(QChar(0x2026));
    // Repeated 200 times this is 400 code units and must stay whole, so a limit counted in code
    // units fails here.
    const QString astral = QString::fromUcs4(U"\U0001F600");  // two UTF-16 code units
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QString(), QString()},
        {QString(200, 'a'), QString(200, 'a')},
        {QString(201, 'a'), QString(199, 'a') + ellipsis},
        {QString(300, QChar(0x4E2D)), QString(199, QChar(0x4E2D)) + ellipsis},
        {astral.repeated(200), astral.repeated(200)},
        {astral.repeated(201), astral.repeated(199) + ellipsis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(EchoedText(c.text), c.shown);
    }
}

}  // namespace
}  // namespace kt83
