#include "station/cut_label.h"

#include <QPainter>
#include <QStyle>

namespace kt83::station {

namespace {

// A reasonable width to ask for when there is room; the layout may give less.
constexpr int kWishedChars = 40;

}  // namespace

CutLabel::CutLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void CutLabel::setText(const QString& text) {
    QLabel::setText(text);
    setToolTip(text);
}

QString CutLabel::shownText() const {
    // Line breaks of a multi-line error would make the label taller than its row.
    return fontMetrics().elidedText(text().simplified(), Qt::ElideRight, contentsRect().width());
}

QSize CutLabel::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    const int margins = contentsMargins().left() + contentsMargins().right();
    return {std::min(fm.horizontalAdvance(text().simplified()), fm.averageCharWidth() * kWishedChars) + margins,
            fm.height() + contentsMargins().top() + contentsMargins().bottom()};
}

QSize CutLabel::minimumSizeHint() const {
    const QFontMetrics fm = fontMetrics();
    return {fm.horizontalAdvance(QStringLiteral("…")) + contentsMargins().left() + contentsMargins().right(),
            fm.height() + contentsMargins().top() + contentsMargins().bottom()};
}

void CutLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

}  // namespace kt83::station
