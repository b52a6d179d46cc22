/*
 * Shows the provisioning record as a filtered table with two bar charts, and exports the filtered
 * rows to CSV. refresh() asks the location callback where the record is, opens it for reporting
 * and keeps the rows in rows_, from which fillTable() and fillCharts() draw. exportCsv() does not
 * use rows_: it reads the record again with the filters as they stand at that moment and with the
 * values included. A failed read is told through prompts_ and leaves rows_, the table and the
 * charts as they were.
 */
#include "station/record_view.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include "platform/file_dialogs.h"
#include "platform/prompts.h"
#include "provision/report.h"

namespace kt83::station {

using provision::AttemptRow;

namespace {

// The result filter's entries: shown text and the result it stands for.
const QList<QPair<QString, QString>> kResults = {
    {QStringLiteral("全部"), QString()},
    {QStringLiteral("成功"), provision::kResultOk},
    {QStringLiteral("失败"), provision::kResultFailed},
    {QStringLiteral("进行中"), provision::kResultInProgress},
    {QStringLiteral("中断"), provision::kResultInterrupted},
};

// The steps in the order a module goes through them.
const QStringList kSteps = {QStringLiteral("search"), QStringLiteral("read"),      QStringLiteral("address"),
                            QStringLiteral("write"),  QStringLiteral("read-back"), QStringLiteral("compare")};

// The view brings its own empty chart, so title and legend are set on view->chart(), and setBars()
// later fills that same chart.
QChartView* chartView(const char* name, const QString& title, QWidget* parent) {
    auto* view = new QChartView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->chart()->setTitle(title);
    view->chart()->legend()->setAlignment(Qt::AlignBottom);
    view->setMinimumHeight(220);
    return view;
}

// Replaces the chart's bars; categories along the bottom, counts up the side.
void setBars(QChart* chart, const QStringList& categories, const QList<QBarSet*>& sets) {
    // removeAllSeries() deletes the old series with their bar sets, but removeAxis() hands the
    // axis back to the caller, so it has to be deleted by hand or each refresh would leak two
    // axes.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    auto* series = new QBarSeries(chart);
    // The tallest single bar sets the height of the count axis. The sets stand side by side, so
    // their counts are not added up.
    int highest = 0;
    for (QBarSet* set : sets) {
        series->append(set);
        for (int i = 0; i < set->count(); ++i) highest = std::max(highest, int(set->at(i)));
    }
    // Series and axis must both be in the chart before attachAxis() can link them, hence the order
    // here and for the count axis below.
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis(chart);
    x->append(categories);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis(chart);
    y->setLabelFormat(QStringLiteral("%d"));
    // The range ends at 1 or more, so a chart without counts still has a usable axis. Small counts
    // get one tick per whole number: a highest count of 3 gives four ticks, at 0, 1, 2 and 3. From
    // 5 up the number of ticks stays at six.
    y->setRange(0, std::max(1, highest));
    y->setTickCount(std::min(std::max(2, highest + 1), 6));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}

}  // namespace

// Builds the widgets without reading the record, so table and charts stay empty until the first
// refresh(). The location is kept as a callback, so each read asks anew where the record is.
RecordView::RecordView(Prompts& prompts, FileDialogs& dialogs,
                       std::function<std::optional<provision::RecordLocation>()> location, QWidget* parent)
    : QWidget(parent), prompts_(prompts), dialogs_(dialogs), location_(std::move(location)) {
    setObjectName(QStringLiteral("recordView"));
    sinceCheck_ = new QCheckBox(QStringLiteral("起始时间"), this);
    sinceCheck_->setObjectName(QStringLiteral("sinceCheck"));
    // Preset to one day ago, but without effect until the box is ticked: filter() asks the box,
    // not the edit.
    sinceEdit_ = new QDateTimeEdit(QDateTime::currentDateTime().addDays(-1), this);
    sinceEdit_->setObjectName(QStringLiteral("sinceEdit"));
    sinceEdit_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    sinceEdit_->setCalendarPopup(true);
    sinceEdit_->setEnabled(false);
    connect(sinceCheck_, &QCheckBox::toggled, sinceEdit_, &QWidget::setEnabled);
    stationFilter_ = new QLineEdit(this);
    stationFilter_->setObjectName(QStringLiteral("stationFilter"));
    stationFilter_->setPlaceholderText(QStringLiteral("全部工位"));
    resultFilter_ = new QComboBox(this);
    resultFilter_->setObjectName(QStringLiteral("resultFilter"));
    // The result travels as item data, so filter() takes it from the chosen entry without
    // translating the shown text back.
    for (const auto& r : kResults) resultFilter_->addItem(r.first, r.second);
    auto* query = new QPushButton(QStringLiteral("查询"), this);
    query->setObjectName(QStringLiteral("recordQueryButton"));
    connect(query, &QPushButton::clicked, this, [this] { refresh(); });
    auto* exportButton = new QPushButton(QStringLiteral("导出CSV"), this);
    exportButton->setObjectName(QStringLiteral("recordExportButton"));
    connect(exportButton, &QPushButton::clicked, this, &RecordView::exportCsv);
    countLabel_ = new QLabel(this);
    countLabel_->setObjectName(QStringLiteral("recordCount"));

    auto* filters = new QHBoxLayout;
    filters->addWidget(sinceCheck_);
    filters->addWidget(sinceEdit_);
    filters->addWidget(new QLabel(QStringLiteral("工位："), this));
    filters->addWidget(stationFilter_);
    filters->addWidget(new QLabel(QStringLiteral("结果："), this));
    filters->addWidget(resultFilter_);
    filters->addWidget(query);
    filters->addWidget(exportButton);
    filters->addStretch(1);
    filters->addWidget(countLabel_);

    // The columns must keep the order of the cells in fillTable(), which sets them by position and
    // gives column 7, the reason, a tooltip.
    table_ = new QTableWidget(0, 8, this);
    table_->setObjectName(QStringLiteral("recordTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("工位"), QStringLiteral("串口"),
                                       QStringLiteral("版本"), QStringLiteral("身份地址"), QStringLiteral("结果"),
                                       QStringLiteral("步骤"), QStringLiteral("原因")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setVisible(false);

    hourChart_ = chartView("hourChart", QStringLiteral("每小时模块数"), this);
    stepChart_ = chartView("stepChart", QStringLiteral("各步骤失败数"), this);
    auto* charts = new QHBoxLayout;
    charts->addWidget(hourChart_, 3);
    charts->addWidget(stepChart_, 2);
    auto* chartsBox = new QWidget(this);
    chartsBox->setLayout(charts);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table_);
    split->addWidget(chartsBox);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(split, 1);
}

// Looks the stored result up in kResults. The entry that stands for no filter is skipped, so an
// empty result does not come back as the text for all results; an unknown one comes back
// unchanged.
QString RecordView::resultName(const QString& result) {
    for (const auto& r : kResults) {
        if (!r.second.isEmpty() && r.second == result) return r.first;
    }
    return result;
}

QString RecordView::stepName(const QString& step) {
    static const QMap<QString, QString> names = {
        {QStringLiteral("search"), QStringLiteral("搜索")},      {QStringLiteral("read"), QStringLiteral("读取")},
        {QStringLiteral("address"), QStringLiteral("分配地址")}, {QStringLiteral("write"), QStringLiteral("写入")},
        {QStringLiteral("read-back"), QStringLiteral("读回")},   {QStringLiteral("compare"), QStringLiteral("比较")},
        {QStringLiteral("done"), QStringLiteral("完成")},
    };
    // A step without an entry is shown by its stored name. The finished step has a name here but
    // is not in kSteps, so it can show in the table and has no bar in the failures chart.
    return names.value(step, step);
}

bool RecordView::refresh() {
    const std::optional<provision::RecordLocation> location = location_();
    if (!location) return false;
    QString error;
    const std::unique_ptr<provision::ProvisionRecord> record =
        provision::ProvisionRecord::open(*location, provision::ProvisionRecord::Use::Report, error);
    // open() and report() write to the same error text, so a record that did not open and a query
    // that failed both end in the message below.
    std::optional<std::vector<AttemptRow>> rows;
    if (record) rows = record->report(filter(false), error);
    if (!rows) {
        prompts_.message(QStringLiteral("无法读取记录：%1").arg(error));
        return false;
    }
    rows_ = std::move(*rows);
    fillTable();
    fillCharts();
    return true;
}

// Turns the widgets into a query. The edit works in local time and the filter gets UTC. withValues
// is false for the view, which has no column for values, and true for the export.
provision::ReportFilter RecordView::filter(bool withValues) const {
    provision::ReportFilter f;
    if (sinceCheck_->isChecked()) f.since = sinceEdit_->dateTime().toUTC();
    f.station = stationFilter_->text().trimmed();
    f.result = resultFilter_->currentData().toString();
    f.withValues = withValues;
    return f;
}

void RecordView::fillTable() {
    // The rows must exist before setItem() can fill them. Setting an item also deletes the one
    // that an earlier read left in that cell.
    table_->setRowCount(int(rows_.size()));
    for (int i = 0; i < int(rows_.size()); ++i) {
        const AttemptRow& r = rows_[size_t(i)];
        const QStringList cells = {
            r.startedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            r.station,
            r.port,
            r.moduleVersion,
            r.identityAddress ? QString::number(*r.identityAddress) : QString(),
            resultName(r.result),
            stepName(r.step),
            r.reason,
        };
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 7) item->setToolTip(cells[c]);
            table_->setItem(i, c, item);
        }
    }
    table_->resizeColumnsToContents();
    countLabel_->setText(QStringLiteral("共 %1 条").arg(rows_.size()));
}

