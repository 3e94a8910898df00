/*
 * Hands out window handles and offers every application event to the client: eventFilter packs the
 * receiver, the event and its type into a MSG, and the answer of ProcessTwainEvent decides whether
 * the event stops there.
 */
#include "twain/TwainEventFilter.h"

#include "core/twain/TwainLibrary.h"
#include "twain/TwainWindow.h"

#include <QCoreApplication>
#include <QEvent>

CTwain::HWND TwainWindowHandle(QWidget *widget)
{
    SetTwainWindowCheck([](void *window) { return LiveWidget(window) != nullptr; });
    return static_cast<void *>(widget);
}

CTwainEventFilter::CTwainEventFilter(CTwain *client, QObject *parent) : QObject(parent), m_pClient(client)
{
}

CTwainEventFilter::~CTwainEventFilter()
{
    Remove();
}

void CTwainEventFilter::Install()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Removing first leaves a single installation, placed where the last-installed filter runs
        // first.
        app->removeEventFilter(this);
        app->installEventFilter(this);
        m_bInstalled = true;
    }
}

void CTwainEventFilter::Remove()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_bInstalled = false;
}

bool CTwainEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_pClient)
        return false;
    MSG msg;
    msg.receiver = watched;
    msg.event = event;
    msg.message = TW_UINT32(event->type());
    return m_pClient->ProcessTwainEvent(msg);
}
