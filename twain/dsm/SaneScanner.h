// The scanner library's side of a source: the devices it offers, and one open device with
// its resolution and colour mode and a scan that reads the whole picture.
#pragma once

#include "core/twain/ScanDib.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

struct SaneDeviceInfo
{
    std::string name; // the library's device name, "test:0"
    std::string vendor;
    std::string model;
    std::string type;
};

// How far a scan has come, written by the thread that scans and read by any other.
struct ScanProgress
{
    std::atomic<uint64_t> bytesRead{0};
    // The whole picture's bytes, all frames of a three-pass scan included; 0 while the scanner
    // cannot tell (a hand scanner does not know its height).
    std::atomic<uint64_t> bytesExpected{0};
    // Called by the scanning thread after each change; set before the scan starts.
    std::function<void()> changed;
};

class SaneScanner
{
  public:
    // The library is initialised while at least one user holds it.
    static bool Init();
    static void Exit();
    static std::vector<SaneDeviceInfo> Devices();

    SaneScanner() = default;
    ~SaneScanner();
    SaneScanner(const SaneScanner &) = delete;
    SaneScanner &operator=(const SaneScanner &) = delete;

    // Fails with CannotOpen and the scanner library's reason.
    Result<void> Open(const std::string &device);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

    // The resolutions to offer (dots per inch) and the current one; empty when the device
    // has no resolution setting.
    std::vector<int> Resolutions() const;
    int Resolution() const;
    bool SetResolution(int dpi);
    // The colour modes the device names, and the current one; empty without a mode setting.
    std::vector<std::string> Modes() const;
    std::string Mode() const;
    bool SetMode(const std::string &mode);

    // Reads one whole picture, frame by frame. It may run on a thread of its own, which then
    // owns this scanner until it returns. A stop request ends the scan after the read under
    // way (the scanner library's cancel is called from the scanning thread: several of its
    // backends do not take it from another thread while a read runs). Fails with Stopped
    // (a stop request, or the scanner's own cancel), CannotOpen (no device open), CannotRead
    // (the scanner library's reason), NotSupported (a frame format) or TooLarge.
    Result<std::vector<ScanFrame>> Scan(ScanProgress *progress = nullptr, std::stop_token stop = {});

  private:
    int FindOption(const char *name) const;

    void *m_handle = nullptr;
};