void RecordView::fillCharts() {
    // Modules per hour: the hours of the rows shown, each with its modules done and failed.
    QMap<QDateTime, QPair<int, int>> hours;
    QMap<QString, int> failedAt;
    for (const AttemptRow& r : rows_) {
        // The start is cut to its full local hour, so 14:37 counts under 14:00. The lookup below
        // adds the hour with zero counts even if the row is neither done nor failed, so an hour
        // with nothing but rows in progress still gets a place on the axis.
        QDateTime hour = r.startedAt.toLocalTime();
        hour.setTime(QTime(hour.time().hour(), 0));
        auto& counts = hours[hour];
        if (r.result == provision::kResultOk) ++counts.first;
        if (r.result == provision::kResultFailed) {
            ++counts.second;
            ++failedAt[r.step];
        }
    }
    // The latest day's hours at most: more would not be legible.
    while (hours.size() > 24) hours.erase(hours.begin());
    // The map is sorted by time, so the oldest hours were dropped. Hours without rows were never
    // in it, so neighbouring bars can lie more than an hour apart.
    QStringList hourNames;
    auto* done = new QBarSet(QStringLiteral("成功"));
    auto* failed = new QBarSet(QStringLiteral("失败"));
    done->setColor(QColor(0x4c, 0xaf, 0x50));
    failed->setColor(QColor(0xd3, 0x2f, 0x2f));
    for (auto it = hours.cbegin(); it != hours.cend(); ++it) {
        hourNames << it.key().toString(QStringLiteral("MM-dd HH时"));
        *done << it.value().first;
        *failed << it.value().second;
    }
    // The sets pass to the series made in setBars(), so they are not deleted here.
    setBars(hourChart_->chart(), hourNames, {done, failed});

    QStringList stepNames;
    auto* byStep = new QBarSet(QStringLiteral("失败"));
    byStep->setColor(QColor(0xd3, 0x2f, 0x2f));
    // Going by kSteps keeps every bar in its place from one refresh to the next; value() gives 0
    // for a step without failures.
    for (const QString& step : kSteps) {
        stepNames << stepName(step);
        *byStep << failedAt.value(step);
    }
    setBars(stepChart_->chart(), stepNames, {byStep});
}

