// A scripted data-source manager for the client tests. It stands in for the manager library
// (the client's loader is pointed at it), logs every call, behaves like a plain manager with
// two sources by default, and answers any triplet with a scripted return code and condition
// code instead. Blocks it hands over and blocks the client allocates are counted, and freed
// blocks are kept marked, so leaks and double frees show.
#pragma once

#include "core/twain/Twain.h"
#include "core/twain/TwainLibrary.h"
#include "core/twain/TwainMemory.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace twaintest {

// Builds the "DAT/MSG" names used both as call-log entries and as keys for scripted answers.
// DG_IMAGE selects the image table, any other group the control table, and an unknown code shows
// as "?".
inline std::string TripletName(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg)
{
    static const std::map<TW_UINT16, const char *> controlDats = {
        {DAT_CAPABILITY, "CAPABILITY"},      {DAT_EVENT, "EVENT"},
        {DAT_IDENTITY, "IDENTITY"},          {DAT_PARENT, "PARENT"},
        {DAT_PENDINGXFERS, "PENDINGXFERS"},  {DAT_STATUS, "STATUS"},
        {DAT_USERINTERFACE, "USERINTERFACE"}};
    static const std::map<TW_UINT16, const char *> imageDats = {{DAT_IMAGEINFO, "IMAGEINFO"},
                                                                {DAT_IMAGENATIVEXFER, "IMAGENATIVEXFER"}};
    static const std::map<TW_UINT16, const char *> msgs = {{MSG_GET, "GET"},
                                                           {MSG_SET, "SET"},
                                                           {MSG_RESET, "RESET"},
                                                           {MSG_GETDEFAULT, "GETDEFAULT"},
                                                           {MSG_OPENDSM, "OPENDSM"},
                                                           {MSG_CLOSEDSM, "CLOSEDSM"},
                                                           {MSG_OPENDS, "OPENDS"},
                                                           {MSG_CLOSEDS, "CLOSEDS"},
                                                           {MSG_USERSELECT, "USERSELECT"},
                                                           {MSG_ENABLEDS, "ENABLEDS"},
                                                           {MSG_DISABLEDS, "DISABLEDS"},
                                                           {MSG_PROCESSEVENT, "PROCESSEVENT"},
                                                           {MSG_ENDXFER, "ENDXFER"}};
    const auto &dats = dg == DG_IMAGE ? imageDats : controlDats;
    auto d = dats.find(dat);
    auto m = msgs.find(msg);
    return std::string(d == dats.end() ? "?" : d->second) + "/" + (m == msgs.end() ? "?" : m->second);
}

// A packed bitmap with a header of the given size: 2 x 2 pixels, 24 bits.
inline std::vector<uint8_t> SmallDib(uint32_t headerSize = 40, uint8_t marker = 0x11)
{
    // Sixteen pixel bytes: two rows of two 24-bit pixels are 6 bytes each, padded to 8.
    std::vector<uint8_t> dib(headerSize + 16, 0);
    // Writes a value little-endian, as the bitmap header stores it.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            dib[at + k] = uint8_t(v >> (8 * k));
    };
    put32(0, headerSize);
    put32(4, 2);
    put32(8, 2);
    dib[12] = 1;
    dib[14] = 24;
    put32(20, 16);
    // Every pixel byte carries the marker, so a test can tell which scripted image reached the
    // client.
    for (size_t k = headerSize; k < dib.size(); ++k)
        dib[k] = marker;
    return dib;
}

struct FakeImage
{
    std::vector<uint8_t> dib = SmallDib();
    // The code the native transfer returns for this image.
    TW_UINT16 transferRc = TWRC_XFERDONE;
    bool handleWithCancel = false; // a source that returns a block although it cancelled
    int countAfter = -1;           // the Count that MSG_ENDXFER reports; -1: the images left
};

struct FakeCall
{
    std::string name;
    bool toSource = false;
    std::string dest; // the destination's product name
};

