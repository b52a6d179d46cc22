/*
 * Builds the about box, a fixed-size dialog with the program icon, a bold caption and four text
 * lines taken from the string table. The constructor fixes the size first and then places each
 * label by hand. The labels let clicks fall through to the box, where mousePressEvent closes it,
 * and closing also deletes the object.
 */
#include "shell/about_box.h"

#include <QLabel>
#include <QMouseEvent>

#include "platform/twips.h"
#include "shell/program_resources.h"

namespace kt83 {
namespace {

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    // Clicks go to the box, which closes on any click.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ab"));
    // The box must be created with new, since closing it deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("关于"));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Must come before the labels, whose widths are worked out from width().
    setFixedSize(Px(6075), Px(2520));

    QLabel* image = addLabel(this, "Image1", QString(), QRect(Px(360), Px(240), Px(480), Px(480)));
    image->setPixmap(ProgramIcon().pixmap(Px(480), Px(480)));
    image->setScaledContents(true);

    const int textLeft = Px(360);
    const int textWidth = width() - textLeft - Px(240);
    QLabel* caption =
        addLabel(this, "Label1", ProgramCaption(), QRect(Px(1080), Px(360), width() - Px(1080) - Px(240), Px(360)));
    QFont captionFont;
    captionFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    captionFont.setPointSize(12);
    captionFont.setBold(true);
    caption->setFont(captionFont);
    caption->setAlignment(Qt::AlignCenter);

    // The four rows are 360 apart and 300 high, so the last ends at 2160 + 300 = 2460, still
    // inside the box height of 2520.
    addLabel(this, "Label2", QStringLiteral("公司名称： ") + StringTableRow(101),
             QRect(textLeft, Px(1080), textWidth, Px(300)));
    addLabel(this, "Label3", QStringLiteral("联系地址： ") + StringTableRow(103),
             QRect(textLeft, Px(1440), textWidth, Px(300)));
    addLabel(this, "Label4", QStringLiteral("联系电话： ") + StringTableRow(105),
             QRect(textLeft, Px(1800), textWidth, Px(300)));
    addLabel(this, "Label5", QStringLiteral("公司主页： ") + StringTableRow(108),
             QRect(textLeft, Px(2160), textWidth, Px(300)));
}

void AboutBox::mousePressEvent(QMouseEvent* event) {
    event->accept();
    close();
}

}  // namespace kt83
