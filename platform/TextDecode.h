// The text of a small text file of the program ("Kurvex.ini", "help000.dat"): a byte-order mark
// says how the rest is written, as Windows editors save "Unicode" and "UTF-8" files; without
// one the bytes are UTF-8 when they are valid UTF-8, else one character per byte.
#pragma once

#include <QByteArrayView>
#include <QString>

enum class TextEncoding {
    Plain, // no mark: UTF-8 if valid, else Latin-1
    Utf8,
    Utf16LE,
    Utf16BE,
};

struct ByteOrderMark
{
    TextEncoding encoding = TextEncoding::Plain;
    int length = 0; // bytes the mark takes
};

// The mark at the start of bytes; Plain with length 0 when there is none.
ByteOrderMark FindByteOrderMark(QByteArrayView bytes);

constexpr bool IsUtf16(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
}

// Bytes that follow the mark, in its encoding.
QString DecodeText(QByteArrayView body, TextEncoding encoding);

// A whole file: its mark picks the encoding and is dropped.
QString DecodeTextFile(QByteArrayView bytes);