// Asks for the file first, so a cancelled dialog costs no read of the record. Since the filters
// are read afresh, the export can differ from the table if they were changed after the last query.
void RecordView::exportCsv() {
    const std::optional<QString> path = dialogs_.saveFileName(
        QStringLiteral("导出记录"), QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("记录.csv"));
    if (!path) return;
    // The export holds every column, values included, of the rows the filters chose.
    const std::optional<provision::RecordLocation> location = location_();
    if (!location) return;
    QString error;
    const std::unique_ptr<provision::ProvisionRecord> record =
        provision::ProvisionRecord::open(*location, provision::ProvisionRecord::Use::Report, error);
    std::optional<std::vector<AttemptRow>> rows;
    if (record) rows = record->report(filter(true), error);
    if (!rows) {
        prompts_.message(QStringLiteral("无法读取记录：%1").arg(error));
        return;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(). A failed open, a
    // short write or a failed commit thus leaves an existing file of that name as it was.
    QSaveFile file(*path);
    const QByteArray bytes = provision::ReportCsv(*rows).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        prompts_.message(QStringLiteral("导出失败：%1（%2）").arg(*path, file.errorString()));
        return;
    }
    prompts_.message(QStringLiteral("已导出 %1 条记录到 %2").arg(rows->size()).arg(*path));
}

}  // namespace kt83::station
