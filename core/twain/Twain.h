// The client of a TWAIN data-source manager, as an application that takes images only
// (protocol 1.8): loads the manager at run time, lets the user pick a source in the manager's
// dialog, opens and enables the source with its own interface, offers the program's events to
// the enabled source and transfers its images natively, one by one, to OnImageAcquired.
// A window's frame derives from it, supplies its window and overrides OnImageAcquired.
// Nothing here shows a message: every operation reports by its result, m_nLastRC and
// m_Status.
#pragma once

#include "core/twain/TwainProtocol.h"

class CTwain
{
  public:
    // The parent window as the manager and the source see it (the frame's QWidget).
    using HWND = void *;

    CTwain();
    CTwain(const CTwain &) = delete;
    CTwain &operator=(const CTwain &) = delete;

    // ---- virtual operations, in slot order ----
    virtual ~CTwain();
    virtual void GetIdentity();
    virtual bool SelectSource();
    virtual bool OpenSource(const TW_IDENTITY *pSource = nullptr);
    // 0 transfer this image, 1 skip it, 2 (or anything else) drop all pending images.
    virtual int ShouldTransfer(TW_IMAGEINFO &info);
    virtual bool DisableSource();
    // Whether to close the source when it asks to be closed.
    virtual bool CanClose();
    // One natively transferred packed bitmap. The handle stays this class's: it is freed
    // when this returns.
    virtual void OnImageAcquired(TW_HANDLE hDib, TW_IMAGEINFO &info) = 0;

    // ---- the frame's calls ----
    bool LoadSourceManager(HWND hWnd);
    void UnloadSourceManager();
    bool IsSourceManagerLoaded() const;
    bool IsSourceManagerOpen() const;
    bool IsSourceOpen() const;
    bool Acquire();
    // TRUE when the enabled source took the event as its own: it must go nowhere else.
    bool ProcessTwainEvent(MSG msg);

    // ---- the protocol's steps ----
    bool CallSourceManager(TW_IDENTITY *pDest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF pData);
    bool GetDefaultSource();
    bool CloseSource();
    void CloseSourceManager();
    bool SetImageCount(int nCount);
    bool EnableSource();
    bool GetTransferCountCap(TW_CAPABILITY &cap);
    bool GetTransferCount(TW_UINT32 &count);
    bool SetTransferCountCap(bool bSigned, TW_UINT16 value);
    bool SetCapability(TW_CAPABILITY &cap);
    void OnTwainMessage(TW_EVENT &event);
    bool GetImageInfo(TW_IMAGEINFO &info);
    bool TransferNativeImage(TW_IMAGEINFO &info);
    bool EndTransfer();
    bool ResetTransfers();
    void TransferImages();

  protected:
    void *m_hSourceManager = nullptr;
    DSMENTRYPROC m_pfnSourceManagerEntry = nullptr;
    TW_IDENTITY m_AppId{};
    TW_IDENTITY m_SrcId{};
    TW_STATUS m_Status{};
    TW_UINT16 m_nLastRC = TWRC_SUCCESS;
    HWND m_hWndParent = nullptr;
    bool m_bSourceSelected = false;
    bool m_bSourceManagerOpen = false;
    bool m_bSourceOpen = false;
    bool m_bSourceEnabled = false;
    bool m_bModalUI = true;
    int m_nImageCount = -1;
};
