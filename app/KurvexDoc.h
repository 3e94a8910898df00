// The document: it holds no data. Opening a path hands it to the view's image loader.
#pragma once

#include "kit/Command.h"

#include <QString>

class CKurvexView;
class CMainFrame;

class CKurvexDoc : public kit::CmdTarget
{
  public:
    CKurvexDoc();
    ~CKurvexDoc() override;

    virtual bool OnNewDocument();
    // The file must open for reading; then the view loads it as the picture.
    virtual bool OnOpenDocument(const QString &path);

    // A non-empty title shows in the frame's caption as "<title> - Kurvex"; an empty one
    // leaves the caption as it is.
    void SetTitle(const QString &title);
    const QString &GetTitle() const { return m_strTitle; }
    // The path of the opened file; its file name becomes the title.
    void SetPathName(const QString &path);
    const QString &GetPathName() const { return m_strPathName; }
    bool IsModified() const { return false; }

    void SetView(CKurvexView *view) { m_pView = view; }
    CKurvexView *GetFirstView() const { return m_pView; }
    void SetFrame(CMainFrame *frame) { m_pFrame = frame; }
    CMainFrame *GetFrame() const { return m_pFrame; }

  private:
    QString m_strTitle;
    QString m_strPathName;
    CKurvexView *m_pView = nullptr;
    CMainFrame *m_pFrame = nullptr;
};
