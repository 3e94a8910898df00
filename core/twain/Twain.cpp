/*
 * Drives a TWAIN session from the application side. Each request passes through CallSourceManager,
 * which calls the manager's entry point with m_AppId as origin, records the return code in
 * m_nLastRC and, on anything but success, the condition in m_Status. The session climbs in a fixed
 * order: LoadSourceManager, then OpenSource (after SelectSource or the default source), then
 * EnableSource through Acquire. The flags m_bSourceManagerOpen, m_bSourceOpen and m_bSourceEnabled
 * record each step, so teardown walks back down in reverse. Once the source is enabled,
 * ProcessTwainEvent hands loop events to it, and a transfer-ready reply runs TransferImages, which
 * pulls images one at a time through ShouldTransfer and OnImageAcquired.
 */
#include "core/twain/Twain.h"

#include "core/twain/TwainLibrary.h"
#include "core/twain/TwainMemory.h"

#include <cstring>

namespace {

// Zero-fills the whole field and copies at most N - 1 characters, so the text always ends in a
// terminator; for a TW_STR32 (N = 34) a longer source is cut to 33 characters.
template <size_t N> void CopyText(char (&dst)[N], const char *src)
{
    std::memset(dst, 0, N);
    std::strncpy(dst, src, N - 1);
}

// Frees a transferred block when the transfer step ends, also when the frame's handler throws.
struct HandleRelease
{
    TW_HANDLE h;
    ~HandleRelease()
    {
        // A null handle, left when the manager wrote none, is skipped.
        if (h)
            TwGlobalFree(h);
    }
};

} // namespace

CTwain::CTwain() = default;

// Unloading first closes the source and the manager, so destroying the object ends the session
// from any state.
CTwain::~CTwain()
{
    UnloadSourceManager();
}

// Fills m_AppId, the origin of every call to the manager; it is sent with MSG_OPENDSM, so
// LoadSourceManager calls this just before that open.
void CTwain::GetIdentity()
{
    std::memset(&m_AppId, 0, sizeof m_AppId);
    m_AppId.Id = 0;
    m_AppId.Version.MajorNum = 3;
    m_AppId.Version.MinorNum = 5;
    m_AppId.Version.Language = TWLG_ENGLISH_USA;
    m_AppId.Version.Country = TWCY_USA;
    CopyText(m_AppId.Version.Info, "3.5");
    m_AppId.ProtocolMajor = 1;
    m_AppId.ProtocolMinor = 8;
    m_AppId.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyText(m_AppId.Manufacturer, "Zantu");
    CopyText(m_AppId.ProductFamily, "Generic");
    CopyText(m_AppId.ProductName, "Kurvex");
}

// Returns true once the library and its entry are loaded, even when MSG_OPENDSM fails;
// IsSourceManagerOpen tells whether the manager actually opened. A second call while loaded
// changes nothing.
bool CTwain::LoadSourceManager(HWND hWnd)
{
    if (IsSourceManagerLoaded())
        return true;
    std::memset(&m_AppId, 0, sizeof m_AppId);
    // Checked before anything is loaded, so a rejected window leaves no library open.
    if (!IsTwainWindow(hWnd))
        return false;
    m_hWndParent = hWnd;
    m_hSourceManager = OpenSourceManagerLibrary();
    if (m_hSourceManager) {
        // The entry is looked up by its name: shared libraries here have no ordinals.
        m_pfnSourceManagerEntry =
            reinterpret_cast<DSMENTRYPROC>(SourceManagerSymbol(m_hSourceManager, "DSM_Entry"));
        // A library without the entry is closed again, so being loaded always means both the
        // handle and the entry are set.
        if (!m_pfnSourceManagerEntry) {
            CloseSourceManagerLibrary(m_hSourceManager);
            m_hSourceManager = nullptr;
        }
    }
    if (!IsSourceManagerLoaded())
        return false;
    GetIdentity();
    // The manager gets the address of m_hWndParent, not the handle itself; CloseSourceManager
    // passes the same address with MSG_CLOSEDSM.
    m_bSourceManagerOpen = CallSourceManager(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &m_hWndParent);
    return true;
}

