#include "station/port_tile.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

#include "protocol/registry.h"

namespace kt83::station {

using provision::Step;

namespace {

const QString kNoValue = QStringLiteral("—");
const QString kNextModule = QStringLiteral("请取下模块，插入下一个模块");

QLabel* namedLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

}  // namespace

PortTile::PortTile(const QString& port, const QString& device, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("tile_") + port);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setToolTip(device);
    setMinimumWidth(200);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    title_ = namedLabel("tileTitle", port, this);
    QFont big = title_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    title_->setFont(big);
    step_ = namedLabel("tileStep", stepName(Step::Search), this);
    step_->setFont(big);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("tileProgress"));
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%v/%m"));
    version_ = namedLabel("tileVersion", kNoValue, this);
    address_ = namedLabel("tileAddress", kNoValue, this);
    note_ = namedLabel("tileNote", QString(), this);
    note_->setWordWrap(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(title_, 0, 0);
    grid->addWidget(step_, 0, 1, Qt::AlignRight);
    grid->addWidget(progress_, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("版本："), this), 2, 0);
    grid->addWidget(version_, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("身份地址："), this), 3, 0);
    grid->addWidget(address_, 3, 1);
    grid->addWidget(note_, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
}

// Address shares its text with Write, and Compare with ReadBack, so those changes of step leave
// the label's words as they were. A value no case names falls through to an empty string.
QString PortTile::stepName(Step step) {
    switch (step) {
        case Step::Search:
            return QStringLiteral("搜索");
        case Step::Read:
            return QStringLiteral("读取");
        case Step::Address:
        case Step::Write:
            return QStringLiteral("写入");
        case Step::ReadBack:
        case Step::Compare:
            return QStringLiteral("读回");
        case Step::Done:
            return QStringLiteral("完成");
    }
    return QString();
}

void PortTile::follow(provision::PortRun& run, bool loop) {
    loop_ = loop;
    connect(&run, &provision::PortRun::stepChanged, this, &PortTile::onStep);
    connect(&run, &provision::PortRun::progress, this, &PortTile::onProgress);
    // Said while the module is in hand, as kt83ctl's port lines say it.
    connect(&run, &provision::PortRun::slowedDown, this, [this] { note_->setText(provision::kSlowedDownText); });
    connect(&run, &provision::PortRun::moduleVersion, this, [this](const QString& v) { version_->setText(v); });
    connect(&run, &provision::PortRun::addressTaken, this,
            [this](int address) { address_->setText(QString::number(address)); });
    connect(&run, &provision::PortRun::moduleEnded, this, &PortTile::onEnded);
    connect(&run, &provision::PortRun::done, this, [this, &run] { onDone(run); });
}

void PortTile::onStep(Step step) {
    if (step == Step::Search) {
        // The last module's result stays in sight until the next module is found.
        if (ended_) {
            if (loop_) note_->setText(kNextModule);
            return;
        }
        step_->setText(stepName(step));
        progress_->setRange(0, 1);
        progress_->setValue(0);
        note_->setText(QStringLiteral("等待模块"));
        return;
    }
    // The first step after an ended module starts a new one even if it is not Read; Read clears
    // the tile on its own as well, so no version or address of an earlier module is left beside
    // the new step.
    if (ended_ || step == Step::Read) {
        ended_ = false;
        setLook(Look::Working);
        version_->setText(kNoValue);
        address_->setText(kNoValue);
        note_->clear();
    }
    step_->setText(stepName(step));
    // Read's length is known beforehand; the other sequences get their range from the total that
    // onProgress() receives.
    if (step == Step::Read) progress_->setRange(0, kQueryIdCount);
    // Between the sequences (an address taken, values compared) the last bar stays as it ended.
    if (step == Step::Read || step == Step::Write || step == Step::ReadBack) progress_->setValue(0);
}

void PortTile::onProgress(int done, int total) {
    if (progress_->maximum() != total) progress_->setRange(0, total);
    progress_->setValue(done);
}

void PortTile::onEnded(const provision::ModuleOutcome& outcome) {
    ended_ = true;
    if (!outcome.version.isEmpty()) version_->setText(outcome.version);
    if (outcome.address) address_->setText(QString::number(*outcome.address));
    if (outcome.ok) {
        step_->setText(stepName(Step::Done));
        progress_->setValue(progress_->maximum());
        setLook(Look::Done);
        note_->setText(loop_ ? kNextModule : QString());
        return;
    }
    step_->setText(QStringLiteral("失败"));
    setLook(Look::Failed);
    const QString where = QStringLiteral("失败于%1：").arg(stepName(outcome.step));
    note_->setText(where + outcome.reason + (loop_ ? QStringLiteral("\n") + kNextModule : QString()));
}

// The cases are tried in order: no module and a record error override whatever result is on show,
// while a plain stop is named only when no ended module's result is there to keep.
void PortTile::onDone(const provision::PortRun& run) {
    if (run.noModule()) {
        step_->setText(QStringLiteral("失败"));
        setLook(Look::Failed);
        note_->setText(QStringLiteral("未找到模块"));
    } else if (!run.recordError().isEmpty()) {
        step_->setText(QStringLiteral("失败"));
        setLook(Look::Failed);
        note_->setText(run.recordError());
    } else if (!ended_) {
        step_->setText(QStringLiteral("已停止"));
        // A failed note reads reason, line break, prompt; removing the prompt leaves the break,
        // which trimmed() takes off.
        note_->clear();
    } else if (loop_ && look_ != Look::Working) {
        // The run is over: no next module is wanted any more.
        note_->setText(note_->text().remove(kNextModule).trimmed());
    }
    // This must come last, because setLook() enables the bar again.
    progress_->setEnabled(false);
}

void PortTile::setLook(Look look) {
    look_ = look;
    QPalette p = palette();
    switch (look) {
        case Look::Working:
            // An empty palette drops the tile's own colours, so it takes those of its surroundings
            // again.
            p = QPalette();
            break;
        case Look::Done:
            p.setColor(QPalette::Window, QColor(0x4c, 0xaf, 0x50));
            p.setColor(QPalette::WindowText, Qt::white);
            break;
        case Look::Failed:
            p.setColor(QPalette::Window, QColor(0xd3, 0x2f, 0x2f));
            p.setColor(QPalette::WindowText, Qt::white);
            break;
    }
    setPalette(p);
    progress_->setEnabled(true);
}

}  // namespace kt83::station
