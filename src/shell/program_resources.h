#pragma once

#include <QIcon>
#include <QString>

namespace kt83 {

// The maker's contact texts, loaded by row number: 101 company name, 103 postal address,
// 105 telephone numbers, 108 web address. Other rows are empty.
QString StringTableRow(int row);

// The main window's caption: version tag, a blank and the program title.
QString ProgramCaption();

// The program icon and the toolbar pictures, from the program's resources.
QIcon ProgramIcon();
QIcon ToolbarIcon(const QString& name);

}  // namespace kt83
