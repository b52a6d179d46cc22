#pragma once

#include <QDialog>

class QLabel;

namespace kt83 {

// BusyPrompt ("Form2"): the busy prompt shown while the full read or write-all runs.
class BusyPrompt : public QDialog {
    Q_OBJECT
public:
    explicit BusyPrompt(QWidget* parent = nullptr);

signals:
    // The user asked to close the prompt (close box or Escape); the owner decides.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QLabel* label1_;
};

}  // namespace kt83
