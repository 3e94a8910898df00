// The document as the view and the frame know it: a command target with a title. The title
// reaches the frame's caption one way only: whoever changes it sets it here, and the frame
// follows the notification.
#pragma once

#include "kit/Command.h"

#include <QObject>
#include <QString>

namespace kit {

class Document : public QObject, public CmdTarget
{
    Q_OBJECT
  public:
    Document() = default;
    ~Document() override = default;

    // Every call notifies, also with an unchanged or empty title.
    void SetTitle(const QString &title);
    const QString &GetTitle() const { return m_strTitle; }

  signals:
    void titleChanged(const QString &title);

  private:
    QString m_strTitle;
};

} // namespace kit
