/*
 * Finds a file's byte-order mark and decodes the bytes behind it into a QString; DecodeTextFile
 * chains the two, and with no mark DecodeText tries UTF-8 and falls back to Latin-1.
 */
#include "platform/TextDecode.h"

#include <QStringDecoder>

ByteOrderMark FindByteOrderMark(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {TextEncoding::Utf8, 3};
    if (bytes.startsWith("\xFF\xFE"))
        return {TextEncoding::Utf16LE, 2};
    if (bytes.startsWith("\xFE\xFF"))
        return {TextEncoding::Utf16BE, 2};
    return {};
}

QString DecodeText(QByteArrayView body, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QString::fromUtf8(body);
    case TextEncoding::Utf16LE:
        return QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless).decode(body);
    case TextEncoding::Utf16BE:
        return QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless).decode(body);
    case TextEncoding::Plain:
        break;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    // One invalid sequence anywhere makes the whole body Latin-1, each byte one character.
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(body);
}

QString DecodeTextFile(QByteArrayView bytes)
{
    const ByteOrderMark mark = FindByteOrderMark(bytes);
    // With no mark the length is 0, so the whole input is decoded.
    return DecodeText(bytes.sliced(mark.length), mark.encoding);
}
