// Window handles as the scanner client, its manager and its sources pass them to each other:
// the address of a QWidget of the program.
#pragma once

#include <QApplication>
#include <QWidget>

// The widget a handle names, when it is a live one. The handle is compared, never followed,
// until it is found among the live widgets.
inline QWidget *LiveWidget(void *handle)
{
    if (!handle || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    const QWidgetList all = QApplication::allWidgets();
    for (QWidget *w : all)
        if (static_cast<void *>(w) == handle)
            return w;
    return nullptr;
}
