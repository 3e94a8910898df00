// The scanner client's call sequences against a scripted manager, and its loading of the
// manager library from the program's folder.
#include "tests/core/twain_fake_manager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

using twaintest::FakeImage;
using twaintest::FakeManager;
using twaintest::SmallDib;
using Names = std::vector<std::string>;

namespace {

// The client as a frame derives from it, with its state in reach.
class Probe : public CTwain
{
  public:
    using CTwain::m_AppId;
    using CTwain::m_bModalUI;
    using CTwain::m_bSourceEnabled;
    using CTwain::m_bSourceManagerOpen;
    using CTwain::m_bSourceOpen;
    using CTwain::m_bSourceSelected;
    using CTwain::m_hWndParent;
    using CTwain::m_nImageCount;
    using CTwain::m_nLastRC;
    using CTwain::m_SrcId;
    using CTwain::m_Status;

    // Byte copies of each image block handed to OnImageAcquired, in arrival order; tests compare
    // them with SmallDib(size, marker) to tell which queued images reached the frame.
    std::vector<std::vector<uint8_t>> received;
    std::vector<int> answers; // ShouldTransfer, in turn; 0 once they run out
    // Index of the next entry of answers to return; it advances only while entries remain, so
    // extra images all get 0.
    size_t asked = 0;
    // Returned by CanClose; a close request from the source closes it only while this is true.
    bool canClose = true;

    // Example: answers {0, 2} gives 0 for the first image, 2 for the second and 0 for any after
    // that. In the table below, 0 transfers the image, 1 skips it with an end of transfer, and 2
    // or 7 resets the pending transfers.
    int ShouldTransfer(TW_IMAGEINFO &) override { return asked < answers.size() ? answers[asked++] : 0; }
    bool CanClose() override { return canClose; }
    // The bytes are copied while the guard holds the block, so the client can free it afterwards;
    // the Rig checks that it is freed exactly once.
    void OnImageAcquired(TW_HANDLE hDib, TW_IMAGEINFO &) override
    {
        TwGlobalLockGuard dib(hDib);
        received.emplace_back(dib.data(), dib.data() + dib.size());
    }
};

// Only its address is used, as a non-null handle that the tests can compare parent handles
// against.
int g_window; // stands for the frame's window
CTwain::HWND Window()
{
    return &g_window;
}

// A scripted manager and a client; on the way out every block must have been freed once.
struct Rig
{
    FakeManager fake;
    std::unique_ptr<Probe> client = std::make_unique<Probe>();
    // The client is reset inside the body, before the leak counts are read, so that blocks it
    // frees while unloading are counted as freed; members are destroyed only after the body has
    // run.
    ~Rig()
    {
        client.reset();
        EXPECT_EQ(fake.Leaked(), 0) << "blocks left unfreed";
        EXPECT_EQ(fake.BadFrees(), 0) << "blocks freed twice";
    }
};

// Fixture for tests that need one client and one fake; the table tests build their own Rig for
// each case instead.
class TwainClient : public ::testing::Test
{
  protected:
    // Loaded, a source open and enabled, the log cleared.
    void Enabled()
    {
        ASSERT_TRUE(client->LoadSourceManager(Window()));
        ASSERT_TRUE(client->Acquire());
        fake.ClearLog();
    }
    // The MSG is empty; the fake's scripted NextEvent decides what the source reports.
    bool Event() { return client->ProcessTwainEvent(MSG{}); }

    Rig rig;
    // These references point into rig, which is declared first and is therefore built first, since
    // members are initialized in declaration order.
    FakeManager &fake = rig.fake;
    std::unique_ptr<Probe> &client = rig.client;
};

// The name is read up to its terminating zero, so a zeroed identity gives "".
std::string Product(const TW_IDENTITY &id)
{
    return std::string(id.ProductName);
}

} // namespace

// ---- loading ----

TEST(TwainLibrary, MissingLibraryOrEntryLeavesNothingLoaded)
{
    // mkdtemp creates a new empty folder, so no manager library can be found there.
    char folder[] = "/tmp/kurvex-twain-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    SetSourceManagerFolder(folder);
    {
        Probe client;
        EXPECT_FALSE(client.LoadSourceManager(Window()));
        EXPECT_FALSE(client.IsSourceManagerLoaded());
        EXPECT_FALSE(client.SelectSource());
        EXPECT_FALSE(client.Acquire());
        // Each refused call leaves TWRC_FAILURE as the last result, even though no manager was
        // ever reached.
        EXPECT_EQ(client.m_nLastRC, TWRC_FAILURE);
    }
    // The folder is still empty, so rmdir can remove it.
    rmdir(folder);

    // A library of that name without the entry is loaded and let go again.
    SetSourceManagerFolder(KURVEX_NOENTRY_DSM_DIR);
    // The path is the folder joined to the library's fixed file name; the access check makes sure
    // the failure below comes from the missing entry and not from a missing file.
    const std::string path = SourceManagerPath();
    EXPECT_EQ(path, std::string(KURVEX_NOENTRY_DSM_DIR) + "/libkurvex_twain_dsm.so");
    ASSERT_EQ(access(path.c_str(), R_OK), 0) << path;
    {
        Probe client;
        EXPECT_FALSE(client.LoadSourceManager(Window()));
        EXPECT_FALSE(client.IsSourceManagerLoaded());
        // With RTLD_NOLOAD, dlopen returns null unless the library is already resident, so null
        // shows that the client released its handle.
        EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
    }
    // An empty folder restores the default, the program's own folder, for later tests.
    SetSourceManagerFolder("");
}