class FakeManager
{
  public:
    // The manager registers itself through a static pointer, so only one can exist at a time.
    // Keeping freed blocks marked lets a second free be refused and counted, and the counter
    // baselines make Leaked and BadFrees count from this point only.
    FakeManager()
    {
        s_current = this;
        static const TwainLibraryApi api = {&FakeManager::Open, &FakeManager::Symbol, &FakeManager::Close};
        SetTwainLibraryApiForTesting(&api);
        TwGlobalCounters &c = TwGlobalCountersOfThisModule();
        c.keepFreed = true;
        m_allocated0 = c.allocated;
        m_freed0 = c.freed;
        m_refused0 = c.refused;
    }
    ~FakeManager()
    {
        // Restores the normal library loader before the static pointer is cleared, so no loader
        // call can reach a dead manager.
        SetTwainLibraryApiForTesting(nullptr);
        s_current = nullptr;
    }
    // Copying is removed because the static pointer and the installed loader refer to this exact
    // object.
    FakeManager(const FakeManager &) = delete;
    FakeManager &operator=(const FakeManager &) = delete;

    // Blocks allocated and not freed since this manager was made, and frees of dead blocks.
    long Leaked() const
    {
        const TwGlobalCounters &c = TwGlobalCountersOfThisModule();
        // Example: allocations rising from 10 to 13 while frees rise from 4 to 6 gives 3 - 2 = 1
        // leaked block.
        return (c.allocated - m_allocated0) - (c.freed - m_freed0);
    }
    long BadFrees() const { return TwGlobalCountersOfThisModule().refused - m_refused0; }

    // The next call of the triplet ("CAPABILITY/SET") returns rc, and the status read after
    // it reports cc; nothing else happens for that call.
    void Answer(const std::string &triplet, TW_UINT16 rc, TW_UINT16 cc = TWCC_BUMMER)
    {
        // Answers queue per triplet and are used in order. The call is still logged and its
        // arguments recorded; only the default behaviour is skipped.
        m_answers[triplet].push_back({rc, cc});
    }
    // The next MSG_PROCESSEVENT returns rc with the message in TWMessage.
    void NextEvent(TW_UINT16 rc, TW_UINT16 message = MSG_NULL) { events.push_back({rc, message}); }

    // Call names, without the status reads unless asked for.
    std::vector<std::string> Names(bool withStatus = false) const
    {
        std::vector<std::string> out;
        for (const FakeCall &c : calls)
            if (withStatus || c.name != "STATUS/GET")
                out.push_back(c.name);
        return out;
    }
    void ClearLog() { calls.clear(); }

    // ---- knobs ----
    std::vector<std::string> sources = {"Alpha", "Beta"};
    bool hasDefault = true;
    int userChoice = 1; // index into sources; -1 cancels the dialog
    TW_BOOL modalUI = TW_TRUE;
    TW_UINT16 statusRc = TWRC_SUCCESS; // what the status read itself returns
    TW_UINT16 reportedType = TWTY_INT16;
    TW_UINT32 reportedCount = 1;
    // Size of the block CAPABILITY/GET allocates. A size smaller than TW_ONEVALUE truncates what
    // is copied into it.
    size_t reportedContainerSize = sizeof(TW_ONEVALUE);
    std::deque<FakeImage> images;
    std::deque<std::pair<TW_UINT16, TW_UINT16>> events;
    // When set, only events for this receiver, of this type, get the scripted answers.
    void *eventReceiver = nullptr;
    TW_UINT32 eventMessage = 0;
    // When false, Symbol finds no entry point, so loading the library fails at the lookup.
    bool exportsEntry = true;

    // ---- what the client sent ----
    std::vector<FakeCall> calls;
    std::string openedPath;
    int libraryOpens = 0, libraryCloses = 0;
    void *parent = nullptr;
    TW_IDENTITY origin{};
    TW_IDENTITY identityArg{}; // the identity passed with the last MSG_USERSELECT or MSG_OPENDS
    TW_UINT16 setConType = 0;
    TW_ONEVALUE setValue{};
    TW_USERINTERFACE uiArg{};
    std::vector<TW_UINT16> endCounts; // Count of every MSG_ENDXFER

  private:
    struct Scripted
    {
        TW_UINT16 rc, cc;
    };

    // The manager itself serves as the library handle; the path is kept for tests to check.
    static void *Open(const char *path)
    {
        s_current->openedPath = path;
        ++s_current->libraryOpens;
        return s_current;
    }
    // Only the name DSM_Entry resolves, and only while exportsEntry is set.
    static void *Symbol(void *, const char *name)
    {
        if (!s_current->exportsEntry || std::strcmp(name, "DSM_Entry") != 0)
            return nullptr;
        return reinterpret_cast<void *>(&FakeManager::Entry);
    }
    static void Close(void *) { ++s_current->libraryCloses; }

