/*
 * Creates the Qt application, sets up image decoding and then the app object, and runs the app
 * object.
 */
#include "app/KurvexApp.h"
#include "platform/PictureBudget.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    InitImageDecoding();
    CKurvexApp theApp;
    QStringList args = QApplication::arguments();
    // Drops the program's own path so that only the user's arguments are passed on.
    args.removeFirst();
    // A failed start still passes through ExitInstance, with exit code 1.
    if (!theApp.InitInstance(args))
        return theApp.ExitInstance(1);
    return theApp.ExitInstance(theApp.Run());
}
