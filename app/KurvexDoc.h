// The document: it holds no data. Opening a path hands it to the view's image loader.
#pragma once

#include "kit/Document.h"

#include <QString>

class CKurvexView;
class CMainFrame;

class CKurvexDoc : public kit::Document
{
  public:
    CKurvexDoc();
    ~CKurvexDoc() override;

    virtual bool OnNewDocument();
    // The file must open for reading; then the view loads it as the picture.
    virtual bool OnOpenDocument(const QString &path);

    // The path of the opened file; its file name becomes the title.
    void SetPathName(const QString &path);
    const QString &GetPathName() const { return m_strPathName; }
    bool IsModified() const { return false; }

    void SetView(CKurvexView *view) { m_pView = view; }
    CKurvexView *GetFirstView() const { return m_pView; }
    void SetFrame(CMainFrame *frame) { m_pFrame = frame; }
    CMainFrame *GetFrame() const { return m_pFrame; }

  private:
    QString m_strPathName;
    CKurvexView *m_pView = nullptr;
    CMainFrame *m_pFrame = nullptr;
};