TEST(TwainLibrary, ProgramFolderByDefault)
{
    SetSourceManagerFolder("");
    // readlink writes no terminating zero; the zeroed buffer and the size minus one keep one in
    // place.
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string folder(exe);
    // Erasing from the last slash gives the folder without a trailing slash, e.g. "/usr/bin/app"
    // becomes "/usr/bin".
    folder.erase(folder.rfind('/'));
    EXPECT_EQ(SourceManagerFolder(), folder);
    // A folder given with a trailing slash is joined without a second slash.
    SetSourceManagerFolder("/opt/x/");
    EXPECT_EQ(SourceManagerPath(), "/opt/x/libkurvex_twain_dsm.so");
    SetSourceManagerFolder("");
}

TEST_F(TwainClient, LoadOpensTheManagerWithTheFrameAndTheProgramsIdentity)
{
    EXPECT_TRUE(client->LoadSourceManager(Window()));
    EXPECT_EQ(fake.openedPath, SourceManagerPath());
    EXPECT_EQ(fake.Names(true), Names({"PARENT/OPENDSM"}));
    EXPECT_EQ(fake.parent, Window());
    EXPECT_TRUE(client->IsSourceManagerOpen());
    EXPECT_EQ(client->m_AppId.Id, 7u) << "the manager's id for the program is kept";

    // The identity the fake received with the open-manager call.
    const TW_IDENTITY &id = fake.origin;
    EXPECT_EQ(id.Version.MajorNum, 3);
    EXPECT_EQ(id.Version.MinorNum, 5);
    EXPECT_EQ(id.Version.Language, TWLG_ENGLISH_USA);
    EXPECT_EQ(id.Version.Country, TWCY_USA);
    EXPECT_STREQ(id.Version.Info, "3.5");
    EXPECT_EQ(id.ProtocolMajor, 1);
    EXPECT_EQ(id.ProtocolMinor, 8);
    EXPECT_EQ(TW_UINT32(id.SupportedGroups), DG_CONTROL | DG_IMAGE); // a copy: the record is packed
    EXPECT_STREQ(id.Manufacturer, "Zantu");
    EXPECT_STREQ(id.ProductFamily, "Generic");
    EXPECT_STREQ(id.ProductName, "Kurvex");

    // Loaded already: nothing happens, the first window stays.
    int other = 0;
    // A second load with another handle still returns true, but it neither reopens the library nor
    // logs a call.
    EXPECT_TRUE(client->LoadSourceManager(&other));
    EXPECT_EQ(client->m_hWndParent, Window());
    EXPECT_EQ(fake.libraryOpens, 1);
    EXPECT_EQ(fake.calls.size(), 1u);
}

TEST_F(TwainClient, NoWindowNoLibrary)
{
    EXPECT_FALSE(client->LoadSourceManager(nullptr));
    EXPECT_EQ(fake.libraryOpens, 0);
    EXPECT_FALSE(client->IsSourceManagerLoaded());
}

TEST_F(TwainClient, AHandleThatIsNoWindowLoadsNothing)
{
    // Static, so the captureless lambda can refer to it.
    static int live = 0;
    SetTwainWindowCheck([](void *window) { return window == &live; });
    // Restore clears the check on every exit, including a failed assertion, so later tests run
    // without one.
    struct Restore
    {
        ~Restore() { SetTwainWindowCheck(nullptr); }
    } restore;
    int stale = 0;
    // The handle is refused before the library is opened.
    EXPECT_FALSE(client->LoadSourceManager(&stale));
    EXPECT_EQ(fake.libraryOpens, 0);
    EXPECT_FALSE(client->IsSourceManagerLoaded());
    EXPECT_EQ(client->m_hWndParent, nullptr) << "not taken as the parent";
    EXPECT_TRUE(client->LoadSourceManager(&live));
    EXPECT_EQ(fake.parent, &live);
}