    // Static trampoline with the entry point's signature, forwarding every call to the current
    // manager.
    static TW_UINT16 Entry(TW_IDENTITY *pOrigin, TW_IDENTITY *pDest, TW_UINT32 dg, TW_UINT16 dat,
                           TW_UINT16 msg, TW_MEMREF data)
    {
        return s_current->Handle(pOrigin, pDest, dg, dat, msg, data);
    }

    // A source's Id is 100 plus its index, so "Beta" gets 101. Zeroing first and copying at most
    // size - 1 bytes keeps the product name terminated.
    void Fill(TW_IDENTITY *id, size_t index)
    {
        std::memset(id, 0, sizeof *id);
        id->Id = TW_UINT32(100 + index);
        std::strncpy(id->ProductName, sources[index].c_str(), sizeof id->ProductName - 1);
    }

    // Every call is logged first and the origin captured. A status read answers with the condition
    // code left by the previous call and does not reset it. Any other call resets it, records its
    // arguments, then takes a scripted answer if one is queued, and otherwise the default
    // behaviour.
    TW_UINT16 Handle(TW_IDENTITY *pOrigin, TW_IDENTITY *pDest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                     TW_MEMREF data)
    {
        const std::string name = TripletName(dg, dat, msg);
        calls.push_back({name, pDest != nullptr, pDest ? std::string(pDest->ProductName) : std::string()});
        if (pOrigin)
            origin = *pOrigin;
        if (name == "STATUS/GET") {
            static_cast<TW_STATUS *>(data)->ConditionCode = m_cc;
            return statusRc;
        }
        // Resetting here means a call that succeeds after a failure reports TWCC_SUCCESS to the
        // status read that follows it.
        m_cc = TWCC_SUCCESS;
        Record(name, data);
        auto scripted = m_answers.find(name);
        if (scripted != m_answers.end() && !scripted->second.empty()) {
            const Scripted s = scripted->second.front();
            scripted->second.pop_front();
            m_cc = s.cc;
            return s.rc;
        }
        return Behave(name, pOrigin, data);
    }

    void Record(const std::string &name, TW_MEMREF data)
    {
        if (name == "PARENT/OPENDSM")
            parent = *static_cast<void **>(data);
        if (name == "IDENTITY/USERSELECT" || name == "IDENTITY/OPENDS")
            identityArg = *static_cast<TW_IDENTITY *>(data);
        if (name == "CAPABILITY/SET") {
            auto *cap = static_cast<TW_CAPABILITY *>(data);
            setConType = cap->ConType;
            // The container is locked only to read it, and is copied only when it is large enough
            // to hold a TW_ONEVALUE.
            TwGlobalLockGuard lock(cap->hContainer);
            if (lock.data() && lock.size() >= sizeof setValue)
                std::memcpy(&setValue, lock.data(), sizeof setValue);
        }
        if (name == "USERINTERFACE/ENABLEDS")
            uiArg = *static_cast<TW_USERINTERFACE *>(data);
    }

    // Sets the condition code the next status read will report, and returns failure.
    TW_UINT16 Fail(TW_UINT16 cc)
    {
        m_cc = cc;
        return TWRC_FAILURE;
    }