void CTwain::UnloadSourceManager()
{
    if (!IsSourceManagerLoaded())
        return;
    // The session is closed before the library goes, since closing calls through the entry point
    // that the library provides.
    CloseSourceManager();
    CloseSourceManagerLibrary(m_hSourceManager);
    m_hSourceManager = nullptr;
    m_pfnSourceManagerEntry = nullptr;
}

bool CTwain::IsSourceManagerLoaded() const
{
    return m_hSourceManager && m_pfnSourceManagerEntry;
}

bool CTwain::IsSourceManagerOpen() const
{
    return IsSourceManagerLoaded() && m_bSourceManagerOpen;
}

// Each check includes the one below it, so IsSourceOpen being true implies the manager is open and
// loaded.
bool CTwain::IsSourceOpen() const
{
    return IsSourceManagerOpen() && m_bSourceOpen;
}

bool CTwain::CallSourceManager(TW_IDENTITY *pDest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                               TW_MEMREF pData)
{
    // Without a loaded manager the call fails as TWRC_FAILURE, so callers reading m_nLastRC see a
    // failure rather than a stale code.
    if (!IsSourceManagerLoaded()) {
        m_nLastRC = TWRC_FAILURE;
        return false;
    }
    const TW_UINT16 rc = m_pfnSourceManagerEntry(&m_AppId, pDest, dg, dat, msg, pData);
    m_nLastRC = rc;
    // The status request keeps the same destination, so the condition belongs to the source or
    // manager that failed; its own return code is ignored and m_nLastRC keeps the first call's
    // code.
    if (rc != TWRC_SUCCESS)
        m_pfnSourceManagerEntry(&m_AppId, pDest, DG_CONTROL, DAT_STATUS, MSG_GET, &m_Status);
    return rc == TWRC_SUCCESS;
}

bool CTwain::GetDefaultSource()
{
    // Writes the default source's identity into m_SrcId; its success alone marks a source as
    // selected.
    m_bSourceSelected = CallSourceManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &m_SrcId);
    return m_bSourceSelected;
}

bool CTwain::SelectSource()
{
    // The open source is addressed through m_SrcId: choosing another one waits until it is
    // closed, so it can still be closed.
    if (IsSourceOpen())
        return m_bSourceSelected;
    std::memset(&m_SrcId, 0, sizeof m_SrcId);
    // With none selected yet, the default fills m_SrcId first; if the selection call then does not
    // succeed, m_bSourceSelected keeps what the default lookup gave.
    if (!m_bSourceSelected)
        GetDefaultSource();
    if (CallSourceManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &m_SrcId))
        m_bSourceSelected = true;
    return m_bSourceSelected;
}

bool CTwain::OpenSource(const TW_IDENTITY *pSource)
{
    // Opening it again would fail and lose the open source.
    if (IsSourceOpen())
        return true;
    // A given identity replaces m_SrcId; while none has been selected, GetDefaultSource then
    // writes the default into m_SrcId before MSG_OPENDS.
    if (pSource)
        std::memcpy(&m_SrcId, pSource, sizeof m_SrcId);
    // Without an open manager nothing is sent and the result is false.
    if (IsSourceManagerOpen()) {
        if (!m_bSourceSelected)
            GetDefaultSource();
        m_bSourceOpen = CallSourceManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_SrcId);
    }
    return IsSourceOpen();
}

bool CTwain::CloseSource()
{
    if (!IsSourceOpen())
        return false;
    // The source is disabled before MSG_CLOSEDS; m_bSourceOpen is cleared even when the close call
    // fails.
    DisableSource();
    const bool ok = CallSourceManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &m_SrcId);
    m_bSourceOpen = false;
    // A closed source takes no events, even one that refused to be disabled.
    m_bSourceEnabled = false;
    return ok;
}

void CTwain::CloseSourceManager()
{
    if (!IsSourceManagerOpen())
        return;
    // An open source is closed before the manager, the reverse of the opening order.
    CloseSource();
    CallSourceManager(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &m_hWndParent);
    m_bSourceManagerOpen = false;
}