TEST_F(TwainClient, LibraryWithoutEntryIsClosedAgain)
{
    // The fake library lacks the entry point, so the client closes it again at once and never
    // makes a call.
    fake.exportsEntry = false;
    EXPECT_FALSE(client->LoadSourceManager(Window()));
    EXPECT_EQ(fake.libraryOpens, 1);
    EXPECT_EQ(fake.libraryCloses, 1);
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(TwainClient, ManagerThatDoesNotOpenStaysLoadedAndFailsQuietly)
{
    // Answer scripts the reply for a coming call of that name; only the manager's open call fails
    // here.
    fake.Answer("PARENT/OPENDSM", TWRC_FAILURE, TWCC_BUMMER);
    // A manager that fails to open still counts as loaded; the status read after the failure fills
    // m_Status.
    EXPECT_TRUE(client->LoadSourceManager(Window()));
    EXPECT_TRUE(client->IsSourceManagerLoaded());
    EXPECT_FALSE(client->IsSourceManagerOpen());
    EXPECT_EQ(client->m_Status.ConditionCode, TWCC_BUMMER);

    // The fake has no default and the user cancels.
    fake.hasDefault = false;
    fake.userChoice = -1;
    EXPECT_FALSE(client->SelectSource());
    EXPECT_FALSE(client->Acquire());
    // Names() leaves status reads out; the list shows that Acquire adds no call at all once the
    // select has failed.
    EXPECT_EQ(fake.Names(), Names({"PARENT/OPENDSM", "IDENTITY/GETDEFAULT", "IDENTITY/USERSELECT"}))
        << "a closed manager opens no source";

    // With the manager never opened, no close call is sent, yet the library is still released
    // exactly once.
    client->UnloadSourceManager();
    EXPECT_EQ(fake.Names().back(), "IDENTITY/USERSELECT") << "nothing to close";
    EXPECT_EQ(fake.libraryCloses, 1);
}

// ---- the call rule ----

TEST_F(TwainClient, EveryCallThatDoesNotSucceedReadsTheStatusOfItsDestination)
{
    ASSERT_TRUE(client->LoadSourceManager(Window()));
    ASSERT_TRUE(client->Acquire());
    fake.statusRc = TWRC_FAILURE; // the status read's own result changes nothing
    const TW_UINT16 codes[] = {TWRC_SUCCESS,  TWRC_FAILURE,   TWRC_CHECKSTATUS,
                               TWRC_CANCEL,   TWRC_DSEVENT,   TWRC_NOTDSEVENT,
                               TWRC_XFERDONE, TWRC_ENDOFLIST, TWRC_INFONOTSUPPORTED};
    for (TW_UINT16 rc : codes) {
        for (bool toSource : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "rc " << rc << (toSource ? " to the source" : " to the manager"));
            fake.ClearLog();
            // A value no reply uses, so a status read shows up as a change.
            client->m_Status.ConditionCode = 999;
            // A condition code that differs for each return code, so the test can see which reply
            // the status read picked up.
            const TW_UINT16 cc = TW_UINT16(40 + rc);
            fake.Answer(toSource ? "PENDINGXFERS/ENDXFER" : "IDENTITY/GETDEFAULT", rc, cc);
            TW_PENDINGXFERS pending{};
            TW_IDENTITY id{};
            const bool ok =
                toSource ? client->CallSourceManager(&client->m_SrcId, DG_CONTROL, DAT_PENDINGXFERS,
                                                     MSG_ENDXFER, &pending)
                         : client->CallSourceManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &id);
            // Only TWRC_SUCCESS counts as success; every other code, DSEVENT and XFERDONE
            // included, makes the call return false and triggers a status read.
            EXPECT_EQ(ok, rc == TWRC_SUCCESS);
            EXPECT_EQ(client->m_nLastRC, rc);
            if (rc == TWRC_SUCCESS) {
                EXPECT_EQ(fake.calls.size(), 1u);
                EXPECT_EQ(client->m_Status.ConditionCode, 999);
            } else {
                ASSERT_EQ(fake.calls.size(), 2u);
                EXPECT_EQ(fake.calls[1].name, "STATUS/GET");
                // The status read goes to the same destination as the failed call, whether that is
                // the source or the manager.
                EXPECT_EQ(fake.calls[1].toSource, toSource);
                EXPECT_EQ(fake.calls[1].dest, fake.calls[0].dest);
                EXPECT_EQ(client->m_Status.ConditionCode, cc);
            }
        }
    }
}

TEST_F(TwainClient, CallsWithoutAManagerFailWithoutACall)
{
    // No manager is loaded, so each call fails without reaching the fake.
    TW_IDENTITY id{};
    EXPECT_FALSE(client->CallSourceManager(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &id));
    EXPECT_EQ(client->m_nLastRC, TWRC_FAILURE);
    EXPECT_FALSE(client->Acquire());
    EXPECT_FALSE(client->ProcessTwainEvent(MSG{}));
    EXPECT_TRUE(fake.calls.empty());
}

