// The application object as the frame and the kit see it: the last stop of command routing,
// the settings file's path, and the one instance. The program's own application class
// derives from it, so the frame needs nothing of the program's start-up.
#pragma once

#include "kit/Command.h"

#include <QObject>
#include <QString>

namespace kit {

class WinApp : public QObject, public CmdTarget
{
    Q_OBJECT
  public:
    WinApp();
    ~WinApp() override;

    // The one application object, or nullptr.
    static WinApp *Instance();

    // Full path of the settings file (empty until the application sets it).
    const QString &GetProfileName() const { return m_strProfileName; }

    // The name under which the frame keeps its command profile.
    static QString CommandProfileName() { return QStringLiteral("CKurvexApp-command-manager-profile"); }
    // The start-up's choice of look; every supported system counts as one of the newer.
    static bool IsWindowsXPOrLater() { return true; }

  protected:
    QString m_strProfileName;
};

} // namespace kit
