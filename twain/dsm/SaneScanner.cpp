/*
 * Wraps the SANE library: a process-wide count pairs sane_init with sane_exit, Devices lists the
 * named devices, and each SaneScanner holds one opened handle. Every option accessor finds the
 * active option by its standard name through FindOption, reads its descriptor, and converts
 * between SANE_Word (integer or fixed point) and dots per inch, or between the backend's
 * fixed-size string buffer and std::string. Scan runs sane_start, sane_get_parameters and
 * sane_read once per frame, up to three frames, reporting progress and checking the stop token
 * around each read. Init must come before Devices, and Open before the option calls and Scan.
 */
#include "twain/dsm/SaneScanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cstring>

namespace {

// Count of Init calls not yet matched by Exit; a function-local static, so it exists on first use.
int &InitCount()
{
    static int count = 0;
    return count;
}

std::string StatusText(SANE_Status status)
{
    const char *text = sane_strstatus(status);
    return text ? std::string(text) : std::string("unknown error");
}

SANE_Handle Handle(void *h)
{
    return static_cast<SANE_Handle>(h);
}

// Resolutions a user expects to be offered, where the device's range allows them.
constexpr int kCommonResolutions[] = {50, 75, 100, 150, 200, 300, 400, 600, 1200, 2400, 4800};

} // namespace

bool SaneScanner::Init()
{
    // Only the first holder starts the library; later calls just count, so three Init calls need
    // three Exit calls before sane_exit runs. If sane_init fails the count stays 0, and the next
    // Init tries again.
    if (InitCount() == 0) {
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
            return false;
    }
    ++InitCount();
    return true;
}

void SaneScanner::Exit()
{
    // An Exit without a matching Init is ignored, so the count never goes below zero.
    if (InitCount() == 0)
        return;
    if (--InitCount() == 0)
        sane_exit();
}

std::vector<SaneDeviceInfo> SaneScanner::Devices()
{
    std::vector<SaneDeviceInfo> out;
    const SANE_Device **list = nullptr;
    // Empty when the library is not held, the query fails or no list comes back; SANE_FALSE asks
    // for network devices as well as local ones.
    if (InitCount() == 0 || sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return out;
    // The library's array ends with a null entry; a null text field becomes empty, and a device
    // without a name is left out, since Open needs the name.
    for (const SANE_Device **d = list; *d; ++d) {
        SaneDeviceInfo info;
        info.name = (*d)->name ? (*d)->name : "";
        info.vendor = (*d)->vendor ? (*d)->vendor : "";
        info.model = (*d)->model ? (*d)->model : "";
        info.type = (*d)->type ? (*d)->type : "";
        if (!info.name.empty())
            out.push_back(std::move(info));
    }
    return out;
}

SaneScanner::~SaneScanner()
{
    Close();
}

Result<void> SaneScanner::Open(const std::string &device)
{
    // Opening replaces any device already open; on failure the scanner stays closed, with m_handle
    // null.
    Close();
    SANE_Handle h = nullptr;
    const SANE_Status status = sane_open(device.c_str(), &h);
    if (status != SANE_STATUS_GOOD || !h)
        return Error{ErrorKind::CannotOpen, StatusText(status), device};
    m_handle = h;
    return {};
}

void SaneScanner::Close()
{
    if (!m_handle)
        return;
    // The cancel comes before the close, so a scan still under way on this handle is ended first.
    sane_cancel(Handle(m_handle));
    sane_close(Handle(m_handle));
    m_handle = nullptr;
}

int SaneScanner::FindOption(const char *name) const
{
    if (!m_handle)
        return -1;
    // Option 0 holds the number of options, itself included, so the real ones are 1 to count - 1.
    // No index is kept; the list is searched on every call.
    SANE_Int count = 0;
    if (sane_control_option(Handle(m_handle), 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(Handle(m_handle), i);
        if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap))
            return int(i);
    }
    return -1;
}