// ---- selecting ----

TEST(TwainClientTable, FirstSelectFetchesTheDefault)
{
    // Each case scripts whether a default exists and what the user picks (-1 cancels), then gives
    // the expected selection, the selected product and the full call log.
    struct Case
    {
        bool hasDefault;
        int choice;
        bool selected;
        const char *source;
        Names calls;
    };
    const Case cases[] = {
        {true, 1, true, "Beta", {"IDENTITY/GETDEFAULT", "IDENTITY/USERSELECT"}},
        // cancelled: the default stays selected, so Acquire is offered
        {true, -1, true, "Alpha", {"IDENTITY/GETDEFAULT", "IDENTITY/USERSELECT", "STATUS/GET"}},
        {false, 0, true, "Alpha", {"IDENTITY/GETDEFAULT", "STATUS/GET", "IDENTITY/USERSELECT"}},
        {false, -1, false, "", {"IDENTITY/GETDEFAULT", "STATUS/GET", "IDENTITY/USERSELECT", "STATUS/GET"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "default " << c.hasDefault << ", choice " << c.choice);
        Rig rig;
        FakeManager &fake = rig.fake;
        Probe &client = *rig.client;
        fake.hasDefault = c.hasDefault;
        fake.userChoice = c.choice;
        ASSERT_TRUE(client.LoadSourceManager(Window()));
        fake.ClearLog();
        EXPECT_EQ(client.SelectSource(), c.selected);
        EXPECT_EQ(client.m_bSourceSelected, c.selected);
        // Names(true) keeps status reads in the list, unlike Names().
        EXPECT_EQ(fake.Names(true), c.calls);
        EXPECT_EQ(Product(client.m_SrcId), c.source);
        // The dialog is shown with the default highlighted.
        EXPECT_EQ(Product(fake.identityArg), c.hasDefault ? "Alpha" : "");
    }
}

// After the first select, the dialog gets a zeroed identity instead of the default.
TEST_F(TwainClient, LaterSelectAsksWithAnEmptyIdentity)
{
    ASSERT_TRUE(client->LoadSourceManager(Window()));
    ASSERT_TRUE(client->SelectSource());
    fake.ClearLog();
    fake.userChoice = 0;
    EXPECT_TRUE(client->SelectSource());
    EXPECT_EQ(fake.Names(), Names({"IDENTITY/USERSELECT"}));
    EXPECT_EQ(fake.identityArg.Id, 0u);
    EXPECT_EQ(Product(fake.identityArg), "");
    EXPECT_EQ(Product(client->m_SrcId), "Alpha");
}

// While a source is enabled, SelectSource returns true without any call and leaves the identity's
// bytes unchanged.
TEST_F(TwainClient, SelectWaitsWhileASourceIsOpen)
{
    Enabled();
    const TW_IDENTITY before = client->m_SrcId;
    EXPECT_TRUE(client->SelectSource());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(std::memcmp(&before, &client->m_SrcId, sizeof before), 0)
        << "the open source stays addressable";
}

// ---- acquiring ----

TEST_F(TwainClient, AcquireOpensTheDefaultSetsEveryImageAndEnablesWithItsInterface)
{
    // The fake will report that the source's own interface is not modal.
    fake.modalUI = TW_FALSE;
    ASSERT_TRUE(client->LoadSourceManager(Window()));
    fake.ClearLog();
    EXPECT_TRUE(client->Acquire());
    EXPECT_EQ(fake.Names(true),
              Names({"IDENTITY/GETDEFAULT", "IDENTITY/OPENDS", "CAPABILITY/SET", "USERINTERFACE/ENABLEDS"}));
    EXPECT_EQ(Product(fake.identityArg), "Alpha");
    // The image count is sent as one 16-bit value; -1 asks for as many images as the source
    // offers.
    EXPECT_EQ(fake.setConType, TWON_ONEVALUE);
    EXPECT_EQ(fake.setValue.ItemType, TWTY_INT16);
    EXPECT_EQ(fake.setValue.Item, 0xFFFFu) << "-1 zero-extended";
    EXPECT_EQ(client->m_nImageCount, -1);
    EXPECT_EQ(fake.uiArg.ShowUI, TW_TRUE);
    EXPECT_EQ(TW_HANDLE(fake.uiArg.hParent), Window()); // a copy: the record is packed
    EXPECT_TRUE(client->m_bSourceEnabled);
    EXPECT_FALSE(client->m_bModalUI) << "the source's own answer";
    EXPECT_TRUE(client->m_bSourceSelected);

    // Enabled already: refused without a call.
    fake.ClearLog();
    EXPECT_FALSE(client->Acquire());
    EXPECT_EQ(fake.Names(), Names({"CAPABILITY/SET"}));
}

TEST_F(TwainClient, AcquireOpensTheSelectedSource)
{
    ASSERT_TRUE(client->LoadSourceManager(Window()));
    ASSERT_TRUE(client->SelectSource());
    fake.ClearLog();
    EXPECT_TRUE(client->Acquire());
    EXPECT_EQ(fake.Names(), Names({"IDENTITY/OPENDS", "CAPABILITY/SET", "USERINTERFACE/ENABLEDS"}));
    // The default user choice picked Beta, so Acquire opens it without asking for the default.
    EXPECT_EQ(Product(fake.identityArg), "Beta");
}

TEST_F(TwainClient, AcquireWithoutAnySourceFailsQuietly)
{
    // Without a default, GETDEFAULT fails and OPENDS then fails too; the status read after it
    // leaves TWCC_NODS.
    fake.hasDefault = false;
    ASSERT_TRUE(client->LoadSourceManager(Window()));
    fake.ClearLog();
    EXPECT_FALSE(client->Acquire());
    EXPECT_EQ(fake.Names(), Names({"IDENTITY/GETDEFAULT", "IDENTITY/OPENDS"}));
    EXPECT_FALSE(client->IsSourceOpen());
    EXPECT_FALSE(client->m_bSourceSelected);
    EXPECT_EQ(client->m_Status.ConditionCode, TWCC_NODS);
}

TEST_F(TwainClient, EnableFailureLeavesTheSourceOpenAndModal)
{
    fake.modalUI = TW_FALSE;
    // Enabling fails, so the modal flag stays true instead of taking the source's answer of not
    // modal.
    fake.Answer("USERINTERFACE/ENABLEDS", TWRC_FAILURE, TWCC_OPERATIONERROR);
    ASSERT_TRUE(client->LoadSourceManager(Window()));
    EXPECT_FALSE(client->Acquire());
    EXPECT_TRUE(client->IsSourceOpen());
    EXPECT_FALSE(client->m_bSourceEnabled);
    EXPECT_TRUE(client->m_bModalUI);
    fake.ClearLog();
    // The source is already open, so the retry skips OPENDS.
    EXPECT_TRUE(client->Acquire()) << "the open source is enabled on the next try";
    EXPECT_EQ(fake.Names(), Names({"CAPABILITY/SET", "USERINTERFACE/ENABLEDS"}));
}

// When setting the count returns CHECKSTATUS, the client reads the capability, takes its low 16
// bits and sets them back as an unsigned 16-bit value. Example: 0x00030002 gives 2; 0xFFFFFFFF
// gives 0xFFFF, which is stored as -1.
TEST(TwainClientTable, ImageCountTakesWhatTheSourceReportsWhenItAsksForAStatusCheck)
{
    struct Case
    {
        TW_UINT16 type;
        TW_UINT32 reported;
        TW_UINT16 setBack;
        int count;
    };
    const Case cases[] = {
        {TWTY_INT16, 2, 2, 2},
        {TWTY_INT16, 1, 1, 1},
        {TWTY_UINT16, 0, 0, 0},
        {TWTY_UINT16, 0xFFFF, 0xFFFF, -1},
        {TWTY_INT16, 0xFFFFFFFF, 0xFFFF, -1}, // -1 stored sign-extended
        {TWTY_INT32, 0x00030002, 2, 2},       // only the low 16 bits count
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "reported " << c.reported);
        Rig rig;
        FakeManager &fake = rig.fake;
        Probe &client = *rig.client;
        fake.reportedType = c.type;
        fake.reportedCount = c.reported;
        // Only the first SET is scripted; the second one gets the fake's default success.
        fake.Answer("CAPABILITY/SET", TWRC_CHECKSTATUS, TWCC_BADVALUE);
        ASSERT_TRUE(client.LoadSourceManager(Window()));
        EXPECT_TRUE(client.Acquire());
        EXPECT_EQ(fake.Names(),
                  Names({"PARENT/OPENDSM", "IDENTITY/GETDEFAULT", "IDENTITY/OPENDS", "CAPABILITY/SET",
                         "CAPABILITY/GET", "CAPABILITY/SET", "USERINTERFACE/ENABLEDS"}));
        EXPECT_EQ(fake.setValue.ItemType, TWTY_UINT16);
        EXPECT_EQ(fake.setValue.Item, TW_UINT32(c.setBack));
        EXPECT_EQ(client.m_nImageCount, c.count);
    }
}

