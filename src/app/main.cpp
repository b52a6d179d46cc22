/*
 * Shows the main window over one session; declaration order matters, since prompts must outlive
 * the session, and the session the window.
 */
#include <QApplication>

#include "link/session.h"
#include "shell/dialog_prompts.h"
#include "shell/main_window.h"
#include "shell/program_resources.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kt83::DialogPrompts prompts(kt83::ProgramCaption());
    kt83::Session session(prompts);
    kt83::MainWindow window(session);
    window.show();
    return app.exec();
}
