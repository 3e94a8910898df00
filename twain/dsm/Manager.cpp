/*
 * Implements the manager side of the scanner protocol for the process. Entry passes calls without
 * a destination to ManagerEntry (opening and closing the manager, status, identities) and the
 * rest, once the manager is open, to the open Source with that Id. Devices are listed from the
 * scanner library on the first identity call that needs them, and again before a user selection
 * when the list is over ten seconds old; m_ids keeps one source Id per device name for the life of
 * the process. Failures store a condition code that the next status request returns and clears.
 */
#include "twain/dsm/Manager.h"

#include "twain/TwainWindow.h"
#include "twain/dsm/Dialogs.h"
#include "twain/dsm/SaneScanner.h"
#include "twain/dsm/Source.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstring>

namespace {

// Zero-fills the whole field and copies at most N - 1 bytes, so the text stays terminated and a
// long one is cut.
template <size_t N> void CopyText(char (&dst)[N], const std::string &src)
{
    std::memset(dst, 0, N);
    std::memcpy(dst, src.data(), std::min(src.size(), N - 1));
}

// Stops at the first zero or the field's end, so an unterminated field still gives a bounded
// string.
template <size_t N> std::string TextOf(const char (&src)[N])
{
    return std::string(src, strnlen(src, N));
}

// Room for a product name: the field less its terminator and spare byte.
constexpr size_t kNameRoom = sizeof(TW_STR32) - 2;

} // namespace

Manager &Manager::Instance()
{
    // Lives as long as the process: nothing of Qt or the scanner library is torn down at exit.
    static Manager *manager = new Manager;
    return *manager;
}

// Keeps cc as the condition a later status request reports and clears.
TW_UINT16 Manager::Fail(TW_UINT16 cc)
{
    m_cc = cc;
    return TWRC_FAILURE;
}

TW_UINT16 Manager::Entry(TW_IDENTITY *origin, TW_IDENTITY *dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                         TW_MEMREF data)
{
    if (!origin)
        return Fail(TWCC_BADPROTOCOL);
    if (!dest)
        return ManagerEntry(origin, dg, dat, msg, data);
    if (m_state != TwainState::SourceManagerOpen)
        return Fail(TWCC_SEQERROR);
    Source *source = FindOpen(dest->Id);
    // Status is answered even for a destination that is not open, so the application can learn why
    // its call failed.
    if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET && data) {
        // A destination that is not an open source gets the manager's own condition.
        if (source) {
            source->TakeStatus(static_cast<TW_STATUS *>(data));
        } else {
            auto *status = static_cast<TW_STATUS *>(data);
            status->ConditionCode = m_cc;
            status->Reserved = 0;
            // Reading the condition clears it: a second status request reports success.
            m_cc = TWCC_SUCCESS;
        }
        return TWRC_SUCCESS;
    }
    if (!source)
        return Fail(TWCC_BADDEST);
    return source->Entry(dg, dat, msg, data);
}