// Opens the default or selected source if needed, asks for an unlimited image count and enables
// the source with its own interface; any failing step stops it with false.
bool CTwain::Acquire()
{
    if (!IsSourceOpen() && !OpenSource())
        return false;
    if (!SetImageCount(-1))
        return false;
    return EnableSource();
}

bool CTwain::SetImageCount(int nCount)
{
    // The count is first sent as TWTY_INT16; nCount = -1 travels as 0xFFFF and is stored back as
    // TW_INT16(0xFFFF) = -1 in m_nImageCount.
    if (SetTransferCountCap(true, TW_UINT16(nCount))) {
        m_nImageCount = TW_INT16(TW_UINT16(nCount));
        return true;
    }
    // On TWRC_CHECKSTATUS the source's current count is read and sent back as TWTY_UINT16, and
    // that value becomes the stored count.
    if (m_nLastRC == TWRC_CHECKSTATUS) {
        TW_UINT32 count = 0;
        if (GetTransferCount(count) && SetTransferCountCap(false, TW_UINT16(count))) {
            m_nImageCount = TW_INT16(TW_UINT16(count));
            return true;
        }
    }
    return false;
}

bool CTwain::GetTransferCountCap(TW_CAPABILITY &cap)
{
    if (!IsSourceOpen())
        return false;
    cap.Cap = CAP_XFERCOUNT;
    cap.ConType = TWON_DONTCARE16;
    // A null container asks the manager for a new one; the caller owns and frees it, as
    // GetTransferCount does.
    cap.hContainer = nullptr;
    return CallSourceManager(&m_SrcId, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap);
}

bool CTwain::GetTransferCount(TW_UINT32 &count)
{
    TW_CAPABILITY cap{};
    if (!GetTransferCountCap(cap))
        return false;
    bool ok = false;
    if (cap.hContainer) {
        {
            TwGlobalLockGuard lock(cap.hContainer);
            // The value sits where a one-value container keeps it; a smaller block has none.
            if (lock.data() && lock.size() >= sizeof(TW_ONEVALUE)) {
                // memcpy reads the 4 bytes at offset 2 without an unaligned TW_UINT32 access into
                // the 2-byte-packed record.
                std::memcpy(&count, lock.data() + offsetof(TW_ONEVALUE, Item), sizeof count);
                ok = true;
            }
        }
        TwGlobalFree(cap.hContainer);
    }
    return ok;
}

bool CTwain::SetTransferCountCap(bool bSigned, TW_UINT16 value)
{
    if (!IsSourceOpen())
        return false;
    TW_CAPABILITY cap{};
    cap.Cap = CAP_XFERCOUNT;
    cap.ConType = TWON_ONEVALUE;
    // TwGlobalAlloc zero-fills, so the container holds zeros if locking fails.
    cap.hContainer = TwGlobalAlloc(sizeof(TW_ONEVALUE));
    if (!cap.hContainer)
        return false;
    if (auto *one = static_cast<TW_ONEVALUE *>(TwGlobalLock(cap.hContainer))) {
        one->ItemType = bSigned ? TWTY_INT16 : TWTY_UINT16;
        one->Item = TW_UINT32(value);
        TwGlobalUnlock(cap.hContainer);
    }
    const bool ok = SetCapability(cap);
    // The container stays this side's after MSG_SET and is freed here whatever the result.
    TwGlobalFree(cap.hContainer);
    return ok;
}

