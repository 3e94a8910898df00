// The data-source manager: its own states (loaded, open), the sources it knows (every device
// of the scanner library), its selection dialog, and the routing of every other triplet to
// the open source it names.
#pragma once

#include "core/twain/TwainProtocol.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class Source;

class Manager
{
  public:
    static Manager &Instance();

    TW_UINT16 Entry(TW_IDENTITY *origin, TW_IDENTITY *dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);

  private:
    struct Device
    {
        std::string name;
        QString label;
        TW_IDENTITY identity;
    };

    Manager() = default;
    TW_UINT16 Fail(TW_UINT16 cc);
    TW_UINT16 ManagerEntry(TW_IDENTITY *origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 OpenManager(TW_IDENTITY *origin, TW_MEMREF data);
    TW_UINT16 CloseManager();
    TW_UINT16 IdentityEntry(TW_UINT16 msg, TW_IDENTITY *id);
    TW_UINT16 UserSelect(TW_IDENTITY *id);
    TW_UINT16 OpenSource(TW_IDENTITY *id);
    TW_UINT16 CloseSource(TW_IDENTITY *id);
    // Starting the scanner library and asking it for its devices can take seconds (network
    // backends): done when first needed, under a wait cursor, never when the manager opens,
    // and again for the selection dialog once the list is a while old.
    void RefreshDevices();
    void EnsureDevices();
    const Device *FindDevice(const TW_IDENTITY &id) const;
    const Device *DefaultDevice() const;
    Source *FindOpen(TW_UINT32 id) const;

    // Loaded as long as this code runs; the sources keep the states above open.
    TwainState m_state = TwainState::SourceManagerLoaded;
    bool m_saneHeld = false;
    QPointer<QWidget> m_parent;
    TW_UINT16 m_cc = TWCC_SUCCESS;
    TW_UINT32 m_nextAppId = 1;
    std::vector<Device> m_devices;
    bool m_listed = false;
    QElapsedTimer m_listedAt;
    std::map<std::string, TW_UINT32> m_ids; // stable source ids by device name
    TW_UINT32 m_nextSourceId = 1;
    size_t m_cursor = 0; // MSG_GETNEXT
    std::string m_default;
    std::vector<std::unique_ptr<Source>> m_sources;
};
