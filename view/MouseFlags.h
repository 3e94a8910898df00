// The keys and buttons of a Qt mouse or wheel event as the mouse messages' MK_ flags.
#pragma once

#include "core/calibration/ViewTypes.h"

#include <QSinglePointEvent>

inline unsigned MouseFlags(const QSinglePointEvent *event)
{
    unsigned flags = 0;
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (event->modifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}
