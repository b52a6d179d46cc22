#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "provision/provision_record.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QTableWidget;

class QChartView;

namespace kt83 {
class FileDialogs;
class Prompts;
}  // namespace kt83

namespace kt83::station {

// The record's rows as the filters choose them, the reason of each failed row, an export to CSV,
// and two charts: modules per hour, and failures by the step they failed in.
class RecordView : public QWidget {
    Q_OBJECT
public:
    // location: where the record is, or nullopt with the error already said.
    RecordView(Prompts& prompts, FileDialogs& dialogs,
               std::function<std::optional<provision::RecordLocation>()> location, QWidget* parent = nullptr);

    // Reads the rows again with the filters; false when the record could not be read (said).
    bool refresh();
    const std::vector<provision::AttemptRow>& rows() const { return rows_; }

    // The texts the view shows for a result and a step.
    static QString resultName(const QString& result);
    static QString stepName(const QString& step);

private:
    provision::ReportFilter filter(bool withValues) const;
    void fillTable();
    void fillCharts();
    void exportCsv();

    Prompts& prompts_;
    FileDialogs& dialogs_;
    std::function<std::optional<provision::RecordLocation>()> location_;
    QCheckBox* sinceCheck_ = nullptr;
    QDateTimeEdit* sinceEdit_ = nullptr;
    QLineEdit* stationFilter_ = nullptr;
    QComboBox* resultFilter_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QTableWidget* table_ = nullptr;
    QChartView* hourChart_ = nullptr;
    QChartView* stepChart_ = nullptr;
    std::vector<provision::AttemptRow> rows_;
};

}  // namespace kt83::station
