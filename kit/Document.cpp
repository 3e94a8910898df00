/*
 * Stores the document title and announces every change through titleChanged.
 */
#include "kit/Document.h"

namespace kit {

void Document::SetTitle(const QString &title)
{
    m_strTitle = title;
    emit titleChanged(m_strTitle);
}

} // namespace kit
