#pragma once

#include <QHash>
#include <QMdiSubWindow>
#include <QVector>
#include <optional>

#include "protocol/registry.h"
#include "protocol/run_state.h"

class QGroupBox;
class QLabel;
class QLineEdit;

namespace kt83 {

class Session;

// OverviewPage ("Form4"): the parameter overview, a read-only summary of paramText.
class OverviewPage : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit OverviewPage(Session& session, QWidget* parent = nullptr);

    // Refills every box from paramText and applies the visibility rules.
    void refreshFromTable();

    QLabel* label(int number) const { return labels_.value(number); }
    QLineEdit* text(int number) const { return texts_.value(number); }

    // One label and box showing one slot, shown by its registry row's rule.
    struct Field {
        int slot;
        QLabel* label;
        QLineEdit* box;
        OverviewShown shown;
    };
    // Every box that shows a slot (the serial setting has two), in layout order.
    const QVector<Field>& fields() const { return fields_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGroupBox* buildVersionFrame(QWidget* body);
    QGroupBox* buildAppFrame(QWidget* body);
    QGroupBox* buildChannelFrame(QWidget* body);
    QLabel* makeLabel(int number, const QString& caption, QWidget* parent);
    QLineEdit* makeText(int number, QWidget* parent);
    // Decided field by field in table order, so a field can follow one shown before it.
    bool isShown(OverviewShown shown, const ParamTable& table) const;
    std::optional<QString> shownText(const Field& field, const ParamTable& table) const;
    void sendVersionCaption();

    Session& session_;
    QHash<int, QLabel*> labels_;
    QHash<int, QLineEdit*> texts_;
    QVector<Field> fields_;
    QLabel* moduleVersionLabel_ = nullptr;
    // The two boxes that show the serial setting: its baud rate and its format.
    QLineEdit* baudBox_ = nullptr;
    QLineEdit* formatBox_ = nullptr;
    QLineEdit* serverBox_ = nullptr;
};

}  // namespace kt83