TW_UINT16 Manager::ManagerEntry(TW_IDENTITY *origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                TW_MEMREF data)
{
    // Only control calls mean anything without a destination.
    if (dg != DG_CONTROL)
        return Fail(TWCC_BADPROTOCOL);
    switch (dat) {
    case DAT_PARENT:
        if (msg == MSG_OPENDSM)
            return OpenManager(origin, data);
        if (msg == MSG_CLOSEDSM)
            return CloseManager();
        return Fail(TWCC_BADPROTOCOL);
    case DAT_STATUS:
        if (msg != MSG_GET || !data)
            return Fail(TWCC_BADPROTOCOL);
        static_cast<TW_STATUS *>(data)->ConditionCode = m_cc;
        static_cast<TW_STATUS *>(data)->Reserved = 0;
        m_cc = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    case DAT_IDENTITY:
        if (!data)
            return Fail(TWCC_BADVALUE);
        if (m_state != TwainState::SourceManagerOpen)
            return Fail(TWCC_SEQERROR);
        return IdentityEntry(msg, static_cast<TW_IDENTITY *>(data));
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 Manager::OpenManager(TW_IDENTITY *origin, TW_MEMREF data)
{
    if (m_state == TwainState::SourceManagerOpen)
        return Fail(TWCC_SEQERROR);
    if (!data)
        return Fail(TWCC_BADVALUE);
    // The dialogs of the manager and its sources are widgets of the program's own loop.
    QWidget *parent = LiveWidget(*static_cast<void **>(data));
    if (!parent)
        return Fail(TWCC_BADVALUE);
    // Parent of every dialog the manager and its sources show until the manager closes.
    m_parent = parent;
    m_state = TwainState::SourceManagerOpen;
    // Each open hands the application a fresh Id counting up from m_nextAppId.
    origin->Id = m_nextAppId++;
    return TWRC_SUCCESS;
}

TW_UINT16 Manager::CloseManager()
{
    if (m_state != TwainState::SourceManagerOpen)
        return Fail(TWCC_SEQERROR);
    // Open sources are destroyed before the scanner library is released, and it is released only
    // if this manager started it.
    m_sources.clear();
    if (m_saneHeld)
        SaneScanner::Exit();
    m_saneHeld = false;
    // The list is dropped so the next identity call lists again; m_ids is kept, so a device gets
    // its old Id after reopening.
    m_listed = false;
    m_devices.clear();
    m_state = TwainState::SourceManagerLoaded;
    m_parent = nullptr;
    return TWRC_SUCCESS;
}

TW_UINT16 Manager::IdentityEntry(TW_UINT16 msg, TW_IDENTITY *id)
{
    // Closing needs no listing and UserSelect refreshes on its own terms.
    if (msg != MSG_CLOSEDS && msg != MSG_USERSELECT)
        EnsureDevices();
    switch (msg) {
    case MSG_GETDEFAULT: {
        const Device *d = DefaultDevice();
        if (!d)
            return Fail(TWCC_NODS);
        *id = d->identity;
        return TWRC_SUCCESS;
    }
    case MSG_GETFIRST:
        // GETFIRST restarts the cursor and goes on as GETNEXT; a refresh also resets it.
        m_cursor = 0;
        [[fallthrough]];
    case MSG_GETNEXT:
        if (m_cursor >= m_devices.size())
            return TWRC_ENDOFLIST;
        *id = m_devices[m_cursor++].identity;
        return TWRC_SUCCESS;
    case MSG_USERSELECT:
        return UserSelect(id);
    case MSG_OPENDS:
        return OpenSource(id);
    case MSG_CLOSEDS:
        return CloseSource(id);
    default:
        return Fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 Manager::UserSelect(TW_IDENTITY *id)
{
    // A device plugged in since the list was made shows up here.
    if (!m_listed || m_listedAt.elapsed() > 10000)
        RefreshDevices();
    QStringList labels;
    for (const Device &d : m_devices)
        labels << d.label;
    const Device *current = FindDevice(*id);
    if (!current)
        current = DefaultDevice();
    // The row is the device's index in m_devices; with no devices it is 0 and the dialog shows its
    // message.
    const int row = current ? int(current - m_devices.data()) : 0;
    SelectSourceDialog dialog(m_parent, labels, row);
    dialog.exec();
    const int chosen = dialog.Selected();
    // Cancel, or a row no longer in the list, leaves id and the default untouched.
    if (chosen < 0 || size_t(chosen) >= m_devices.size())
        return TWRC_CANCEL;
    *id = m_devices[size_t(chosen)].identity;
    // The default is kept by device name, which finds the device again after the list is rebuilt.
    m_default = m_devices[size_t(chosen)].name;
    return TWRC_SUCCESS;
}

TW_UINT16 Manager::OpenSource(TW_IDENTITY *id)
{
    // An identity without a product name opens the default source.
    const Device *d = id->ProductName[0] || id->Id ? FindDevice(*id) : DefaultDevice();
    if (!d)
        return Fail(TWCC_NODS);
    // One connection per device: opening one that is already open fails.
    if (FindOpen(d->identity.Id))
        return Fail(TWCC_MAXCONNECTIONS);
    auto source = std::make_unique<Source>(d->identity, d->name, d->label, m_parent);
    // a device on the network may take a while to answer
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Result<void> opened = source->Open();
    QApplication::restoreOverrideCursor();
    // A failed open drops the new Source and leaves id unchanged.
    if (!opened)
        return Fail(TWCC_OPERATIONERROR);
    *id = d->identity;
    m_sources.push_back(std::move(source));
    return TWRC_SUCCESS;
}

TW_UINT16 Manager::CloseSource(TW_IDENTITY *id)
{
    auto it = std::find_if(m_sources.begin(), m_sources.end(),
                           [id](const std::unique_ptr<Source> &s) { return s->Identity().Id == id->Id; });
    // Only the Id is compared; an Id of no open source fails with NODS.
    if (it == m_sources.end())
        return Fail(TWCC_NODS);
    m_sources.erase(it);
    return TWRC_SUCCESS;
}

void Manager::EnsureDevices()
{
    if (!m_listed)
        RefreshDevices();
}

void Manager::RefreshDevices()
{
    m_devices.clear();
    // Old cursor positions do not index the new list.
    m_cursor = 0;
    m_listed = true;
    // The scanner library starts here, not when the manager opens with the program.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Started once and held until CloseManager; a failed start leaves the list empty and is tried
    // again on the next refresh.
    if (!m_saneHeld)
        m_saneHeld = SaneScanner::Init();
    std::vector<SaneDeviceInfo> found;
    if (m_saneHeld)
        found = SaneScanner::Devices();
    QApplication::restoreOverrideCursor();
    m_listedAt.start();
    for (const SaneDeviceInfo &info : found) {
        Device d;
        d.name = info.name;
        QString label = QString::fromStdString(info.vendor + " " + info.model).trimmed();
        // Example: vendor "Ven", model "M2", name "dev:1" gives "Ven M2 (dev:1)"; with vendor and
        // model both empty only "dev:1" shows.
        d.label = label.isEmpty() ? QString::fromStdString(info.name)
                                  : label + QStringLiteral(" (") + QString::fromStdString(info.name) + u')';
        TW_IDENTITY &id = d.identity;
        std::memset(&id, 0, sizeof id);
        auto known = m_ids.find(info.name);
        // A name seen before keeps its Id; a new one takes the next from m_nextSourceId, so no Id
        // is handed to two names.
        if (known == m_ids.end())
            known = m_ids.emplace(info.name, m_nextSourceId++).first;
        id.Id = known->second;
        id.Version.MajorNum = 1;
        id.Version.MinorNum = 0;
        id.Version.Language = TWLG_ENGLISH_USA;
        id.Version.Country = TWCY_USA;
        CopyText(id.Version.Info, "SANE " + info.name);
        id.ProtocolMajor = 1;
        id.ProtocolMinor = 8;
        id.SupportedGroups = DG_CONTROL | DG_IMAGE;
        CopyText(id.Manufacturer, info.vendor);
        CopyText(id.ProductFamily, info.type);
        // Two devices of one model differ by their names; a name kept unique in its field.
        std::string product = info.model.empty() ? info.name : info.model + " (" + info.name + ")";
        // Too long for the field, the product becomes the device name, or the name's last
        // kNameRoom characters when that is too long as well.
        if (product.size() > kNameRoom)
            product =
                info.name.size() <= kNameRoom ? info.name : info.name.substr(info.name.size() - kNameRoom);
        auto taken = [this](const std::string &name) {
            return std::any_of(m_devices.begin(), m_devices.end(),
                               [&](const Device &o) { return TextOf(o.identity.ProductName) == name; });
        };
        const std::string base = product;
        // A repeated product gets a tag: a second "M2" becomes "M2#2", a third "M2#3"; the base is
        // cut so base and tag fit kNameRoom.
        for (int k = 2; taken(product); ++k) {
            const std::string tag = "#" + std::to_string(k);
            product = base.substr(0, std::min(base.size(), kNameRoom - tag.size())) + tag;
        }
        CopyText(id.ProductName, product);
        m_devices.push_back(std::move(d));
    }
}

const Manager::Device *Manager::FindDevice(const TW_IDENTITY &id) const
{
    // A non-zero Id is tried first; the product name is compared only when the Id is zero or
    // matches no device.
    if (id.Id)
        for (const Device &d : m_devices)
            if (d.identity.Id == id.Id)
                return &d;
    const std::string product = TextOf(id.ProductName);
    if (!product.empty())
        for (const Device &d : m_devices)
            if (TextOf(d.identity.ProductName) == product)
                return &d;
    return nullptr;
}

const Manager::Device *Manager::DefaultDevice() const
{
    for (const Device &d : m_devices)
        if (d.name == m_default)
            return &d;
    // A default that is unset or no longer listed falls back to the first device; null only with
    // no devices.
    return m_devices.empty() ? nullptr : &m_devices.front();
}

Source *Manager::FindOpen(TW_UINT32 id) const
{
    // Searches open sources by Id; OpenSource keeps at most one per device.
    for (const auto &s : m_sources)
        if (s->Identity().Id == id)
            return s.get();
    return nullptr;
}
