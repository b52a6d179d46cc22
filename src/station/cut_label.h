#pragma once

#include <QLabel>

namespace kt83::station {

// One line for a text of any length, such as a database error: what does not fit is cut with
// "…" and the whole text is the tooltip. However long the text, it never widens the window.
// text() stays the whole text.
class CutLabel : public QLabel {
    Q_OBJECT
public:
    explicit CutLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    // What the label shows at its present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kt83::station
