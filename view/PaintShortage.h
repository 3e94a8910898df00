// A paint that ran out of memory: nothing may unwind through Qt's event loop, so the area asked
// for shows the ground, the status bar says why, and the next paint tries again.
#pragma once

class IViewFrame;
class QColor;
class QRect;
class QWidget;

// Fills area of surface with ground and, once the paint is over, puts "Out of memory." in
// frame's status bar (when there is a frame). Throws nothing, however short memory still is.
void ShowPaintShortage(QWidget *surface, const QRect &area, const QColor &ground, IViewFrame *frame);
