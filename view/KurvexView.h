// Placeholder until the view lands: the frame creates it as its central view and routes
// commands to it first.
#pragma once

#include "kit/Command.h"

#include <QAbstractScrollArea>
#include <QString>

class CKurvexDoc;

class CKurvexView : public QAbstractScrollArea, public kit::CmdTarget
{
    Q_OBJECT
public:
    explicit CKurvexView(QWidget *parent = nullptr);
    ~CKurvexView() override;

    CKurvexDoc *GetDocument() const { return m_pDocument; }
    void SetDocument(CKurvexDoc *doc) { m_pDocument = doc; }

    // Called once by the frame after the document was opened or made new.
    virtual void OnInitialUpdate();
    // Loads a picture into both images; false (after its message) when it cannot.
    bool LoadImageFile(const QString &path);

private:
    CKurvexDoc *m_pDocument = nullptr;
};
