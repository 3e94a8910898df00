// Reads arbitrary bytes as a packed bitmap from a scanner: either a refusal or a 32-bit picture
// of the size its header gives, and never a read past the block (AddressSanitizer watches an
// exact copy of it).
#include "platform/core/ByteOrder.h"
#include "platform/core/PackedDib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(block.get(), data, size);
    CDibImage img;
    try {
        if (!PackedDibToImage(block.get(), size, &img))
            return 0;
    } catch (const CNotSupportedException &) {
        Check(img.IsNull());
        return 0;
    }
    Check(size >= 40 && !img.IsNull() && img.GetBPP() == 32);
    const int32_t height = int32_t(Le32(block.get() + 8));
    Check(img.GetWidth() == int32_t(Le32(block.get() + 4)));
    Check(img.GetHeight() == (height < 0 ? -int64_t(height) : height));
    uint32_t sum = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            sum += img.GetPixel(x, y);
    return int(sum & 0);
}
