/*
 * Holds no data of its own: opening checks that the path is a plain file that opens for reading
 * and then hands it to the view's loader, while a new document only clears the path.
 */
#include "app/KurvexDoc.h"

#include "kit/MessageBox.h"
#include "view/KurvexView.h"

#include <QFile>
#include <QFileInfo>

CKurvexDoc::CKurvexDoc() = default;
CKurvexDoc::~CKurvexDoc() = default;

bool CKurvexDoc::OnNewDocument()
{
    m_strPathName.clear();
    return true;
}

bool CKurvexDoc::OnOpenDocument(const QString &path)
{
    QFile file(path);
    // A directory, or a file that won't open, gets a message naming only the file name. The
    // message says "File not found." when nothing exists at the path and "Failed to open
    // document." otherwise.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        const bool missing = !QFileInfo::exists(path);
        const QString name = QFileInfo(path).fileName();
        kit::AfxMessageBox(missing ? QStringLiteral("%1\nFile not found.").arg(name)
                                   : QStringLiteral("%1\nFailed to open document.").arg(name),
                           kit::MB_ICONEXCLAMATION);
        return false;
    }
    file.close();
    // Without a view, which the frame sets in LoadFrame, the open fails without a message.
    if (!m_pView)
        return false;
    return m_pView->LoadImageFile(path);
}

void CKurvexDoc::SetPathName(const QString &path)
{
    m_strPathName = path;
    SetTitle(QFileInfo(path).fileName());
}