bool CTwain::SetCapability(TW_CAPABILITY &cap)
{
    if (!IsSourceOpen())
        return false;
    return CallSourceManager(&m_SrcId, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
}

bool CTwain::EnableSource()
{
    // Enabling twice is refused with false, not treated as success.
    if (!IsSourceOpen() || m_bSourceEnabled)
        return false;
    TW_USERINTERFACE ui{};
    ui.ShowUI = TW_TRUE;
    ui.ModalUI = TW_FALSE;
    ui.hParent = m_hWndParent;
    if (CallSourceManager(&m_SrcId, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui)) {
        m_bSourceEnabled = true;
        // The source may rewrite ModalUI, so the value it returned is kept; a failed enable leaves
        // m_bModalUI true.
        m_bModalUI = ui.ModalUI != 0;
        return true;
    }
    m_bSourceEnabled = false;
    m_bModalUI = true;
    return false;
}

bool CTwain::DisableSource()
{
    // A refused MSG_DISABLEDS leaves m_bSourceEnabled set, so events still go to the source.
    if (!m_bSourceEnabled)
        return false;
    TW_USERINTERFACE ui{};
    ui.ShowUI = TW_FALSE;
    ui.ModalUI = TW_FALSE;
    ui.hParent = m_hWndParent;
    if (!CallSourceManager(&m_SrcId, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui))
        return false;
    m_bSourceEnabled = false;
    return true;
}

bool CTwain::ProcessTwainEvent(MSG msg)
{
    // Only an enabled source sees events; otherwise the event is left to the program.
    if (!m_bSourceEnabled)
        return false;
    TW_EVENT event{};
    event.pEvent = &msg;
    event.TWMessage = MSG_NULL;
    // msg is a copy on this frame's stack, so pEvent is valid only during this call.
    CallSourceManager(&m_SrcId, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    // The transfers below change m_nLastRC: this call's own code decides.
    const TW_UINT16 rc = m_nLastRC;
    // Any code but TWRC_NOTDSEVENT, failure included, lets the returned TWMessage be handled; with
    // MSG_NULL nothing happens.
    if (rc != TWRC_NOTDSEVENT)
        OnTwainMessage(event);
    return rc == TWRC_DSEVENT;
}

void CTwain::OnTwainMessage(TW_EVENT &event)
{
    switch (event.TWMessage) {
    case MSG_XFERREADY:
        // All pending images are transferred inside this call, before event handling returns.
        TransferImages();
        break;
    case MSG_CLOSEDSREQ:
        // The source is closed only when CanClose allows; otherwise it stays open and enabled.
        if (CanClose())
            CloseSource();
        break;
    default:
        break;
    }
}

// By default every image is transferred.
int CTwain::ShouldTransfer(TW_IMAGEINFO &)
{
    return 0;
}

bool CTwain::CanClose()
{
    return true;
}

void CTwain::TransferImages()
{
    // Loops while EndTransfer reports pending images; per image, 0 transfers it, 1 ends its
    // transfer without taking it, anything else resets all pending transfers.
    bool more = true;
    while (more) {
        TW_IMAGEINFO info{};
        if (!GetImageInfo(info)) {
            // A failed image-info request drops all pending transfers and stops the loop.
            ResetTransfers();
            break;
        }
        switch (ShouldTransfer(info)) {
        case 0:
            more = TransferNativeImage(info);
            break;
        case 1:
            more = EndTransfer();
            break;
        default:
            ResetTransfers();
            more = false;
            break;
        }
    }
}

bool CTwain::GetImageInfo(TW_IMAGEINFO &info)
{
    if (!m_bSourceEnabled)
        return false;
    return CallSourceManager(&m_SrcId, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
}

bool CTwain::TransferNativeImage(TW_IMAGEINFO &info)
{
    TW_HANDLE hDib = nullptr;
    // The outcome is read from m_nLastRC: TWRC_XFERDONE hands the bitmap to OnImageAcquired,
    // TWRC_CANCEL skips it but still ends the transfer, TWRC_FAILURE resets all pending ones.
    CallSourceManager(&m_SrcId, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &hDib);
    const TW_UINT16 rc = m_nLastRC;
    if (rc == TWRC_FAILURE) {
        ResetTransfers();
        return false;
    }
    {
        // The handle is freed at the end of this scope, before EndTransfer, so OnImageAcquired
        // must copy whatever it keeps.
        HandleRelease release{hDib};
        if (rc == TWRC_XFERDONE)
            OnImageAcquired(hDib, info);
    }
    return EndTransfer();
}

bool CTwain::EndTransfer()
{
    TW_PENDINGXFERS pending{};
    // A failed end reports no more images, which ends the loop in TransferImages.
    if (!CallSourceManager(&m_SrcId, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending))
        return false;
    // 0xFFFF: the source cannot tell how many remain, so there may be more.
    return pending.Count != 0;
}

bool CTwain::ResetTransfers()
{
    TW_PENDINGXFERS pending{};
    // Discards every pending image; TransferImages ignores the result.
    return CallSourceManager(&m_SrcId, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
}