    TW_UINT16 Behave(const std::string &name, TW_IDENTITY *pOrigin, TW_MEMREF data)
    {
        if (name == "PARENT/OPENDSM") {
            // Opening the manager assigns the client the Id 7 through its own identity.
            pOrigin->Id = 7;
            return TWRC_SUCCESS;
        }
        if (name == "IDENTITY/GETDEFAULT") {
            if (!hasDefault || sources.empty())
                return Fail(TWCC_NODS);
            Fill(static_cast<TW_IDENTITY *>(data), 0);
            return TWRC_SUCCESS;
        }
        if (name == "IDENTITY/USERSELECT") {
            if (userChoice < 0 || size_t(userChoice) >= sources.size())
                return TWRC_CANCEL;
            Fill(static_cast<TW_IDENTITY *>(data), size_t(userChoice));
            return TWRC_SUCCESS;
        }
        if (name == "IDENTITY/OPENDS") {
            auto *id = static_cast<TW_IDENTITY *>(data);
            // An empty product name opens the default source, the first one.
            if (id->ProductName[0] == 0) {
                if (!hasDefault || sources.empty())
                    return Fail(TWCC_NODS);
                Fill(id, 0);
                return TWRC_SUCCESS;
            }
            for (size_t k = 0; k < sources.size(); ++k)
                if (sources[k] == id->ProductName) {
                    Fill(id, k);
                    return TWRC_SUCCESS;
                }
            return Fail(TWCC_NODS);
        }
        if (name == "CAPABILITY/GET") {
            auto *cap = static_cast<TW_CAPABILITY *>(data);
            cap->ConType = TWON_ONEVALUE;
            // This block is allocated through the counted allocator, so a client that does not
            // free it shows up in Leaked.
            cap->hContainer = TwGlobalAlloc(reportedContainerSize);
            TwGlobalLockGuard lock(cap->hContainer);
            TW_ONEVALUE one{};
            one.ItemType = reportedType;
            one.Item = reportedCount;
            std::memcpy(lock.data(), &one, std::min(sizeof one, lock.size()));
            return TWRC_SUCCESS;
        }
        if (name == "USERINTERFACE/ENABLEDS") {
            static_cast<TW_USERINTERFACE *>(data)->ModalUI = modalUI;
            return TWRC_SUCCESS;
        }
        if (name == "EVENT/PROCESSEVENT") {
            auto *ev = static_cast<TW_EVENT *>(data);
            // The event is read as a MSG. When a receiver or a message type is set, a missing
            // event or any other receiver or type gets TWRC_NOTDSEVENT, and the scripted event
            // stays queued.
            const auto *msg = static_cast<const MSG *>(ev->pEvent);
            if (events.empty() || (eventReceiver && (!msg || msg->receiver != eventReceiver)) ||
                (eventMessage && (!msg || msg->message != eventMessage)))
                return TWRC_NOTDSEVENT;
            const auto [rc, message] = events.front();
            events.pop_front();
            ev->TWMessage = message;
            return rc;
        }
        if (name == "IMAGEINFO/GET") {
            if (images.empty())
                return Fail(TWCC_SEQERROR);
            auto *info = static_cast<TW_IMAGEINFO *>(data);
            // The information is the same 2 x 2, 24-bit description whatever image is queued.
            info->ImageWidth = 2;
            info->ImageLength = 2;
            info->BitsPerPixel = 24;
            return TWRC_SUCCESS;
        }
        if (name == "IMAGENATIVEXFER/GET") {
            if (images.empty())
                return Fail(TWCC_SEQERROR);
            // The image stays at the front of the queue; only ENDXFER removes it.
            const FakeImage &img = images.front();
            auto *handle = static_cast<TW_HANDLE *>(data);
            if (img.transferRc == TWRC_FAILURE)
                return Fail(TWCC_LOWMEMORY);
            // A block holding a copy of the bitmap is made for a completed transfer, or on any
            // other code when handleWithCancel is set. Otherwise the handle is left untouched.
            if (img.transferRc == TWRC_XFERDONE || img.handleWithCancel) {
                *handle = TwGlobalAlloc(img.dib.size());
                TwGlobalLockGuard lock(*handle);
                std::memcpy(lock.data(), img.dib.data(), img.dib.size());
            }
            return img.transferRc;
        }
        if (name == "PENDINGXFERS/ENDXFER") {
            if (images.empty())
                return Fail(TWCC_SEQERROR);
            const int forced = images.front().countAfter;
            images.pop_front();
            auto *p = static_cast<TW_PENDINGXFERS *>(data);
            // Without a forced count, the reported Count is the number of images still queued:
            // with three queued, the first ENDXFER reports 2.
            p->Count = forced >= 0 ? TW_UINT16(forced) : TW_UINT16(images.size());
            endCounts.push_back(p->Count);
            return TWRC_SUCCESS;
        }
        // Drops every pending image and reports zero left.
        if (name == "PENDINGXFERS/RESET") {
            images.clear();
            static_cast<TW_PENDINGXFERS *>(data)->Count = 0;
            return TWRC_SUCCESS;
        }
        // OPENDSM's partner, CLOSEDS, DISABLEDS, CAPABILITY/SET: plain success
        return TWRC_SUCCESS;
    }

    // The one live manager, reached by the static callbacks.
    inline static FakeManager *s_current = nullptr;
    std::map<std::string, std::deque<Scripted>> m_answers;
    // The condition code the next STATUS/GET reports.
    TW_UINT16 m_cc = TWCC_SUCCESS;
    // Counter values taken at construction, the baselines for Leaked and BadFrees.
    long m_allocated0 = 0, m_freed0 = 0, m_refused0 = 0;
};

} // namespace twaintest
