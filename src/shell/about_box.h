#pragma once

#include <QDialog>

namespace kt83 {

// ab: the about box; a click anywhere on it closes it. Deletes itself when closed.
class ab : public QDialog {
    Q_OBJECT
public:
    explicit ab(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace kt83
