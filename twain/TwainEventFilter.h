// The frame's first look at every event of the program's loop: while a source is enabled,
// each event is offered to it before anything else, and an event the source takes as its own
// is finished there (no other filter after this one, no shortcut, no delivery).
#pragma once

#include "core/twain/Twain.h"

#include <QObject>

class QWidget;

// The window handle the manager and the sources are given for a widget. From then on the
// client takes only handles of live widgets as windows.
CTwain::HWND TwainWindowHandle(QWidget *widget);

class CTwainEventFilter : public QObject
{
  public:
    explicit CTwainEventFilter(CTwain *client, QObject *parent = nullptr);
    ~CTwainEventFilter() override;

    // Filters installed on the application run last-installed first: install this after
    // every other application filter of the frame.
    void Install();
    void Remove();
    bool IsInstalled() const { return m_bInstalled; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    CTwain *m_pClient;
    bool m_bInstalled = false;
};
