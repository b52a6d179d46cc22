#pragma once

#include <QDialog>

namespace kt83 {

// AboutBox ("ab"): the about box; a click anywhere on it closes it. Deletes itself when closed.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace kt83
