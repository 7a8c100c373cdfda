#include "app/NuvraApp.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "core/ProcessEnd.h"
#include "ui/NuvraStyle.h"
#include "ui/SymbolIcon.h"

#include <QApplication>

int main(int argc, char** argv) {
    int status = 0;
    {
        // Before anything reads the preferences or grabs the hot key: a second Nuvra hands over to
        // the running one and leaves its crash copy and its key alone.
        nuvra::SingleInstance instance;
        if (instance.claim() == nuvra::SingleInstance::Claim::handedOver)
            return 0;
        QApplication app(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Nuvra"));
        QApplication::setApplicationName(QStringLiteral("Nuvra"));
        QApplication::setApplicationVersion(QStringLiteral(NUVRA_VERSION));
        instance.listen();
        // Ties the windows to packaging/nuvra.desktop, whose icon and name the desktop then shows.
        QApplication::setDesktopFileName(QStringLiteral("nuvra"));
        // The bundled ":/nuvra/nuvra.svg", registered on the way.
        QApplication::setWindowIcon(nuvra::SymbolIcon::applicationIcon());
        // Before the application sets its palette, which a change of style would reset.
        nuvra::NuvraStyle::install();

        nuvra::NuvraApp nuvra;
        QObject::connect(&instance, &nuvra::SingleInstance::activationRequested, &nuvra,
                         &nuvra::NuvraApp::answerLaterLaunch);
        // A logout or Ctrl+C while recording would otherwise end the process with the last seconds
        // of the meeting unsaved.
        nuvra::TerminationSignals termination;
        QObject::connect(&termination, &nuvra::TerminationSignals::received, &nuvra,
                         &nuvra::NuvraApp::endForSignal);
        nuvra.show();
        status = QApplication::exec();
    }
    // The window, the recording and the application object are gone; Qt Multimedia's PulseAudio
    // connection would otherwise end in a static destructor that can crash (core/ProcessEnd.h).
    nuvra::endProcess(status);
}
