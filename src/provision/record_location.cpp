#include "provision/record_location.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

#include "console/echoed_text.h"

namespace kt83::provision {

QString DefaultRecordPath() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The base-directory rules ignore a relative value.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/kt83/provision.db");
}

bool ParseRecordLocation(const QString& text, RecordLocation& location, QString& error) {
    RecordLocation l;
    if (text.isEmpty()) {
        l.sqlitePath = DefaultRecordPath();
        l.display = l.sqlitePath;
        l.createIfMissing = true;
        location = l;
        return true;
    }
    if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(text, QUrl::StrictMode);
        const QUrlQuery query(url);
        l.kind = RecordLocation::Kind::Postgresql;
        l.user = url.userName(QUrl::FullyDecoded);
        l.password = url.password(QUrl::FullyDecoded);
        l.host = url.host(QUrl::FullyDecoded);
        l.port = url.port(-1);
        l.database = url.path(QUrl::FullyDecoded).mid(1);
        if (query.hasQueryItem(QStringLiteral("host")))
            l.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
        if (query.hasQueryItem(QStringLiteral("user")))
            l.user = query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded);
        if (query.hasQueryItem(QStringLiteral("port"))) {
            bool ok = false;
            l.port = query.queryItemValue(QStringLiteral("port")).toInt(&ok);
            if (!ok) l.port = 0;
        }
        if (!url.isValid() || l.database.isEmpty() || l.database.contains(QLatin1Char('/')) || l.port == 0) {
            error = QStringLiteral(
                        "--db 无效：%1（应为 postgresql://用户@主机/数据库 或 "
                        "postgresql:///数据库?host=/套接字文件夹）")
                        .arg(EchoedText(url.toDisplayString(QUrl::RemovePassword)));
            return false;
        }
        l.display = url.toDisplayString(QUrl::RemovePassword);
        location = l;
        return true;
    }
    if (text.contains(QLatin1String("://"))) {
        error = QStringLiteral("--db 无效：%1（只支持 postgresql:// 或 SQLite 文件路径）").arg(EchoedText(text));
        return false;
    }
    l.sqlitePath = text.startsWith(QLatin1String("sqlite:")) ? text.mid(7) : text;
    if (l.sqlitePath.isEmpty()) {
        error = QStringLiteral("--db 无效：缺少 SQLite 文件路径");
        return false;
    }
    l.display = l.sqlitePath;
    // The default file named in full is still the default file.
    l.createIfMissing = QFileInfo(l.sqlitePath).absoluteFilePath() == QFileInfo(DefaultRecordPath()).absoluteFilePath();
    location = l;
    return true;
}

}  // namespace kt83::provision
