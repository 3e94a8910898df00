#include "platform/Profile.h"

#include "core/base/CFormat.h"
#include "platform/TextDecode.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A settings file is a few lines; a larger one is read up to this size.
constexpr qint64 kMaxBytes = 1024 * 1024;

QString StripBlanks(QString s)
{
    // The profile functions drop blanks and tabs only, not every Unicode space.
    int b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r'))
        --e;
    return s.mid(b, e - b);
}

} // namespace

bool CIniProfile::Lookup(const QString &section, const QString &key, QString *value) const
{
    if (m_strPath.isEmpty())
        return false;
    // Only a plain file: opening a pipe of that name would wait for a writer, and a device
    // could be read without end.
    if (!QFileInfo(m_strPath).isFile())
        return false;
    QFile file(m_strPath);
    // ReadOnly never creates the file.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.read(kMaxBytes);
    file.close();
    const QString text = DecodeTextFile(data);

    const QString wantSection = StripBlanks(section);
    const QString wantKey = StripBlanks(key);
    bool seenSection = false; // a later section of the same name is not read
    bool inSection = false;
    const auto lines = QStringView(text).split(u'\n');
    for (QStringView rawLine : lines) {
        const QString line = StripBlanks(rawLine.toString());
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            if (inSection)
                return false; // the first section of that name ended without the key
            int close = line.indexOf(u']');
            const QString name = StripBlanks(close < 0 ? line.mid(1) : line.mid(1, close - 1));
            inSection = !seenSection && name.compare(wantSection, Qt::CaseInsensitive) == 0;
            seenSection = seenSection || inSection;
            continue;
        }
        if (!inSection)
            continue;
        const int eq = line.indexOf(u'=');
        const QString name = StripBlanks(eq < 0 ? line : line.left(eq));
        if (name.compare(wantKey, Qt::CaseInsensitive) != 0)
            continue;
        if (eq < 0)
            return false; // a key without "=" has no value: the default applies
        QString v = StripBlanks(line.mid(eq + 1));
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        if (value)
            *value = v;
        return true;
    }
    return false;
}

QString CIniProfile::GetProfileString(const QString &section, const QString &key,
                                      const QString &defaultValue) const
{
    QString value;
    if (Lookup(section, key, &value))
        return value;
    return defaultValue;
}

int CIniProfile::GetProfileInt(const QString &section, const QString &key, int defaultValue) const
{
    QString value;
    if (!Lookup(section, key, &value) || value.isEmpty())
        return defaultValue;
    return CAtoi(value.toUtf8().constData());
}

bool CIniProfile::HasKey(const QString &section, const QString &key) const
{
    return Lookup(section, key, nullptr);
}
