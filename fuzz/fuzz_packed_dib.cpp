// Feeds arbitrary bytes to the packed-bitmap intake a scanned picture goes through: every
// block is either refused or becomes a 32-bit picture of the header's size, and nothing
// outside the block or the picture is touched.
#include "core/pictures/PackedDib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

int32_t Le32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return int32_t(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Result<CDibImage> taken = PackedDibToImage(data, size);
    if (!taken) {
        Check(taken.error().kind == ErrorKind::NotSupported || taken.error().kind == ErrorKind::OutOfMemory);
        return 0;
    }
    const CDibImage &img = *taken;
    Check(size >= 40 && Le32(data) == 40);
    const int32_t height = Le32(data + 8);
    Check(img.GetWidth() == Le32(data + 4));
    Check(img.GetHeight() == (height < 0 ? -int64_t(height) : height));
    Check(img.GetBPP() == 32);
    // every pixel of the picture, once
    uint32_t sum = 0;
    for (int y = 0; y < img.GetHeight(); ++y) {
        const uint8_t *row = img.GetBits() + ptrdiff_t(y) * img.GetPitch();
        for (int x = 0; x < img.GetWidth(); ++x) {
            uint32_t px;
            std::memcpy(&px, row + 4 * x, 4);
            Check((px >> 24) == 0);
            sum += px;
        }
    }
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