int SaneScanner::Resolution() const
{
    const int opt = FindOption(SANE_NAME_SCAN_RESOLUTION);
    if (opt < 0)
        return 0;
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(Handle(m_handle), opt);
    if (!d || d->size < SANE_Int(sizeof(SANE_Word)) ||
        (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return 0;
    // The buffer holds the descriptor's size plus one spare word; only the first word is read. A
    // 4-byte option gets a buffer of two words.
    std::vector<SANE_Word> value(size_t(d->size) / sizeof(SANE_Word) + 1, 0);
    if (sane_control_option(Handle(m_handle), opt, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return 0;
    // Fixed-point values are rounded to the nearest whole dpi: 299.6 becomes 300.
    return d->type == SANE_TYPE_FIXED ? int(SANE_UNFIX(value[0]) + 0.5) : int(value[0]);
}

std::vector<int> SaneScanner::Resolutions() const
{
    std::vector<int> out;
    const int opt = FindOption(SANE_NAME_SCAN_RESOLUTION);
    if (opt < 0)
        return out;
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(Handle(m_handle), opt);
    if (!d || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return out;
    const bool fixed = d->type == SANE_TYPE_FIXED;
    auto toDpi = [fixed](SANE_Word w) { return fixed ? int(SANE_UNFIX(w) + 0.5) : int(w); };
    // word_list[0] is the number of entries that follow it; at most 256 are read.
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
        const SANE_Word n = d->constraint.word_list[0];
        for (SANE_Word k = 1; k <= n && k <= 256; ++k)
            out.push_back(toDpi(d->constraint.word_list[k]));
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        // For a range, offer the common values inside it: 75 to 1200 gives 75, 100, 150, 200, 300,
        // 400, 600 and 1200. A range such as 55 to 70 holds none of them, so its two ends are
        // offered instead.
        const int lo = toDpi(d->constraint.range->min), hi = toDpi(d->constraint.range->max);
        for (int r : kCommonResolutions)
            if (r >= lo && r <= hi)
                out.push_back(r);
        if (out.empty()) {
            out.push_back(lo);
            out.push_back(hi);
        }
    }
    // The current value is always added, so an option with no constraint yields only that value.
    // Sorting, removing duplicates and dropping values of zero or below leave an ascending list.
    const int current = Resolution();
    if (current > 0)
        out.push_back(current);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    out.erase(std::remove_if(out.begin(), out.end(), [](int r) { return r <= 0; }), out.end());
    return out;
}

bool SaneScanner::SetResolution(int dpi)
{
    const int opt = FindOption(SANE_NAME_SCAN_RESOLUTION);
    if (opt < 0 || dpi <= 0)
        return false;
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(Handle(m_handle), opt);
    if (!d || !SANE_OPTION_IS_SETTABLE(d->cap) || d->size < SANE_Int(sizeof(SANE_Word)))
        return false;
    std::vector<SANE_Word> value(size_t(d->size) / sizeof(SANE_Word) + 1, 0);
    // SANE_FIX turns the dpi into fixed point for a fixed option. The backend may still round or
    // refuse the value; the info flags it returns are not examined.
    value[0] = d->type == SANE_TYPE_FIXED ? SANE_FIX(double(dpi)) : SANE_Word(dpi);
    SANE_Int info = 0;
    return sane_control_option(Handle(m_handle), opt, SANE_ACTION_SET_VALUE, value.data(), &info) ==
           SANE_STATUS_GOOD;
}

std::vector<std::string> SaneScanner::Modes() const
{
    std::vector<std::string> out;
    const int opt = FindOption(SANE_NAME_SCAN_MODE);
    if (opt < 0)
        return out;
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(Handle(m_handle), opt);
    if (!d || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST ||
        !d->constraint.string_list)
        return out;
    // The list ends with a null pointer; at most 64 names are copied.
    for (const SANE_String_Const *s = d->constraint.string_list; *s && out.size() < 64; ++s)
        out.emplace_back(*s);
    return out;
}

std::string SaneScanner::Mode() const
{
    const int opt = FindOption(SANE_NAME_SCAN_MODE);
    if (opt < 0)
        return {};
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(Handle(m_handle), opt);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0)
        return {};
    // One zero byte more than the option's size keeps the text terminated even if the backend
    // fills every byte.
    std::vector<char> value(size_t(d->size) + 1, 0);
    if (sane_control_option(Handle(m_handle), opt, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return {};
    return std::string(value.data());
}

bool SaneScanner::SetMode(const std::string &mode)
{
    const int opt = FindOption(SANE_NAME_SCAN_MODE);
    if (opt < 0)
        return false;
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(Handle(m_handle), opt);
    // The mode must fit together with its terminating zero: for a 32-byte option, at most 31
    // characters. The zero-filled buffer supplies the terminator.
    if (!d || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap) || d->size <= 0 ||
        mode.size() >= size_t(d->size))
        return false;
    std::vector<char> value(size_t(d->size), 0);
    std::memcpy(value.data(), mode.data(), mode.size());
    SANE_Int info = 0;
    return sane_control_option(Handle(m_handle), opt, SANE_ACTION_SET_VALUE, value.data(), &info) ==
           SANE_STATUS_GOOD;
}

Result<std::vector<ScanFrame>> SaneScanner::Scan(ScanProgress *progress, std::stop_token stop)
{
    if (!m_handle)
        return Error{ErrorKind::CannotOpen, "The scanner is not open.", {}};
    SANE_Handle h = Handle(m_handle);
    std::vector<ScanFrame> frames;
    // Both helpers call sane_cancel before returning their error, so a failed or stopped scan also
    // ends the device's scan.
    auto failed = [&](ErrorKind kind, std::string why) {
        sane_cancel(h);
        return Error{kind, std::move(why), {}};
    };
    auto cancelled = [&] {
        sane_cancel(h);
        return Error{ErrorKind::Stopped, "Scan cancelled.", {}};
    };
    uint64_t readBefore = 0; // bytes of the frames already read
    // Three frames at most: red, green and blue of a three-pass scan.
    for (int pass = 0; pass < 3; ++pass) {
        // The stop token is checked before each frame is started.
        if (stop.stop_requested())
            return cancelled();
        SANE_Status status = sane_start(h);
        if (status == SANE_STATUS_CANCELLED)
            return cancelled();
        if (status != SANE_STATUS_GOOD)
            return failed(ErrorKind::CannotRead, StatusText(status));
        SANE_Parameters p{};
        status = sane_get_parameters(h, &p);
        if (status != SANE_STATUS_GOOD)
            return failed(ErrorKind::CannotRead, StatusText(status));
        // The SANE frame formats are numbered from gray to blue, with blue last, so a higher value
        // is a format this code cannot pack.
        if (p.format > SANE_FRAME_BLUE || p.bytes_per_line <= 0 || p.pixels_per_line <= 0)
            return failed(ErrorKind::NotSupported, "The scanner's picture format is not supported.");
        ScanFrame f;
        f.format = int(p.format);
        f.depth = p.depth;
        f.pixelsPerLine = p.pixels_per_line;
        f.bytesPerLine = p.bytes_per_line;
        f.lines = p.lines;
        // lines is negative when the height is unknown; expected is then 0 and nothing is
        // reserved. Nothing above kMaxScanDibBytes is reserved either.
        const uint64_t expected = p.lines > 0 ? uint64_t(p.bytes_per_line) * uint64_t(p.lines) : 0;
        if (expected > 0 && expected <= kMaxScanDibBytes)
            f.data.reserve(size_t(expected));
        if (progress) {
            // a single-colour frame is one of three
            const bool oneOfThree = p.format >= SANE_FRAME_RED;
            // A red, green or blue frame is one of three: at 1000 bytes per line and 300 lines,
            // expected is 300000 bytes and the whole picture 900000.
            progress->bytesExpected = expected == 0 ? 0 : oneOfThree ? 3 * expected : expected;
            // The count carries on from the frames already read: the green pass starts at the red
            // frame's size.
            progress->bytesRead = readBefore;
            if (progress->changed)
                progress->changed();
        }
        // Reads come in chunks of at most 64 KiB; a read may return fewer bytes, or none.
        std::vector<SANE_Byte> buf(64 * 1024);
        for (;;) {
            SANE_Int len = 0;
            status = sane_read(h, buf.data(), SANE_Int(buf.size()), &len);
            // The stop token is checked after each read returns, so a stop takes effect only once
            // the current read finishes.
            if (stop.stop_requested() || status == SANE_STATUS_CANCELLED)
                return cancelled();
            if (status == SANE_STATUS_EOF)
                break;
            if (status != SANE_STATUS_GOOD)
                return failed(ErrorKind::CannotRead, StatusText(status));
            if (len > 0)
                f.data.insert(f.data.end(), buf.begin(), buf.begin() + len);
            // The limit is checked after each append, so a frame may pass kMaxScanDibBytes by less
            // than one chunk before the scan fails.
            if (f.data.size() > kMaxScanDibBytes)
                return failed(ErrorKind::TooLarge, "The picture is too big.");
            if (progress) {
                progress->bytesRead = readBefore + f.data.size();
                if (progress->changed)
                    progress->changed();
            }
        }
        // readBefore adds up the frames read so far, as the start for the next frame's progress.
        readBefore += f.data.size();
        frames.push_back(std::move(f));
        // A frame marked last ends the loop; otherwise it stops after the third frame.
        if (p.last_frame)
            break;
    }
    // Ends the scan, as the library asks after the last frame.
    sane_cancel(h);
    return frames;
}