// Cases in which the count cannot be settled: Acquire returns false, never enables the source and
// leaves the count at -1.
TEST(TwainClientTable, ImageCountFallbackFailures)
{
    struct Case
    {
        const char *what;
        TW_UINT16 firstSet;
        size_t container;
        bool secondSetFails;
        Names calls;
    };
    const Case cases[] = {
        {"refused outright: no fallback", TWRC_FAILURE, 6, false, {"CAPABILITY/SET"}},
        {"a container too small to hold the value",
         TWRC_CHECKSTATUS,
         4,
         false,
         {"CAPABILITY/SET", "CAPABILITY/GET"}},
        {"the value set back is refused",
         TWRC_CHECKSTATUS,
         6,
         true,
         {"CAPABILITY/SET", "CAPABILITY/GET", "CAPABILITY/SET"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        FakeManager &fake = rig.fake;
        Probe &client = *rig.client;
        fake.reportedContainerSize = c.container;
        fake.Answer("CAPABILITY/SET", c.firstSet, TWCC_BADVALUE);
        if (c.secondSetFails)
            fake.Answer("CAPABILITY/SET", TWRC_FAILURE, TWCC_BADVALUE);
        ASSERT_TRUE(client.LoadSourceManager(Window()));
        // The source is opened first, so after ClearLog the log holds only the count's calls.
        ASSERT_TRUE(client.OpenSource());
        fake.ClearLog();
        EXPECT_FALSE(client.Acquire());
        EXPECT_EQ(fake.Names(), c.calls) << "no enabling after a failed count";
        EXPECT_EQ(client.m_nImageCount, -1) << "unchanged";
    }
}

// ---- events and transfers ----

TEST(TwainClientTable, TheSourcesOwnReturnCodeDecidesWhetherTheEventIsFinished)
{
    // ProcessTwainEvent returns true only for TWRC_DSEVENT, and only then does XFERREADY transfer
    // anything. A close request acts even when the code is TWRC_FAILURE.
    struct Case
    {
        TW_UINT16 rc, message;
        bool taken, transferred, closed;
    };
    const Case cases[] = {
        {TWRC_NOTDSEVENT, MSG_NULL, false, false, false},
        {TWRC_NOTDSEVENT, MSG_XFERREADY, false, false, false}, // not its event: the message is ignored
        {TWRC_DSEVENT, MSG_NULL, true, false, false},
        {TWRC_DSEVENT, MSG_XFERREADY, true, true, false},
        {TWRC_DSEVENT, MSG_CLOSEDSREQ, true, false, true},
        {TWRC_DSEVENT, MSG_CLOSEDSOK, true, false, false},
        {TWRC_DSEVENT, MSG_DEVICEEVENT, true, false, false},
        {TWRC_FAILURE, MSG_CLOSEDSREQ, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rc " << c.rc << " message " << c.message);
        Rig rig;
        FakeManager &fake = rig.fake;
        Probe &client = *rig.client;
        ASSERT_TRUE(client.LoadSourceManager(Window()));
        ASSERT_TRUE(client.Acquire());
        // One image is queued so that XFERREADY has something to hand over.
        fake.images = {FakeImage{}};
        fake.NextEvent(c.rc, c.message);
        // the last call of a transfer succeeds, yet the event's own code decides
        EXPECT_EQ(client.ProcessTwainEvent(MSG{}), c.taken);
        EXPECT_EQ(client.received.size(), c.transferred ? 1u : 0u);
        EXPECT_EQ(client.IsSourceOpen(), !c.closed);
    }
}

// The source is open but not enabled, so no PROCESSEVENT call is made and the event is not taken.
TEST_F(TwainClient, EventsGoNowhereWhileNoSourceIsEnabled)
{
    ASSERT_TRUE(client->LoadSourceManager(Window()));
    ASSERT_TRUE(client->OpenSource());
    fake.ClearLog();
    fake.NextEvent(TWRC_DSEVENT, MSG_XFERREADY);
    EXPECT_FALSE(Event());
    EXPECT_TRUE(fake.calls.empty());
}

// One ready message drains all three queued images, each answer deciding the fate of one image,
// until a reset drops whatever is left.
TEST(TwainClientTable, EachShouldTransferAnswer)
{
    struct Case
    {
        std::vector<int> answers;
        std::vector<uint8_t> received; // markers of the images handed over
        Names calls;
    };
    const Names one = {"IMAGEINFO/GET", "IMAGENATIVEXFER/GET", "PENDINGXFERS/ENDXFER"};
    const Names skip = {"IMAGEINFO/GET", "PENDINGXFERS/ENDXFER"};
    auto join = [](std::initializer_list<Names> parts) {
        Names all;
        for (const Names &p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 2, 3}, join({{"EVENT/PROCESSEVENT"}, one, one, one})},
        {{1, 1, 1}, {}, join({{"EVENT/PROCESSEVENT"}, skip, skip, skip})},
        {{0, 1, 0}, {1, 3}, join({{"EVENT/PROCESSEVENT"}, one, skip, one})},
        {{2}, {}, {"EVENT/PROCESSEVENT", "IMAGEINFO/GET", "PENDINGXFERS/RESET"}},
        {{0, 2}, {1}, join({{"EVENT/PROCESSEVENT"}, one, {"IMAGEINFO/GET", "PENDINGXFERS/RESET"}})},
        {{7}, {}, {"EVENT/PROCESSEVENT", "IMAGEINFO/GET", "PENDINGXFERS/RESET"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "answers " << c.answers.size() << " first " << c.answers[0]);
        Rig rig;
        FakeManager &fake = rig.fake;
        Probe &client = *rig.client;
        ASSERT_TRUE(client.LoadSourceManager(Window()));
        ASSERT_TRUE(client.Acquire());
        fake.ClearLog();
        // Three 40-byte blocks marked 1, 2 and 3.
        for (uint8_t m = 1; m <= 3; ++m)
            fake.images.push_back(FakeImage{SmallDib(40, m)});
        client.answers = c.answers;
        fake.NextEvent(TWRC_DSEVENT, MSG_XFERREADY);
        EXPECT_TRUE(client.ProcessTwainEvent(MSG{}));
        EXPECT_EQ(fake.Names(), c.calls);
        ASSERT_EQ(client.received.size(), c.received.size());
        for (size_t k = 0; k < c.received.size(); ++k)
            EXPECT_EQ(client.received[k], SmallDib(40, c.received[k]));
        // Draining the images does not disable the source.
        EXPECT_TRUE(client.m_bSourceEnabled) << "the source stays enabled after its images";
    }
}

TEST_F(TwainClient, TransferCodesOfTheNativeTransfer)
{
    Enabled();
    FakeImage cancelled;
    // A cancelled image is still ended with ENDXFER but is not handed over; one variant comes with
    // a block, which must still be freed exactly once.
    cancelled.transferRc = TWRC_CANCEL;
    FakeImage cancelledWithBlock = cancelled;
    cancelledWithBlock.handleWithCancel = true;
    FakeImage v4{SmallDib(108, 0x44)};
    v4.countAfter = 0xFFFF; // cannot tell how many remain: go on
    FakeImage v5{SmallDib(124, 0x55)};
    FakeImage failing;
    failing.transferRc = TWRC_FAILURE;
    FakeImage last{SmallDib(40, 0x66)};
    fake.images = {cancelled, cancelledWithBlock, v4, v5, failing, last};
    fake.NextEvent(TWRC_DSEVENT, MSG_XFERREADY);
    EXPECT_TRUE(Event());
    // every header reaches the frame: judging it is the view's business
    ASSERT_EQ(client->received.size(), 2u);
    EXPECT_EQ(client->received[0], SmallDib(108, 0x44));
    EXPECT_EQ(client->received[1], SmallDib(124, 0x55));
    // The remaining counts reported by ENDXFER: 6 images queued leave 5, then 4, then the 0xFFFF
    // reported for v4, then 2. The failing fifth image ends with a reset instead, which drops the
    // last one.
    EXPECT_EQ(fake.endCounts, std::vector<TW_UINT16>({5, 4, 0xFFFF, 2}));
    const Names tail = {"IMAGEINFO/GET", "IMAGENATIVEXFER/GET", "PENDINGXFERS/RESET"};
    const Names all = fake.Names();
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(Names(all.end() - 3, all.end()), tail) << "a failed transfer drops the rest";
    EXPECT_TRUE(fake.images.empty());
}

TEST_F(TwainClient, ImageInfoThatCannotBeReadEndsTheTransfer)
{
    Enabled();
    fake.images = {FakeImage{}, FakeImage{}};
    // Unreadable image info skips the native transfer and resets the pending transfers, so neither
    // image is handed over.
    fake.Answer("IMAGEINFO/GET", TWRC_FAILURE, TWCC_BUMMER);
    fake.NextEvent(TWRC_DSEVENT, MSG_XFERREADY);
    EXPECT_TRUE(Event());
    EXPECT_EQ(fake.Names(), Names({"EVENT/PROCESSEVENT", "IMAGEINFO/GET", "PENDINGXFERS/RESET"}));
    EXPECT_TRUE(client->received.empty());
}

TEST_F(TwainClient, AFailingEndOfTransferEndsTheLoop)
{
    Enabled();
    fake.images = {FakeImage{}, FakeImage{}};
    // The first image arrives; once its end of transfer fails, no further call is made, although a
    // second image is still pending.
    fake.Answer("PENDINGXFERS/ENDXFER", TWRC_FAILURE, TWCC_SEQERROR);
    fake.NextEvent(TWRC_DSEVENT, MSG_XFERREADY);
    EXPECT_TRUE(Event());
    EXPECT_EQ(client->received.size(), 1u);
    EXPECT_EQ(fake.Names().back(), "PENDINGXFERS/ENDXFER");
}

// ---- closing ----

TEST_F(TwainClient, CloseRequestClosesTheSourceWhenAllowed)
{
    Enabled();
    // A refused close leaves the source enabled and logs only the event call.
    client->canClose = false;
    fake.NextEvent(TWRC_DSEVENT, MSG_CLOSEDSREQ);
    EXPECT_TRUE(Event());
    EXPECT_TRUE(client->m_bSourceEnabled);
    EXPECT_EQ(fake.Names(), Names({"EVENT/PROCESSEVENT"}));

    client->canClose = true;
    fake.ClearLog();
    fake.NextEvent(TWRC_DSEVENT, MSG_CLOSEDSREQ);
    EXPECT_TRUE(Event());
    EXPECT_EQ(fake.Names(), Names({"EVENT/PROCESSEVENT", "USERINTERFACE/DISABLEDS", "IDENTITY/CLOSEDS"}));
    EXPECT_FALSE(client->m_bSourceEnabled);
    EXPECT_FALSE(client->IsSourceOpen());
    // The selection survives the close, so the next Acquire reopens the same source without asking
    // for the default.
    EXPECT_TRUE(client->m_bSourceSelected);

    // The next Acquire opens it again.
    fake.ClearLog();
    EXPECT_TRUE(client->Acquire());
    EXPECT_EQ(fake.Names(), Names({"IDENTITY/OPENDS", "CAPABILITY/SET", "USERINTERFACE/ENABLEDS"}));
}

TEST_F(TwainClient, SourceThatRefusesToBeDisabledIsClosedAndCanBeAcquiredAgain)
{
    Enabled();
    // One failing disable: DisableSource returns false and the source stays enabled.
    fake.Answer("USERINTERFACE/DISABLEDS", TWRC_FAILURE, TWCC_SEQERROR);
    EXPECT_FALSE(client->DisableSource());
    EXPECT_TRUE(client->m_bSourceEnabled);

    fake.Answer("USERINTERFACE/DISABLEDS", TWRC_FAILURE, TWCC_SEQERROR);
    fake.ClearLog();
    fake.NextEvent(TWRC_DSEVENT, MSG_CLOSEDSREQ);
    // On a close request the source is closed even though disabling fails again, and the enabled
    // flag is cleared.
    EXPECT_TRUE(Event());
    EXPECT_EQ(fake.Names(), Names({"EVENT/PROCESSEVENT", "USERINTERFACE/DISABLEDS", "IDENTITY/CLOSEDS"}));
    EXPECT_FALSE(client->IsSourceOpen());
    EXPECT_FALSE(client->m_bSourceEnabled) << "a closed source takes no events";

    fake.ClearLog();
    // The closed source takes no events, so no call is made.
    EXPECT_FALSE(Event());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(client->Acquire());
    EXPECT_EQ(fake.Names(), Names({"IDENTITY/OPENDS", "CAPABILITY/SET", "USERINTERFACE/ENABLEDS"}));
}

TEST_F(TwainClient, UnloadClosesSourceAndManagerOnce)
{
    Enabled();
    client->UnloadSourceManager();
    // Unloading disables, closes the source, then closes the manager, in that order, and releases
    // the library once.
    EXPECT_EQ(fake.Names(), Names({"USERINTERFACE/DISABLEDS", "IDENTITY/CLOSEDS", "PARENT/CLOSEDSM"}));
    EXPECT_EQ(fake.libraryCloses, 1);
    EXPECT_FALSE(client->IsSourceManagerLoaded());
    EXPECT_TRUE(client->m_bSourceSelected) << "kept, as the Acquire command reads it";
    // The manager is gone, so Acquire fails even though the selection is kept.
    EXPECT_FALSE(client->Acquire());

    fake.ClearLog();
    // Destroying the client after an unload makes no call and does not release the library again.
    client.reset(); // the destructor finds nothing left to do
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(fake.libraryCloses, 1);
}

TEST_F(TwainClient, DestructorUnloadsWhatIsStillLoaded)
{
    Enabled();
    client.reset();
    // The destructor makes the same three calls as UnloadSourceManager.
    EXPECT_EQ(fake.Names(), Names({"USERINTERFACE/DISABLEDS", "IDENTITY/CLOSEDS", "PARENT/CLOSEDSM"}));
    EXPECT_EQ(fake.libraryCloses, 1);
}

TEST_F(TwainClient, OpeningAnOpenSourceKeepsIt)
{
    Enabled();
    TW_IDENTITY other{};
    // "Beta" fits the product name field with room for its zero.
    std::strcpy(other.ProductName, "Beta");
    // Asking to open another source while one is open returns true, makes no call and keeps Alpha.
    EXPECT_TRUE(client->OpenSource(&other));
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(Product(client->m_SrcId), "Alpha");
}
