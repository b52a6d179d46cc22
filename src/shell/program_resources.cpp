#include "shell/program_resources.h"

#include "build_settings.h"

// The resource file is compiled into this static library; nothing references its initialiser,
// so register it by hand before the first use.
static void initProgramResources() { Q_INIT_RESOURCE(resources); }

namespace kt83 {
namespace {

void ensureResources() {
    static const bool done = (initProgramResources(), true);
    (void)done;
}

}  // namespace

QString StringTableRow(int row) {
    // Our own neutral contact texts; no real company is named.
    switch (row) {
        case 101:
            return QStringLiteral("示例通信设备有限公司");
        case 103:
            return QStringLiteral("示例省示例市科技园示例路 1 号");
        case 105:
            return QStringLiteral("000-00000000  000-00000001");
        case 108:
            return QStringLiteral("www.kt83-tool.example");
        default:
            return QString();
    }
}

QString ProgramCaption() {
    return QString::fromUtf8(build::kVersionTag) + QLatin1Char(' ') + QString::fromUtf8(build::kProgramTitle);
}

QIcon ProgramIcon() {
    ensureResources();
    return QIcon(QStringLiteral(":/icons/kt83tool.svg"));
}

QIcon ToolbarIcon(const QString& name) {
    ensureResources();
    return QIcon(QStringLiteral(":/icons/toolbar/%1.svg").arg(name));
}

}  // namespace kt83
