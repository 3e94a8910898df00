// Small pieces the picture scalers share: a palette as opaque 0xFFRRGGBB and the AND of
// stored rows that keeps thin dark lines when a picture is reduced.
#pragma once

#include "core/pictures/DibImage.h"

#include <cstddef>
#include <cstdint>

// The colours of a palette picture's indices; indices beyond its table (and every entry of
// a picture without one) are opaque black.
void OpaqueColourTable(const CDibImage &src, uint32_t (&lut)[256]);

// acc[i] = a[i] & b[i] for n bytes; acc may be a or b.
void AndRows(uint8_t *acc, const uint8_t *a, const uint8_t *b, size_t n);
// acc[i] &= row[i] for n bytes.
void AndBytes(uint8_t *acc, const uint8_t *row, size_t n);
