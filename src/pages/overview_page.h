#pragma once

#include <QHash>
#include <QMdiSubWindow>

class QLabel;
class QLineEdit;

namespace kt83 {

class Session;

// Form4: the parameter overview, a read-only summary of ParamText.
class Form4 : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit Form4(Session& session, QWidget* parent = nullptr);

    // Refills every box from ParamText and applies the visibility rules.
    void UpdataChange();

    QLabel* label(int number) const { return labels_.value(number); }
    QLineEdit* text(int number) const { return texts_.value(number); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* makeLabel(int number, const QString& caption, QWidget* parent);
    QLineEdit* makeText(int number, QWidget* parent);
    void setShown(std::initializer_list<int> labelNumbers, std::initializer_list<int> textNumbers, bool shown);
    void sendVersionCaption();

    Session& session_;
    QHash<int, QLabel*> labels_;
    QHash<int, QLineEdit*> texts_;
};

}  // namespace kt83
